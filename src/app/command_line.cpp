#include "app/command_line.h"

#include <charconv>
#include <set>

namespace olma {

namespace {

// The same modes are written out by hand in the --mode error and in the usage text, so a change
// here has to be made there too.
const std::set<int> kModes = {2, 8, 9, 11, 12};

// A whole decimal number within [low, high], or false.
bool WholeNumber(const std::string& text, int low, int high, int& value) {
  if (text.empty()) return false;
  // from_chars skips no spaces and accepts no plus sign, and it stops at the first character that
  // is not a digit. Comparing ptr with the end therefore refuses "12x", and a number too big for
  // an int is refused through ec.
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The range is tested after the value has been stored, so a refused number may still be left in
  // it: "5000" for --jobs returns false with 5000 written. Use the value only after true.
  return ec == std::errc{} && ptr == end && value >= low && value <= high;
}

}  // namespace

// An empty error is the one sign of success. After an error the returned line is only partly
// filled, and its fields mean nothing.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
  CommandLine line;
  error.clear();
  // These record what was typed, which the fields can't show, since a typed default looks like an
  // untouched one. Each name holds the last option of its group, for the message: "--out x --jobs
  // 2" without --render complains of --jobs.
  bool rangeGiven = false, renderGiven = false, viewGiven = false;
  std::string renderOption, viewOption;
  // kInteractive stands for "no action yet", so the first action is accepted, the same one may be
  // repeated, and a second, different one is an error. The callers can ignore the result because
  // the loop stops once the error is set.
  auto setAction = [&](CommandLine::Action action, const std::string& option) {
    if (line.action != CommandLine::Action::kInteractive && line.action != action) {
      error = "option '" + option + "' cannot be combined with another action";
      return false;
    }
    line.action = action;
    return true;
  };

