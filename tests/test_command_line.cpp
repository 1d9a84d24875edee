// The command line and the settings from the environment, both read before the screen is taken.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/command_line.h"
#include "app/settings.h"
#include "draw/data_files.h"
#include "support/harness.h"

namespace olma::test {
namespace {

using Action = CommandLine::Action;

// Returns the parsed line by value and leaves any message in the caller's string, so a test can
// write its arguments as a braced list and read one field straight off the call, as in
// Parse({"--window"}, error).window.
CommandLine Parse(const std::vector<std::string>& arguments, std::string& error) {
  return ParseCommandLine(arguments, error);
}

// The empty list stands for a start without options: it must be accepted and lead to the
// interactive run.
TEST(CommandLine, NoArgumentsRunsAsAlways) {
  // The string starts out filled on purpose. A successful parse has to empty it, and a parser that
  // merely left it alone would pass if it began empty.
  std::string error = "left over";
  const CommandLine line = Parse({}, error);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(line.action, Action::kInteractive);
}

// Each row gives the complete expected result, so it also pins the defaults of whatever its
// arguments leave out: sets 201 to 211, mode 12, no frame, folder ".", format png and jobs 0. For
// example, "--render --begin 7 --" changes only the beginning and must still end at 211. A changed
// default therefore has to be changed in nearly every row.
TEST(CommandLine, EachOptionIsUnderstood) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    // Both ends belong to the range: 203 to 203 is one set, not an empty range. The rows also use
    // the outermost numbers allowed, 0 and 999.
    int begin, end, mode;
    bool framed;
    std::string out;
    std::string format;
    // 0 means that --jobs was not given. It cannot be typed, since "--jobs 0" is refused in the
    // test of wrong command lines below.
    int jobs;
  };
  // Rows are filled by position, in the order of the fields above. The numbers for begin, end and
  // mode are all int, so two of them swapped still compile and show up only as a failed
  // expectation. Values are given both as the next argument and after "=", because the parser must
  // take "--begin 5" and "--end=7" alike.
  const Case cases[] = {
      {{"--help"}, Action::kHelp, 201, 211, 12, false, ".", "png", 0},
      {{"-h"}, Action::kHelp, 201, 211, 12, false, ".", "png", 0},
      {{"--version"}, Action::kVersion, 201, 211, 12, false, ".", "png", 0},
      {{"--diagnose"}, Action::kDiagnose, 201, 211, 12, false, ".", "png", 0},
      {{"--check"}, Action::kCheck, 201, 211, 12, false, ".", "png", 0},
      {{"--check", "--begin", "5", "--end=7"}, Action::kCheck, 5, 7, 12, false, ".", "png", 0},
      {{"--check", "--mode", "2", "--framed"}, Action::kCheck, 201, 211, 2, true, ".", "png", 0},
      {{"--render"}, Action::kRender, 201, 211, 12, false, ".", "png", 0},
      {{"--render", "--begin=0", "--end", "999", "--mode", "2", "--framed", "--out", "pics",
        "--format", "svg", "--jobs", "3"},
       Action::kRender,
       0,
       999,
       2,
       true,
       "pics",
       "svg",
       3},
      {{"--mode=9", "--render", "--format=png"},
       Action::kRender,
       201,
       211,
       9,
       false,
       ".",
       "png",
       0},
      {{"--render", "--begin", "203", "--end", "203"},
       Action::kRender,
       203,
       203,
       12,
       false,
       ".",
       "png",
       0},
      {{"--render", "--format", "sixel", "--jobs=1"},
       Action::kRender,
       201,
       211,
       12,
       false,
       ".",
       "sixel",
       1},
      {{"--window"}, Action::kInteractive, 201, 211, 12, false, ".", "png", 0},
      // "--" ends the options; with nothing after it the line is as without it.
      {{"--"}, Action::kInteractive, 201, 211, 12, false, ".", "png", 0},
      {{"--render", "--begin", "7", "--"}, Action::kRender, 7, 211, 12, false, ".", "png", 0},
      // One set's picture, a sixel stream or a GIF to standard output.
      {{"--render", "--begin=5", "--end=5", "--out", "-"},
       Action::kRender,
       5,
       5,
       12,
       false,
       "-",
       "png",
       0},
      {{"--render", "--out=-", "--format", "sixel"},
       Action::kRender,
       201,
       211,
       12,
       false,
       "-",
       "sixel",
       0},
      {{"--render", "--format", "gif", "--out", "-"},
       Action::kRender,
       201,
       211,
       12,
       false,
       "-",
       "gif",
       0},
  };
  for (const Case& c : cases) {
    // A new string for each row, so that a message from one row cannot be taken for the result of
    // the next.
    std::string error;
    const CommandLine line = Parse(c.arguments, error);
    // The rows have no names, so the printed arguments are what tells in a failure message which
    // row it was.
    const std::string what = ::testing::PrintToString(c.arguments);
    // A refused line ends the whole test here, because comparing the fields of a line that was not
    // accepted would only bury the message.
    ASSERT_TRUE(error.empty()) << what << ": " << error;
    EXPECT_EQ(line.action, c.action) << what;
    EXPECT_EQ(line.begin, c.begin) << what;
    EXPECT_EQ(line.end, c.end) << what;
    EXPECT_EQ(line.mode, c.mode) << what;
    EXPECT_EQ(line.framed, c.framed) << what;
    EXPECT_EQ(line.out, c.out) << what;
    EXPECT_EQ(line.format, c.format) << what;
    EXPECT_EQ(line.jobs, c.jobs) << what;
    // Only a view named on the command line narrows what --check places on the screen.
    const bool named =
        std::find(c.arguments.begin(), c.arguments.end(), "--framed") != c.arguments.end() ||
        std::any_of(c.arguments.begin(), c.arguments.end(),
                    [](const std::string& a) { return a.rfind("--mode", 0) == 0; });
    // "--framed" has to match a whole argument, while "--mode" is compared as a beginning so that
    // "--mode 2" and "--mode=9" both count. "--render" alone expects false although it also ends
    // up with mode 12: the flag records that a view was asked for, not which one is in use.
    EXPECT_EQ(line.viewGiven, named) << what;
  }
}

