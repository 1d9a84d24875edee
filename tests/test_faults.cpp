// Faults from outside while the whole program runs: help and data files that change under it, a
// grid too large for memory, algorithm programs that crash, are killed or leave their work
// undone, and a request to end while a child runs. After each the program is back at its menu
// screen exactly as it left it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>

#include "pictures/png.h"
#include "screen/graphics_screen.h"
#include "support/harness.h"
#include "ui/numbers.h"

namespace olma::test {
namespace {

namespace fs = std::filesystem;

const Key kEsc = Key::Char(27), kEnter = Key::Char(13);
const Key kF1 = Key::Extended(scan::kF1), kAltX = Key::Extended(scan::kAltX);
const Key kAltI = Key::Extended(scan::kAltI), kAltW = Key::Extended(scan::kAltW);
const Key kAltO = Key::Extended(scan::kAltO);

// A script of keys with a hook that runs at every blocking wait, before the key is taken: it
// can change files while the program waits, as a user in another window would.
class HookKeyboard : public ScriptKeyboard {
 public:
  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override {
    if (onWait && !(timeout && timeout->count() == 0)) onWait();
    return ScriptKeyboard::Read(timeout);
  }
  std::function<void()> onWait;
};

bool Holds(const TextScreen& s, const std::string& text);

// The whole program over headless devices, with the screens at which the menu bar waited.
struct Whole {
  Whole() : system(dir.str() + "olma"), program(display, keys, system) {
    keys.onWait = [this] {
      const TextScreen& s = program.console().text();
      const std::string& topic = program.state().helpTopic();
      const bool barTopic = topic.size() == 7 && topic[0] == '0' && topic[1] >= '1' &&
                            topic[1] <= '5' && topic.substr(2) == "00000";
      if (!program.console().inGraphics() && program.state().abortCode() != Abort::kCancelled &&
          barTopic && RowText(s, 25, 1, 16) == " Choose menu ...") {
        barScreens.push_back(s);
        barDepths.push_back(program.windows().WindowDepth);
      }
      if (fault) fault(*this);
    };
  }
  // Runs the program on the keys, the first of which closes the About box, up to Alt-X.
  void Run(const std::vector<Key>& script) {
    keys.Type(kEsc).Type(script).Type(kAltX);
    program.Run();
    EXPECT_TRUE(keys.empty()) << keys.remaining() << " keys left";
    for (int depth : barDepths) EXPECT_EQ(depth, 0);
  }
  bool ShownAnywhere(const std::string& text) const {
    for (const auto& f : display.textFrames)
      if (Holds(f, text)) return true;
    return false;
  }
  // The menu bar came back after the command as it was before it: the last two waits of the
  // bar show the same cells, cursor and cursor visibility.
  // Help gives the cursor back as it found it, so its visibility is compared after help too.
  void ExpectBarScreenBack() const {
    ASSERT_GE(barScreens.size(), 2u);
    const TextScreen& a = barScreens[barScreens.size() - 2];
    const TextScreen& b = barScreens.back();
    EXPECT_EQ(b.cells(), a.cells()) << "before:\n" << Dump(a) << "after:\n" << Dump(b);
    EXPECT_EQ(b.cursorRow(), a.cursorRow());
    EXPECT_EQ(b.cursorColumn(), a.cursorColumn());
    EXPECT_EQ(b.cursorVisible(), a.cursorVisible());
  }