  bool optionsEnded = false;
  bool delayGiven = false;
  for (std::size_t i = 0; i < arguments.size() && error.empty(); ++i) {
    std::string option = arguments[i];
    std::string value;
    bool hasValue = false;
    // "--" ends the options, as getopt has it; the program takes no other arguments.
    if (optionsEnded) {
      error = "unexpected argument '" + option + "'";
      break;
    }
    if (option == "--") {
      optionsEnded = true;
      continue;
    }
    // --name=value as well as --name value.
    if (option.rfind("--", 0) == 0) {
      // Only the first "=" splits, so "--out=a=b" gives the value "a=b". "--out=" counts as having
      // a value, an empty one. Short options are not split, and "-q=1" ends as an unknown option.
      if (auto equals = option.find('='); equals != std::string::npos) {
        value = option.substr(equals + 1);
        option = option.substr(0, equals);
        hasValue = true;
      }
    }
    // Takes the text after "=" or else the next argument, moving i so that the loop does not read
    // that argument as an option. It is taken whatever it looks like: "--out --quiet" names a
    // folder "--quiet".
    auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= arguments.size()) {
        error = "option '" + option + "' needs a value";
        return false;
      }
      value = arguments[++i];
      return true;
    };
    // Without this test "--window=no" would switch the window on, because the text after "=" would
    // be dropped unseen.
    auto noValue = [&]() {
      if (!hasValue) return true;
      error = "option '" + option + "' takes no value";
      return false;
    };

    if (option == "--help" || option == "-h") {
      if (noValue()) setAction(CommandLine::Action::kHelp, option);
    } else if (option == "--version") {
      if (noValue()) setAction(CommandLine::Action::kVersion, option);
    } else if (option == "--diagnose") {
      if (noValue()) setAction(CommandLine::Action::kDiagnose, option);
    } else if (option == "--window") {
      if (noValue()) line.window = true;
    } else if (option == "--render") {
      if (noValue()) setAction(CommandLine::Action::kRender, option);
    } else if (option == "--check") {
      if (noValue()) setAction(CommandLine::Action::kCheck, option);
    } else if (option == "--begin" || option == "--end") {
      // Here and in the branches below, break leaves the argument loop, and the error is already
      // set by then.
      if (!takeValue()) break;
      int number = 0;
      if (!WholeNumber(value, 0, 999, number)) {
        error = "option '" + option + "': '" + value + "' is not a set number from 0 to 999";
        break;
      }
      (option == "--begin" ? line.begin : line.end) = number;
      rangeGiven = true;
    } else if (option == "--scale-of") {
      // The "=" form can carry one value only, and this option needs two.
      if (hasValue) {
        error = "option '--scale-of' takes two set numbers: --scale-of FIRST LAST";
        break;
      }
      // Both numbers must be there before either is read: with i = 0 at least three arguments are
      // needed.
      if (i + 2 >= arguments.size()) {
        error = "option '--scale-of' needs two set numbers: --scale-of FIRST LAST";
        break;
      }
      for (int* bound : {&line.scaleBegin, &line.scaleEnd}) {
        value = arguments[++i];
        if (!WholeNumber(value, 0, 999, *bound)) {
          error = "option '--scale-of': '" + value + "' is not a set number from 0 to 999";
          break;
        }
      }
      // The break above leaves only the loop over the two bounds, so the error is tested again to
      // leave the argument loop.
      if (!error.empty()) break;
      line.scaleOfGiven = true;
      renderGiven = true;
      renderOption = option;
    } else if (option == "--mode") {
      if (!takeValue()) break;
      // The bounds 0 to 99 only make sure a number was typed; the table decides. "10" passes the
      // first test and fails the second.
      if (!WholeNumber(value, 0, 99, line.mode) || !kModes.count(line.mode)) {
        error = "option '--mode': '" + value + "' is not a graphics mode (2, 8, 9, 11 or 12)";
        break;
      }
      // Counted apart from the options of --render, because --check accepts the mode and the
      // layout as well.
      viewGiven = true;
      viewOption = option;
    } else if (option == "--framed") {
      if (!noValue()) break;
      line.framed = true;
      viewGiven = true;
      viewOption = option;
    } else if (option == "--out") {
      if (!takeValue()) break;
      // Reached by "--out=" or by an empty argument.
      if (value.empty()) {
        error = "option '--out' needs a folder, or - for standard output";
        break;
      }
      line.out = value;
      renderGiven = true;
      renderOption = option;
    } else if (option == "--format") {
      if (!takeValue()) break;
      if (value != "png" && value != "svg" && value != "sixel" && value != "gif") {
        error = "option '--format': '" + value + "' is not png, svg, sixel or gif";
        break;
      }
      line.format = value;
      renderGiven = true;
      renderOption = option;
    } else if (option == "--jobs") {
      if (!takeValue()) break;
      // The lowest number accepted is 1, so the 0 that means every core comes only from leaving
      // the option out.
      if (!WholeNumber(value, 1, 4096, line.jobs)) {
        error = "option '--jobs': '" + value + "' is not a number of jobs from 1 to 4096";
        break;
      }
      renderGiven = true;
      renderOption = option;
    } else if (option == "--quiet" || option == "-q") {
      if (!noValue()) break;
      line.quiet = true;
      renderGiven = true;
      renderOption = option;
    } else if (option == "--delay") {
      if (!takeValue()) break;
      // A GIF keeps the delay in hundredths of a second, in 16 bits.
      if (!WholeNumber(value, 0, 655350, line.delay)) {
        // The upper limit is 65535 hundredths, the largest 16-bit number, times 10 ms.
        error =
            "option '--delay': '" + value + "' is not a number of milliseconds from 0 to 655350";
        break;
      }
      // Noted separately because the delay is tied to the GIF format as well as to --render, and
      // --format may still follow.
      delayGiven = true;
      renderGiven = true;
      renderOption = option;
    } else if (option.rfind("-", 0) == 0 && option != "-") {
      error = "unknown option '" + option + "'";
    } else {
      // A lone "-" lands here too; it has a meaning only as the value of --out.
      error = "unexpected argument '" + option + "'";
    }
  }
  // The checks below compare fields with each other, which makes sense only when all arguments
  // were read.
  if (!error.empty()) return line;

  const bool batch =
      line.action == CommandLine::Action::kRender || line.action == CommandLine::Action::kCheck;
  // One problem is reported, the first in this order. Later tests lean on earlier ones: once past
  // the test of renderGiven, --scale-of and --delay are known to come with --render.
  if (line.window && line.action != CommandLine::Action::kInteractive) {
    error = "option '--window' belongs to the interactive run";
  } else if (rangeGiven && !batch) {
    error = "options '--begin' and '--end' belong to --render or --check";
  } else if (renderGiven && line.action != CommandLine::Action::kRender) {
    error = "option '" + renderOption + "' belongs to --render";
  } else if (viewGiven && !batch) {
    error = "option '" + viewOption + "' belongs to --render or --check";
  } else if (batch && line.end < line.begin) {
    // The defaults count here as well: "--render --begin 250" alone fails, since the end is still
    // 211.
    error = "the range " + std::to_string(line.begin) + " to " + std::to_string(line.end) +
            " runs backwards: --end must not be below --begin";
  } else if (line.scaleOfGiven && (line.scaleBegin > line.begin || line.scaleEnd < line.end)) {
    // With the default sets 201 to 211, "--scale-of 205 220" fails because 205 is above 201. A
    // scale range that runs backwards fails too, as it can't hold a range that runs forwards.
    error = "option '--scale-of': the sets " + std::to_string(line.begin) + " to " +
            std::to_string(line.end) + " are not all in the range " +
            std::to_string(line.scaleBegin) + " to " + std::to_string(line.scaleEnd);
  } else if (delayGiven && line.format != "gif") {
    error = "option '--delay' belongs to --format gif";
  } else if (line.out == "-" && line.end > line.begin && line.format != "sixel" &&
             line.format != "gif") {
    // Pictures one after another make no file a viewer can read; sixel images can follow each
    // other on a terminal, and a GIF holds the whole range.
    error = "option '--out -' writes one set's picture, and " + std::to_string(line.begin) +
            " to " + std::to_string(line.end) +
            " are several: give --begin and --end the same number, or --format sixel or gif";
  }
  // Lets --check tell a typed "--mode 12" from the default 12, which the mode field alone can't
  // show.
  line.viewGiven = viewGiven;
  return line;
}