// Unlike the other options with a value, this one takes two arguments. Its range is kept apart
// from the range to draw, which must lie inside it: here 211 to 220 is drawn and 201 to 240 is the
// scale's range.
TEST(CommandLine, ScaleOfTakesTheWholeRangeAfterTheOption) {
  std::string error;
  const CommandLine line =
      Parse({"--render", "--scale-of", "201", "240", "--begin", "211", "--end=220", "--jobs", "1"},
            error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_TRUE(line.scaleOfGiven);
  EXPECT_EQ(line.scaleBegin, 201);
  EXPECT_EQ(line.scaleEnd, 240);
  EXPECT_EQ(line.begin, 211);
  EXPECT_EQ(line.end, 220);
  EXPECT_EQ(line.jobs, 1);
  // Without the option the flag has to stay false; it is what tells a range that was given from
  // none.
  EXPECT_FALSE(Parse({"--render"}, error).scaleOfGiven);
}

// Messages are compared word for word, so rewording one in the parser means changing its row here.
TEST(CommandLine, AWrongCommandLineIsOneLineNamingWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Several rows sit right beside an allowed value: -1 and 1000 around 0 to 999, jobs 0 below 1,
  // and "12x", which begins with a valid mode but is not a number as a whole. Defaults take part
  // in the checks too: "--begin 200 --scale-of 201 211" is reported as 200 to 211 because the end
  // was left at 211. "--quiet=yes" is a known option with a value it does not take, whereas "-q=1"
  // is unknown as it stands.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"file.dat"}, "unexpected argument 'file.dat'"},
      {{"--render", "--mode"}, "option '--mode' needs a value"},
      {{"--check", "--begin"}, "option '--begin' needs a value"},
      {{"--render", "--out"}, "option '--out' needs a value"},
      {{"--render", "--mode", "7"},
       "option '--mode': '7' is not a graphics mode (2, 8, 9, 11 or 12)"},
      {{"--render", "--mode", "12x"},
       "option '--mode': '12x' is not a graphics mode (2, 8, 9, 11 or 12)"},
      {{"--render", "--begin", "-1"}, "option '--begin': '-1' is not a set number from 0 to 999"},
      {{"--render", "--end", "1000"}, "option '--end': '1000' is not a set number from 0 to 999"},
      {{"--render", "--format", "jpeg"}, "option '--format': 'jpeg' is not png, svg, sixel or gif"},
      {{"--render", "--out", "-"},
       "option '--out -' writes one set's picture, and 201 to 211 are several: give --begin and "
       "--end the same number, or --format sixel or gif"},
      {{"--render", "--format", "svg", "--begin=3", "--end=4", "--out=-"},
       "option '--out -' writes one set's picture, and 3 to 4 are several: give --begin and "
       "--end the same number, or --format sixel or gif"},
      {{"--render", "--delay", "100"}, "option '--delay' belongs to --format gif"},
      {{"--render", "--format=gif", "--delay", "-5"},
       "option '--delay': '-5' is not a number of milliseconds from 0 to 655350"},
      {{"--render", "--format=gif", "--delay=1s"},
       "option '--delay': '1s' is not a number of milliseconds from 0 to 655350"},
      {{"--check", "--quiet"}, "option '--quiet' belongs to --render"},
      {{"--render", "-q=1"}, "unknown option '-q=1'"},
      {{"--render", "--quiet=yes"}, "option '--quiet' takes no value"},
      // After "--" nothing is an option any more, and the program takes no other arguments.
      {{"--", "--render"}, "unexpected argument '--render'"},
      {{"--render", "--", "--bogus"}, "unexpected argument '--bogus'"},
      {{"--", "--"}, "unexpected argument '--'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--render", "--jobs", "0"}, "option '--jobs': '0' is not a number of jobs from 1 to 4096"},
      {{"--render", "--out="}, "option '--out' needs a folder, or - for standard output"},
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"--render", "--framed=1"}, "option '--framed' takes no value"},
      {{"--render", "--check"}, "option '--check' cannot be combined with another action"},
      {{"--begin", "3"}, "options '--begin' and '--end' belong to --render or --check"},
      {{"--check", "--out", "pics"}, "option '--out' belongs to --render"},
      {{"--framed"}, "option '--framed' belongs to --render or --check"},
      {{"--check", "--scale-of", "1", "9"}, "option '--scale-of' belongs to --render"},
      {{"--render", "--scale-of", "201"},
       "option '--scale-of' needs two set numbers: --scale-of FIRST LAST"},
      {{"--render", "--scale-of=201"},
       "option '--scale-of' takes two set numbers: --scale-of FIRST LAST"},
      {{"--render", "--scale-of", "201", "x"},
       "option '--scale-of': 'x' is not a set number from 0 to 999"},
      {{"--render", "--begin", "200", "--scale-of", "201", "211"},
       "option '--scale-of': the sets 200 to 211 are not all in the range 201 to 211"},
      {{"--mode", "9"}, "option '--mode' belongs to --render or --check"},
      {{"--window", "--render"}, "option '--window' belongs to the interactive run"},
      {{"--window=yes"}, "option '--window' takes no value"},
      {{"--render", "--begin", "9", "--end", "3"},
       "the range 9 to 3 runs backwards: --end must not be below --begin"},
  };
  for (const Case& c : cases) {
    std::string error;
    // The returned line is dropped, since only the message counts for a refused command line.
    Parse(c.arguments, error);
    EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.arguments);
    // For the present rows this follows from the comparison above. It keeps a later row from
    // making a message of several lines the expected one.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// "--window" does not change the action, which stays interactive in the table above; this flag