  TempDir dir;
  HeadlessDisplay display;
  HookKeyboard keys;
  TestSystem system;
  Program program;
  std::function<void(Whole&)> fault;
  std::vector<TextScreen> barScreens;
  std::vector<int> barDepths;
};

bool Holds(const TextScreen& s, const std::string& text) {
  for (int r = 1; r <= kScreenRows; ++r)
    if (RowText(s, r).find(text) != std::string::npos) return true;
  return false;
}

std::string HelpFile(const std::vector<std::string>& lines) {
  std::string out = std::to_string(lines.size()) + "\r\n";
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// ---- the help file changes after start-up --------------------------------------------------

struct HelpFault {
  const char* name;
  bool removed;       // else it shrinks below its announced count
  char answer;        // at the error line
  bool inPullDown;    // F1 in the Input pull-down, else in the menu bar
  const char* error;  // the start of the error line
};

class HelpFileFaults : public ::testing::TestWithParam<HelpFault> {};

TEST_P(HelpFileFaults, ErrorLineThenRetryOrIgnoreGiveTheScreenBack) {
  const HelpFault& c = GetParam();
  Whole w;
  std::vector<std::string> lines = {"#0100000 The menu bar", "text", "#0201000 Numbers"};
  for (int k = 4; k <= 40; ++k) lines.push_back("line " + std::to_string(k));
  const std::string good = HelpFile(lines);
  w.dir.Write("d505.hlp", good);
  // Cut while it is being written again: the count is there, most lines are not yet. Written
  // out in full, the reading goes on where it stopped.
  const std::string shrunk = good.substr(0, good.find("line 4"));
  bool faulted = false, errorSeen = false;
  const TextScreen* beforeF1 = nullptr;
  TextScreen pullDown;
  w.fault = [&](Whole& self) {
    const TextScreen& s = self.program.console().text();
    if (!faulted && (c.inPullDown ? Holds(s, "Numbers for solve") : !self.barScreens.empty())) {
      // The screen F1 is pressed on: the file goes or shrinks now, after start-up found it.
      faulted = true;
      pullDown = s;
      beforeF1 = &pullDown;
      if (c.removed) {
        fs::remove(self.dir.path() / "d505.hlp");
      } else {
        self.dir.Write("d505.hlp", shrunk);
      }
    } else if (faulted && !errorSeen && RowText(s, 25, 1, 6) == " Error") {
      errorSeen = true;
      EXPECT_EQ(RowText(s, 25, 1, static_cast<int>(std::strlen(c.error))), c.error) << Dump(s);
      if (c.answer == 'r') self.dir.Write("d505.hlp", good);
    }
  };
  std::vector<Key> script;
  if (c.inPullDown) script.push_back(kAltI);
  script.push_back(kF1);
  script.push_back(Key::Char(c.answer));
  if (c.answer == 'r') script.push_back(kEsc);  // closes the viewer that Retry opened
  if (c.inPullDown) script.push_back(kEsc);
  w.Run(script);
  ASSERT_TRUE(errorSeen);
  ASSERT_NE(beforeF1, nullptr);
  EXPECT_EQ(w.ShownAnywhere(c.inPullDown ? "#0201000 Numbers" : "#0100000 The menu bar"),
            c.answer == 'r');
  if (c.inPullDown) {
    // The pull-down came back exactly before Esc closed it; the bar came back after.
    // The pull-down came back exactly before Esc closed it.
    const auto last =
        std::find_if(w.display.textFrames.rbegin(), w.display.textFrames.rend(),
                     [](const TextScreen& s) { return Holds(s, "Numbers for solve"); });
    ASSERT_NE(last, w.display.textFrames.rend());
    EXPECT_EQ(last->cells(), beforeF1->cells()) << Dump(*last);
  } else {
    w.ExpectBarScreenBack();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpFileFaults,
    ::testing::Values(HelpFault{"RemovedRetryInTheBar", true, 'r', false, " Error 53 at Adr ="},
                      HelpFault{"RemovedIgnoreInAPullDown", true, 'i', true, " Error 53 at Adr ="},
                      HelpFault{"ShrunkRetryInAPullDown", false, 'r', true, " Error 62 at Adr ="},
                      HelpFault{"ShrunkIgnoreInTheBar", false, 'i', false, " Error 62 at Adr ="}),
    [](const auto& instance) { return std::string(instance.param.name); });

// ---- data files ----------------------------------------------------------------------------

struct RemovedSet {
  const char* name;
  int removed;  // the set whose field file goes once the scan has passed
  bool framed;
};

class DataFileRemoved : public ::testing::TestWithParam<RemovedSet> {};

TEST_P(DataFileRemoved, DrawingEndsAtItsErrorExitAndAKeyGivesTheMenuScreenBack) {
  const RemovedSet& c = GetParam();
  Whole w;
  WriteSmallDataSet(w.dir, 201);
  WriteSmallDataSet(w.dir, 202);
  bool removed = false;
  w.fault = [&](Whole& self) {
    if (!removed && Holds(self.program.console().text(), "Press any key to draw lines !")) {
      removed = true;
      fs::remove(self.dir.path() / ("d505_" + std::to_string(c.removed) + ".2"));
    }
  };
  // Numbers for draw: 201 to 202; then the bar on Output with its pull-down closed.
  std::vector<Key> script = {kAltI,          Key::Char('d'), Key::Char('2'), Key::Char('0'),
                             Key::Char('1'), kEnter,         Key::Char('2'), Key::Char('0'),
                             Key::Char('2'), kEnter,         kAltO,          kEsc};
  // Drawing lines; "Will you set window ?" takes n at once, Enter takes the preselected Yes;
  // Enter in the display list; a key to draw, a key at the end.
  script.insert(script.end(), {kEnter, Key::Char('d'), c.framed ? kEnter : Key::Char('n'), kEnter,
                               Key::Char('x'), Key::Char('x')});
  const int beeps = w.display.beeps;
  w.Run(script);
  ASSERT_TRUE(removed);
  const FieldDrawing& d = w.program.drawing();
  EXPECT_EQ(d.failureNumber, 53);
  const std::string message = "There was error 53 at address" +
                              NumberToText(static_cast<long long>(d.failureLocation)) +
                              " while drawing !";
  EXPECT_EQ(StripShows(w.display.lastGraphics, message), c.framed);
  EXPECT_GT(w.display.beeps, beeps);
  // Never the error line, neither in graphics nor after it.
  EXPECT_FALSE(w.ShownAnywhere(" Error 53 at Adr ="));
  EXPECT_FALSE(w.program.console().inGraphics());
  EXPECT_EQ(w.program.errors().drawingActive(), 0);
  EXPECT_EQ(w.program.state().helpEnabled(), 1);
  w.ExpectBarScreenBack();
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFileRemoved,
                         ::testing::Values(RemovedSet{"FirstSetFramed", 201, true},
                                           RemovedSet{"SecondSetFramed", 202, true},
                                           RemovedSet{"FirstSetFullScreen", 201, false}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(DataFileSwapped, EscIsHeardInsideALongFileWhileDrawing) {
  // Once the scan has passed, the field file becomes ten header lines and a skipped line of
  // 16 GiB (stored sparse). Esc pressed meanwhile ends the drawing as Esc after a row does,
  // not after the whole file, and not at the drawing's error exit.
  Whole w;
  WriteSmallDataSet(w.dir, 201);
  bool swapped = false;
  w.fault = [&](Whole& self) {
    if (!swapped && Holds(self.program.console().text(), "Press any key to draw lines !")) {
      swapped = true;
      const std::string path = self.dir.str() + "d505_201.2";
      std::string header;
      for (int k = 1; k <= 10; ++k) header += "Title\r\n";
      std::ofstream(path, std::ios::binary | std::ios::trunc) << header;
      ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(std::uint64_t{16} << 30)), 0);
    }
  };
  // As Whole::Run, with an Esc already waiting once the key to draw is taken.
  const std::vector<Key> script = {
      kEsc,   kAltI,          Key::Char('d'), Key::Char('2'), Key::Char('0'), Key::Char('1'),
      kEnter, Key::Char('2'), Key::Char('0'), Key::Char('1'), kEnter,         kAltO,
      kEsc,   kEnter,         Key::Char('d'), kEnter,         kEnter,         Key::Char('x')};
  w.keys.Type(script).TypeAhead(kEsc).Type(kAltX);
  w.program.Run();
  EXPECT_TRUE(w.keys.empty()) << w.keys.remaining() << " keys left";
  ASSERT_TRUE(swapped);
  EXPECT_EQ(w.program.drawing().failureNumber, 0);
  EXPECT_FALSE(w.ShownAnywhere(" Error"));
  EXPECT_FALSE(w.program.console().inGraphics());
  EXPECT_EQ(w.program.errors().drawingActive(), 0);
  ASSERT_FALSE(w.barScreens.empty());
  EXPECT_EQ(RowText(w.barScreens.back(), 25, 1, 16), " Choose menu ...");
  for (int depth : w.barDepths) EXPECT_EQ(depth, 0);
}

// The peak resident memory of this process since the last reset, in kB.
long PeakResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Resets the peak to what is resident now; false where the system does not allow it.
bool ResetPeakResident() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

struct HugeGrid {
  const char* name;
  std::string xSteps, ySteps, field;
  const char* shown;  // the error line's start or the message
  std::vector<Key> answers;
};

std::string Zeros(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "0 ";
  return s;
}

class AnnouncedGrid : public ::testing::TestWithParam<HugeGrid> {};

TEST_P(AnnouncedGrid, EndsCleanlyWithoutTakingTheMemory) {
  const HugeGrid& c = GetParam();
  Whole w;
  w.dir.Write("d505_201.0", c.xSteps);
  w.dir.Write("d505_201.1", c.ySteps);
  w.dir.Write("d505_201.2", c.field);
  // Numbers for draw: 201 to 201; the bar on Output; Drawing lines.
  std::vector<Key> script = {kAltI,  Key::Char('d'), Key::Char('2'), Key::Char('0'), Key::Char('1'),
                             kEnter, Key::Char('2'), Key::Char('0'), Key::Char('1'), kEnter,
                             kAltO,  kEsc,           kEnter,         Key::Char('d')};
  script.insert(script.end(), c.answers.begin(), c.answers.end());
  const bool reset = ResetPeakResident();
  const long before = PeakResidentKb();
  w.Run(script);
  const long peak = PeakResidentKb();
  EXPECT_TRUE(w.ShownAnywhere(c.shown));
  EXPECT_TRUE(w.program.data().set.values.empty() ||
              w.program.data().set.values.size() < (std::size_t{1} << 20));
  ASSERT_GT(before, 0);
  RecordProperty("peak_growth_kb", static_cast<int>(peak - before));
  if (reset) {
    // 32 768 x 32 768 values would take 8 GiB; the program must not have touched even 1 %.
    EXPECT_LT(peak - before, 80 * 1024)
        << "peak resident memory grew by " << peak - before << " kB";
  }
  w.ExpectBarScreenBack();
}

const std::string kHeaderOnly = [] {
  std::string h;
  for (int k = 1; k <= 10; ++k) h += "header\r\n";
  return h + "values\r\n";
}();

INSTANTIATE_TEST_SUITE_P(Cases, AnnouncedGrid,
                         ::testing::Values(
                             // The steps are all there, the values are not: the table cannot be
                             // had. Retry fails again; Ignore ends the command.
                             HugeGrid{"FieldTableTooLargeRetryThenIgnore",
                                      "32767\r\nx\r\n" + Zeros(32767) + "\r\n",
                                      "32767\r\ny\r\n" + Zeros(32767) + "\r\n",
                                      kHeaderOnly,
                                      " Error 7 at Adr =",
                                      {Key::Char('r'), Key::Char('i')}},
                             // Only the counts are there: the step files end before their values.
                             HugeGrid{"StepsAnnouncedButMissing",
                                      "32767\r\nx\r\n",
                                      "32767\r\ny\r\n",
                                      kHeaderOnly,
                                      "Data files are incorrect !",
                                      {Key::Char('x')}},
                             HugeGrid{"StepsCutShort",
                                      "32767\r\nx\r\n1 1 1\r\n",
                                      "32767\r\ny\r\n" + Zeros(32767) + "\r\n",
                                      kHeaderOnly,
                                      "Data files are incorrect !",
                                      {Key::Char('x')}}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// ---- algorithm programs that fail ----------------------------------------------------------

struct BadChild {
  const char* name;
  std::string body;  // after #!/bin/sh; WORK and DIR stand for the work file and the folder
  bool failed;       // "Something was wrong while solving !" expected
  bool writesData;
};

class FailingAlgorithm : public ::testing::TestWithParam<BadChild> {};

std::string Replace(std::string s, const std::string& what, const std::string& with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
  return s;
}

TEST_P(FailingAlgorithm, VerdictComesFromTheWorkFileAndTheMenuScreenComesBack) {
  const BadChild& c = GetParam();
  Whole w;
  const std::string work = w.dir.str() + "d505.wrk";
  std::string body = Replace(Replace(c.body, "WORK", "'" + work + "'"), "DIR", w.dir.str());
  const std::string path = w.dir.Write("d505_000.exe", "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
  // The bar on Work with its pull-down closed, then Run algoritm, the prompt's key and, after a
  // failure, the Warning box's key.
  std::vector<Key> script = {kAltW, kEsc, kEnter, Key::Char('r'), Key::Char('x')};
  if (c.failed) script.push_back(Key::Char('y'));
  w.Run(script);
  EXPECT_EQ(w.display.childrenBegun, 1);
  EXPECT_EQ(w.display.childrenEnded, 1);
  EXPECT_EQ(w.ShownAnywhere("Something was wrong while solving !"), c.failed);
  EXPECT_FALSE(w.ShownAnywhere(" Error"));
  EXPECT_FALSE(w.dir.Exists("d505.wrk"));
  if (c.writesData) {
    for (const char* ext : {".0", ".1", ".2"}) {
      EXPECT_TRUE(w.dir.Exists(std::string("d505_201") + ext)) << ext;
    }
    EXPECT_EQ(w.dir.Read("d505_201.0"), "2\r\nx\r\n1 0\r\n");
  }
  w.ExpectBarScreenBack();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingAlgorithm,
    ::testing::Values(
        BadChild{"Crashes", "kill -SEGV $$", true, false},
        BadChild{"IsKilled", "kill -KILL $$", true, false},
        BadChild{"CrashesAfterDeletingTheWorkFile", "rm WORK; kill -SEGV $$", false, false},
        BadChild{"AbortsWithAnExitStatus", "exit 3", true, false},
        BadChild{"WritesTheDataButLeavesTheWorkFile",
                 "printf '2\\r\\nx\\r\\n1 0\\r\\n' > DIRd505_201.0; cp DIRd505_201.0 "
                 "DIRd505_201.1; printf 'h\\r\\n' > DIRd505_201.2",
                 true, true},
        BadChild{"ClosesItsOutputAndInput", "exec >&- 2>&- <&-; rm WORK", false, false}),
    [](const auto& instance) { return std::string(instance.param.name); });

// ---- a request to end while a child runs ----------------------------------------------------

int gEndRequests = 0;
void CountEndRequest(int) {
  ++gEndRequests;
}

TEST(ChildWait, ARequestToEndReachesTheChildAndEndsTheWait) {
  // As the terminal does, the program notes SIGTERM and SIGHUP in a handler and acts on them
  // once the wait is over; the child gets them too, so the wait does not last as long as the
  // child would have.
  TempDir dir;
  struct sigaction mine {
  }, old[2]{};
  mine.sa_handler = CountEndRequest;
  sigemptyset(&mine.sa_mask);
  mine.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &mine, &old[0]);
  sigaction(SIGHUP, &mine, &old[1]);
  PosixSystem system;
  for (const char* sig : {"TERM", "HUP"}) {
    gEndRequests = 0;
    const std::string marker = dir.str() + "finished";
    const std::string path = dir.Write("child", std::string("#!/bin/sh\nkill -") + sig +
                                                    " $PPID\nsleep 3\ntouch '" + marker + "'\n");
    chmod(path.c_str(), 0755);
    EXPECT_EQ(system.RunChild(path), 0) << sig;
    EXPECT_EQ(gEndRequests, 1) << sig;
    EXPECT_FALSE(dir.Exists("finished")) << sig << ": the child ran to its end";
  }
  // Outside a child's run the handler is ours alone again.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &CountEndRequest);
  sigaction(SIGTERM, &old[0], nullptr);
  sigaction(SIGHUP, &old[1], nullptr);
}

TEST(SavedPicture, ReplacesALinkAndNeverWritesThroughOne) {
  // Links at the picture's name and at the names its temporary file could be given: the file
  // they point at stays as it was, and the picture is a plain file in its place.
  TempDir dir;
  const std::string victim = dir.Write("victim", "keep");
  GraphicsScreen frame;
  ASSERT_TRUE(frame.SetMode(12));
  frame.Line(0, 0, 100, 100, 14);
  const std::string path = dir.str() + "d505_201.png";
  for (const std::string& name :
       {path, path + ".tmp", path + ".tmp" + std::to_string(getpid()), path + "~"}) {
    fs::create_symlink(victim, name);
    ASSERT_TRUE(WritePng(frame, path)) << name;
    EXPECT_EQ(dir.Read("victim"), "keep") << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << name;
    EXPECT_EQ(dir.Read("d505_201.png"), EncodePng(frame)) << name;
    fs::remove(name);
  }
}

TEST(OutOfMemory, AStepThatCannotGetMemoryIsErrorSeven) {
  // Memory refused anywhere in a step is a failure like any other: the error line offers its
  // answers, and the program does not end by an exception.
  Rig rig;
  rig.Prepare();
  int tries = 0;
  rig.keys.Text("ri");
  const bool done = rig.p().errors().Step([&]() -> int {
    ++tries;
    throw std::bad_alloc();
  });
  EXPECT_FALSE(done);
  EXPECT_EQ(tries, 2);
  bool shown = false;
  for (const auto& f : rig.display.textFrames)
    shown = shown || RowText(f, 25).rfind(" Error 7 at Adr =", 0) == 0;
  EXPECT_TRUE(shown) << Dump(rig.screen());
  EXPECT_TRUE(rig.keys.empty());
}

}  // namespace
}  // namespace olma::test