// The defaults quoted here are copies of those in CommandLine and must be kept equal by hand. The
// raw string keeps its line breaks and spaces as written, and a closing bracket followed directly
// by a double quote would end it early.
std::string UsageText() {
  return R"(Usage: olma [OPTION]...
A full-screen front end for numerical algorithm programs: run an algorithm
program and see every output data set drawn as a surface, hidden lines removed.

With no option, OLMA takes the terminal and shows its menus (F1: help).

Options:
      --window     the screen in a desktop window of its own (olma-window)
  -h, --help       show this text and exit
      --version    show the version, the licence and the libraries and exit
      --diagnose   describe the terminal (size, colours, pictures) untouched
      --render     draw the sets of a range into pictures, without a terminal
      --check      read the sets of a range as the drawing does and name every
                     place that would stop it or that it would read otherwise
                     than written; status 1 when there is any
      --           end of the options

Options of --render and --check:
      --begin N    the first set (default 201)
      --end N      the last set (default 211)
      --mode M     graphics mode 2, 8, 9, 11 or 12 (default 12: 640 x 480)
      --framed     the framed layout with the status strip (default: the full
                     screen); --check without --mode or --framed checks every
                     mode in both layouts

Options of --render:
      --out DIR    the folder for the pictures (default: the current folder);
                     -: standard output, for one set, or sixel, or gif
      --format F   png (default); svg; sixel, the image a sixel terminal is
                     sent, which `cat` shows there; gif, one animated GIF of
                     the whole range, d505_BEGIN-END.gif
      --delay MS   the pause between a GIF's frames (default 250)
      --jobs N     how many sets to draw at once (default: one per processor)
      --scale-of FIRST LAST
                   scale the sets as part of the range FIRST to LAST, which
                     holds them (each task of a job array draws its share of
                     a range as one run over the range would)
  -q, --quiet      print only the problems (no progress)

Environment:
  OLMA_HOME           the working folder (default: a build's own folder; when
                        installed, $XDG_DATA_HOME/olma or ~/.local/share/olma)
  OLMA_GRAPHICS       auto, kitty, sixel, iterm2, symbols or none: how pictures
                        reach the terminal (default auto)
  OLMA_DISPLAY_MODES  the graphics modes to offer, for example "12" or "2,9,12"
  OLMA_SAVE_PICTURES  a folder: every drawn set is also saved there as a PNG
  OLMA_DISPLAY        window: the same as --window; terminal (the default)
  OLMA_MOUSE          off: the mouse is left to the terminal to select text
  OLMA_LAUNCHER       a command put before the algorithm program, for example
                        "mpirun -n 4" or "srun -n 2", to run it on a cluster
  OLMA_TIMINGS        1: --render ends with a line of where its time went

Exit status: 0 on success, 1 when something failed, 2 for a wrong command line
or setting. See olma(1) for the keys, the files and more.
)";
}

// The pieces are joined into one string, so each line needs its own "\n".
std::string CopyrightText() {
  return "Copyright (C) 2026-2027 the OLMA project team.\n"
         "License MIT: <https://opensource.org/license/mit>; the whole text is in\n"
         "/usr/share/doc/olma/copyright. This is free software: you are free to change\n"
         "and redistribute it. There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace olma