// alone carries the request.
TEST(CommandLine, WindowAsksForTheWindowDisplay) {
  std::string error;
  EXPECT_TRUE(Parse({"--window"}, error).window);
  EXPECT_FALSE(Parse({}, error).window);
}

TEST(CommandLine, QuietAndDelayAreKept) {
  std::string error;
  const CommandLine plain = Parse({"--render"}, error);
  EXPECT_FALSE(plain.quiet);
  // A GIF's frames follow each other as the interactive drawing's sets do.
  EXPECT_EQ(plain.delay, kStepPause.count());
  EXPECT_TRUE(Parse({"--render", "-q"}, error).quiet);
  EXPECT_TRUE(Parse({"--render", "--quiet"}, error).quiet);
  EXPECT_EQ(Parse({"--render", "--format=gif", "--delay", "40"}, error).delay, 40);
  // 0 is the lowest delay allowed and must not be mistaken for a missing one. The option also
  // stands before --format=gif here, so whether --delay fits the format can be judged only once
  // the whole line is read.
  EXPECT_EQ(Parse({"--render", "--delay=0", "--format=gif"}, error).delay, 0);
  EXPECT_TRUE(error.empty()) << error;
}

TEST(CommandLine, TheUsageNamesEveryOptionAndSettingWithin79Columns) {
  const std::string usage = UsageText();
  // These are plain substring searches. The bare "--" is therefore looked for with its line break,
  // indent and following spaces, as "--" alone would be found inside any long option.
  for (const char* option : {"--help",
                             "--version",
                             "--diagnose",
                             "--render",
                             "--check",
                             "--begin",
                             "--end",
                             "--mode",
                             "--framed",
                             "--out",
                             "--format",
                             "sixel",
                             "gif",
                             "--delay",
                             "--quiet",
                             "--jobs",
                             "--window",
                             "\n      --  ",
                             "OLMA_HOME",
                             "OLMA_GRAPHICS",
                             "OLMA_DISPLAY_MODES",
                             "OLMA_SAVE_PICTURES",
                             "OLMA_DISPLAY",
                             "OLMA_MOUSE",
                             "OLMA_LAUNCHER",
                             "OLMA_TIMINGS"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // start is the offset of the current line's first character; number counts lines from 1 and
  // serves only the failure messages.
  std::size_t start = 0, number = 1;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos;
       start = end + 1, ++number) {
    const std::string line = usage.substr(start, end - start);
    EXPECT_LE(line.size(), 79u) << "line " << number << ": " << line;
    // A tab counts as one character in the length above but can take up several columns on the
    // screen, so the limit of 79 holds only without tabs.
    EXPECT_EQ(line.find('\t'), std::string::npos) << "line " << number;
  }
  // The loop leaves start just behind the last newline. For "ab\ncd\n" that is 6, the size of the
  // text; without the final newline it would stop at 3 while the size is 5.
  EXPECT_EQ(start, usage.size()) << "the usage ends with a newline";
}

TEST(CommandLine, TheVersionCarriesTheCopyrightAndTheLicence) {
  const std::string text = CopyrightText();
  // rfind with position 0 can match only at the very start, so the text has to begin with these
  // words.
  EXPECT_EQ(text.rfind("Copyright (C) ", 0), 0u) << text;
  EXPECT_NE(text.find("the OLMA project team"), std::string::npos);
  EXPECT_NE(text.find("License MIT"), std::string::npos);
  EXPECT_NE(text.find("NO WARRANTY"), std::string::npos);
  // The same walk as over the usage: end - start is the length of a line without its newline.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
}

// An empty answer from CheckSettings means that the settings can be used. The rows show that
// letter case does not matter ("Kitty", "ON") and that an empty value is fine for OLMA_GRAPHICS
// but an error for OLMA_LAUNCHER.
TEST(Settings, UsableValuesPassAndBadOnesNameSettingValueAndChoices) {
  struct Case {
    Vars vars;
    std::string error;  // empty: fine
  };
  // The folder need not exist, because the test itself answers whether a path can be written in.
  const std::string folder = "/folder/that/is/writable";
  // The common ending of every launcher message. It is a std::string so that the literals in the
  // rows can be joined to it with +.
  const std::string kLauncherChoices =
      "; give a command that starts the algorithm program, for example \"mpirun -n 4\" or "
      "\"srun -n 2\", or unset it";
  // A mode list may be parted by commas, semicolons and spaces and may even hold no number, but
  // one bad entry such as 120 in "12,120" refuses it all. A launcher without a slash is looked up
  // on the row's PATH, while one with a slash is taken as a file: with PATH "/nowhere", "/bin/sh"
  // passes and "sh" fails. An open quote is reported first, so the srun rows give the same message
  // whether or not srun is installed.
  const Case cases[] = {
      {{}, ""},
      {{{"OLMA_GRAPHICS", "sixel"}}, ""},
      {{{"OLMA_GRAPHICS", "Kitty"}}, ""},
      {{{"OLMA_GRAPHICS", "auto"}}, ""},
      {{{"OLMA_GRAPHICS", ""}}, ""},
      {{{"OLMA_GRAPHICS", "foo"}},
       "OLMA_GRAPHICS='foo' is not a way to show pictures; use auto, kitty, sixel, iterm2, "
       "symbols or none"},
      {{{"OLMA_DISPLAY_MODES", "12"}}, ""},
      {{{"OLMA_DISPLAY_MODES", "2, 9;12"}}, ""},
      {{{"OLMA_DISPLAY_MODES", " , "}}, ""},
      {{{"OLMA_DISPLAY_MODES", "7"}},
       "OLMA_DISPLAY_MODES='7' is not a list of graphics modes; use mode numbers from 2, 8, 9, "
       "11 and 12, for example \"12\" or \"2,9,12\""},
      {{{"OLMA_DISPLAY_MODES", "vga"}},
       "OLMA_DISPLAY_MODES='vga' is not a list of graphics modes; use mode numbers from 2, 8, "
       "9, 11 and 12, for example \"12\" or \"2,9,12\""},
      {{{"OLMA_DISPLAY_MODES", "12,120"}},
       "OLMA_DISPLAY_MODES='12,120' is not a list of graphics modes; use mode numbers from 2, "
       "8, 9, 11 and 12, for example \"12\" or \"2,9,12\""},
      {{{"OLMA_SAVE_PICTURES", folder}}, ""},
      {{{"OLMA_SAVE_PICTURES", "/no/such/folder"}},
       "OLMA_SAVE_PICTURES='/no/such/folder' is not a folder you can write in; name an "
       "existing folder, or unset it"},
      {{{"OLMA_DISPLAY", "window"}}, ""},
      {{{"OLMA_DISPLAY", "terminal"}}, ""},
      {{{"OLMA_DISPLAY", "sdl"}}, "OLMA_DISPLAY='sdl' is no display; use window or terminal"},
      {{{"OLMA_MOUSE", "off"}}, ""},
      {{{"OLMA_MOUSE", "ON"}}, ""},
      {{{"OLMA_MOUSE", "no"}}, ""},
      {{{"OLMA_MOUSE", "maybe"}}, "OLMA_MOUSE='maybe' is neither on nor off; use on or off"},
      {{{"OLMA_LAUNCHER", "sh -c 'exec \"$0\"'"}, {"PATH", "/usr/bin:/bin"}}, ""},
      {{{"OLMA_LAUNCHER", "/bin/sh -c 'exec \"$0\"'"}, {"PATH", "/nowhere"}}, ""},
      {{{"OLMA_LAUNCHER", ""}}, "OLMA_LAUNCHER='' names no program" + kLauncherChoices},
      {{{"OLMA_LAUNCHER", "  \t "}}, "OLMA_LAUNCHER='  \t ' names no program" + kLauncherChoices},
      {{{"OLMA_LAUNCHER", "no-such-launcher -n 2"}, {"PATH", "/usr/bin:/bin"}},
       "OLMA_LAUNCHER='no-such-launcher -n 2' names no-such-launcher, which is no program on "
       "PATH" +
           kLauncherChoices},
      {{{"OLMA_LAUNCHER", "sh -n 2"}, {"PATH", "/nowhere"}},
       "OLMA_LAUNCHER='sh -n 2' names sh, which is no program on PATH" + kLauncherChoices},
      {{{"OLMA_LAUNCHER", "/no/such/mpirun -n 4"}},
       "OLMA_LAUNCHER='/no/such/mpirun -n 4' names /no/such/mpirun, which is no program file" +
           kLauncherChoices},
      {{{"OLMA_LAUNCHER", "srun --job-name='my job"}, {"PATH", "/usr/bin:/bin"}},
       "OLMA_LAUNCHER='srun --job-name='my job' has a single quote that is not closed" +
           kLauncherChoices},
      {{{"OLMA_LAUNCHER", "srun \"-n 2"}, {"PATH", "/usr/bin:/bin"}},
       "OLMA_LAUNCHER='srun \"-n 2' has a double quote that is not closed" + kLauncherChoices},
  };
  for (const Case& c : cases) {
    // The function passed in says yes to the one folder above and no to any other path, which
    // makes "/no/such/folder" fail without touching the disk. Launchers are not checked through
    // it: the rows with sh pass although it would say no, so they need a real sh in /bin or
    // /usr/bin.
    const std::string error =
        CheckSettings(EnvOf(c.vars), [&](const std::string& path) { return path == folder; });
    EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.vars);
  }
}

}  // namespace
}  // namespace olma::test
