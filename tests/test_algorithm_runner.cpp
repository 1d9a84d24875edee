// Running an algorithm program: the work file, the run screen, the child and the verdict.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/harness.h"

namespace olma::test {
namespace {

namespace fs = std::filesystem;

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Prepare();
    // A desktop with a window, the status line blank as the command leaves it, and the cursor
    // somewhere in the middle: everything the run must put back.
    rig.p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
    rig.p().out().PrintAt(1, 1, 2, std::string(80, ' '));
    rig.p().windows().OpenWindow(20, 6, 50, 12, Shadow::kWith, 30, 31, 32, "Input");
    s().MoveCursor(9, 33);
    // The command starts by blanking the status line, which leaves the cursor after it.
    rig.p().out().ShowStatus(3);
    before = s();
  }

  TextScreen& s() { return rig.screen(); }
  std::string Work() const { return rig.dir.str() + "d505.wrk"; }

  // A child program as a shell script next to the program's executable.
  std::string Child(const std::string& body, const std::string& name = "d505_000.exe",
                    bool executable = true) {
    std::string path = rig.dir.Write(name, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  void Run() { rig.p().runner().RunAlgorithm(); }

  // Whether any frame the display showed, or the screen now, holds the text on some row.
  bool Shown(const std::string& text) const {
    auto holds = [&](const TextScreen& screen) {
      for (int r = 1; r <= kScreenRows; ++r)
        if (RowText(screen, r).find(text) != std::string::npos) return true;
      return false;
    };
    for (const auto& f : rig.display.textFrames)
      if (holds(f)) return true;
    return holds(rig.program->console().text());
  }

  // The frame shown as the child was about to start.
  const TextScreen* RunScreen() const {
    for (const auto& f : rig.display.textFrames)
      if (RowText(f, 1, 1, 15) == "Running program") return &f;
    return nullptr;
  }

  Rig rig;
  TextScreen before;
};

TEST_F(RunnerTest, WorkFileHoldsTheRoundedNumbersInTheStandardForm) {
  struct Case {
    std::string begin, end, bytes;
  };
  const Case cases[] = {
      {"201", "211", " 201\r\n 211\r\n"},
      {"0", "211", " 0\r\n 211\r\n"},
      {"007", "12", " 7\r\n 12\r\n"},
      {"", "2.5", " 0\r\n 2\r\n"},  // empty is 0; a half goes to the even neighbour
      {"-3", "3.5", "-3\r\n 4\r\n"},
  };
  const std::string copy = rig.dir.str() + "copy";
  Child("cp '" + Work() + "' '" + copy + "' && rm '" + Work() + "'");
  for (const auto& c : cases) {
    rig.p().working().BeginNumber = c.begin;
    rig.p().working().EndNumber = c.end;
    rig.keys.Text("x");
    Run();
    EXPECT_EQ(rig.dir.Read("copy"), c.bytes) << c.begin << " " << c.end;
    EXPECT_FALSE(rig.dir.Exists("d505.wrk"));
    EXPECT_EQ(rig.p().errors().probing(), 0);
  }
  EXPECT_TRUE(rig.keys.empty());
}

TEST_F(RunnerTest, ProgramNameComesFromTheRoundedAlgorithmNumber) {
  struct Case {
    std::string number, program;
  };
  const Case cases[] = {
      {"7", "d505_007.exe"},  {"0", "d505_000.exe"},   {"", "d505_000.exe"},
      {"42", "d505_042.exe"}, {"6.5", "d505_006.exe"}, {"999", "d505_999.exe"},
  };
  for (const auto& c : cases) {
    Child("echo ran > '" + rig.dir.str() + "ran'; rm '" + Work() + "'", c.program);
    rig.p().working().AlgorithmNumber = c.number;
    rig.keys.Text("x");
    Run();
    EXPECT_EQ(rig.p().runner().AlgorithmProgram, rig.dir.str() + c.program) << c.number;
    EXPECT_TRUE(rig.dir.Exists("ran")) << c.number;
    fs::remove(rig.dir.path() / "ran");
    fs::remove(rig.dir.path() / c.program);
  }
}

TEST_F(RunnerTest, ChildGetsOnlyItsPathInTheCurrentDirectory) {
  const std::string out = rig.dir.str() + "args";
  Child("printf '%s|%s|%s' \"$0\" \"$#\" \"$(pwd)\" > '" + out + "'; rm '" + Work() + "'");
  rig.keys.Text("x");
  Run();
  EXPECT_EQ(rig.dir.Read("args"), rig.dir.str() + "d505_000.exe|0|" + fs::current_path().string());
}

TEST_F(RunnerTest, SuccessfulRunShowsTheRunScreenAndRestoresEverything) {
  Child("echo 'solving...'; rm '" + Work() + "'");
  rig.keys.Text("x");
  Run();

  const TextScreen* run = RunScreen();
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(AttrAt(*run, 1, 1), 0x07);
  EXPECT_EQ(RowText(*run, 1, 16, 16), " ");
  const std::string path = rig.dir.str() + "d505_000.exe";
  EXPECT_EQ(RowText(*run, 1, 17, 16 + static_cast<int>(path.size())), path);
  EXPECT_EQ(AttrAt(*run, 1, 17), 0x04);
  for (int r = 2; r <= kScreenRows; ++r)
    EXPECT_EQ(RowText(*run, r), std::string(80, ' ')) << "row " << r;
  EXPECT_EQ(AttrAt(*run, 25, 80), 0x07);
  EXPECT_EQ(run->cursorRow(), 2);
  EXPECT_EQ(run->cursorColumn(), 1);
  EXPECT_TRUE(run->cursorVisible());

  // The prompt waits on the run screen.
  const TextScreen& prompt = rig.display.textFrames.back();
  EXPECT_EQ(RowText(prompt, 25, 1, 28), "Press any key to continue ! ");
  EXPECT_EQ(AttrAt(prompt, 25, 1), 0x07);
  EXPECT_EQ(RowText(prompt, 1, 1, 15), "Running program");

  EXPECT_EQ(rig.display.childrenBegun, 1);
  EXPECT_EQ(rig.display.childrenEnded, 1);
  EXPECT_FALSE(rig.display.inChild);

  // Back exactly as before, with no message and the cursor hidden where it was.
  EXPECT_EQ(s().cells(), before.cells()) << Dump(s());
  EXPECT_EQ(s().cursorRow(), before.cursorRow());
  EXPECT_EQ(s().cursorColumn(), before.cursorColumn());
  EXPECT_FALSE(s().cursorVisible());
  EXPECT_EQ(rig.p().windows().WindowDepth, 1);
  EXPECT_FALSE(Shown("Warning"));
  EXPECT_TRUE(rig.keys.empty());
}

TEST_F(RunnerTest, ProgramPathIsShownInCodePage437) {
  // A folder named in UTF-8: the screen shows it through code page 437, the file system gets
  // the bytes unchanged.
  const std::string folder = rig.dir.str() +
                             "Pr\xC3\xBC"
                             "fung/";
  fs::create_directory(folder);
  rig.p().files().ProgramDirectory = folder;
  rig.p().files().NumberedFilePrefix = folder + "d505_";
  rig.p().files().WorkFileName = folder + "d505.wrk";
  const std::string path = rig.dir.Write(
      "Pr\xC3\xBC"
      "fung/d505_000.exe",
      "#!/bin/sh\nrm '" + folder + "d505.wrk'\n");
  chmod(path.c_str(), 0755);
  rig.keys.Text("x");
  Run();
  const TextScreen* run = RunScreen();
  ASSERT_NE(run, nullptr);
  const std::string shown = rig.dir.str() +
                            "Pr\x81"
                            "fung/d505_000.exe";
  EXPECT_EQ(RowText(*run, 1, 17, 16 + static_cast<int>(shown.size())), shown);
  EXPECT_FALSE(fs::exists(folder + "d505.wrk"));
  EXPECT_FALSE(Shown("Something was wrong"));
}

TEST_F(RunnerTest, ChildThatLeavesTheWorkFileFailsAndTheFileIsDeleted) {
  Child("echo 'giving up'");
  rig.keys.Text("xy");
  Run();
  EXPECT_FALSE(rig.dir.Exists("d505.wrk"));
  EXPECT_TRUE(Shown("Something was wrong while solving !")) << Dump(s());
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_EQ(rig.display.childrenBegun, 1);
}

TEST_F(RunnerTest, HotKeyAtThePromptSurvivesTheFailureMessage) {
  Child("true");
  rig.keys.Type(Key::Extended(scan::kAltX)).Text("y");
  Run();
  EXPECT_FALSE(rig.dir.Exists("d505.wrk"));
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingCommand(), 1);
}

TEST_F(RunnerTest, MissingProgramWritesNoWorkFile) {
  rig.dir.Write("d505.wrk", "old contents");
  Child("rm '" + Work() + "'", "d505_001.exe");  // another algorithm's program
  rig.keys.Text("y");
  Run();
  EXPECT_EQ(rig.dir.Read("d505.wrk"), "old contents");
  EXPECT_EQ(rig.display.childrenBegun, 0);
  EXPECT_EQ(RunScreen(), nullptr);
  EXPECT_TRUE(Shown("File with algoritm not found !")) << Dump(s());
  EXPECT_EQ(rig.p().errors().probing(), 0);
}

// A program another user could have planted or swapped is not run, as root least of all: a
// folder or a program file of someone else's, or one every user can write.
TEST_F(RunnerTest, NothingIsRunFromAFolderOthersCanPlantIn) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  constexpr uid_t kNobody = 65534;
  const std::string folder = rig.dir.path().string();
  struct Case {
    const char* what;
    std::function<void(const std::string& program)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"the folder is nobody's",
       [&](const std::string&) { EXPECT_EQ(chown(folder.c_str(), kNobody, 0), 0); },
       "No program is run from this folder: it is user 65534's, not yours"},
      {"the folder is open to all", [&](const std::string&) { chmod(folder.c_str(), 0777); },
       "No program is run from this folder: every user can write in it"},
      {"the program is nobody's",
       [](const std::string& program) { EXPECT_EQ(chown(program.c_str(), kNobody, 0), 0); },
       "d505_000.exe is not run: it is user 65534's, not yours"},
      {"the program is open to all",
       [](const std::string& program) { chmod(program.c_str(), 0777); },
       "d505_000.exe is not run: every user can write in it"},
  };
  for (const Case& c : cases) {
    rig.display.textFrames.clear();
    const std::string program = Child("touch '" + rig.dir.str() + "ran'; rm '" + Work() + "'");
    c.spoil(program);
    rig.keys.Text("y");
    Run();
    EXPECT_EQ(chown(folder.c_str(), 0, 0), 0);
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(chown(program.c_str(), 0, 0), 0);
    EXPECT_FALSE(rig.dir.Exists("ran")) << c.what;
    EXPECT_FALSE(rig.dir.Exists("d505.wrk")) << c.what;
    EXPECT_EQ(rig.display.childrenBegun, 0) << c.what;
    EXPECT_TRUE(Shown(c.message)) << c.what << "\n" << Dump(s());
    EXPECT_TRUE(rig.keys.empty()) << c.what;
  }
  // Named as trusted, the same folder and program run.
  const std::string program = Child("touch '" + rig.dir.str() + "ran'; rm '" + Work() + "'");
  EXPECT_EQ(chown(program.c_str(), kNobody, 0), 0);
  setenv("OLMA_TRUSTED_FOLDER", folder.c_str(), 1);
  rig.keys.Text("y");
  Run();
  unsetenv("OLMA_TRUSTED_FOLDER");
  EXPECT_TRUE(rig.dir.Exists("ran"));
}

TEST_F(RunnerTest, AlgorithmNumberBeyondTheIntegerRangeIsAnOverflow) {
  rig.p().working().AlgorithmNumber = "9e9";  // three characters the dialog accepts
  Child("rm '" + Work() + "'");
  rig.keys.Text("i");
  Run();
  EXPECT_TRUE(Shown(" Error 6 ")) << Dump(s());
  EXPECT_FALSE(rig.dir.Exists("d505.wrk"));
  EXPECT_EQ(rig.display.childrenBegun, 0);
  EXPECT_TRUE(rig.keys.empty());
}

TEST_F(RunnerTest, WorkFileThatCannotBeWrittenIsReportedAndNothingRuns) {
  // Permissions do not stop root, so the failures come from elsewhere: a folder cannot be
  // replaced by the work file, and under a file-size limit of 0 no byte can be written.
  struct Case {
    std::string what;
    void (*make)(const std::string& work);
    void (*undo)();
  };
  static rlimit oldSize{};
  const Case cases[] = {
      {"folder", [](const std::string& work) { fs::create_directory(work); }, [] {}},
      {"no room",
       [](const std::string&) {
         signal(SIGXFSZ, SIG_IGN);
         getrlimit(RLIMIT_FSIZE, &oldSize);
         rlimit none = oldSize;
         none.rlim_cur = 0;
         setrlimit(RLIMIT_FSIZE, &none);
       },
       [] {
         setrlimit(RLIMIT_FSIZE, &oldSize);
         signal(SIGXFSZ, SIG_DFL);
       }},
  };
  Child("echo ran > '" + rig.dir.str() + "ran'");
  for (const auto& c : cases) {
    c.make(Work());
    const int descriptors = OpenDescriptors();
    rig.keys.Text("y");
    Run();
    c.undo();
    EXPECT_TRUE(Shown("Can't create work file !")) << c.what << "\n" << Dump(s());
    EXPECT_FALSE(rig.dir.Exists("ran")) << c.what;
    EXPECT_EQ(rig.display.childrenBegun, 0) << c.what;
    EXPECT_EQ(OpenDescriptors(), descriptors) << c.what << ": the work file was left open";
    EXPECT_EQ(rig.p().errors().probing(), 0) << c.what;
    EXPECT_FALSE(Shown(" Error")) << c.what;
    fs::remove(Work());
  }
}

TEST_F(RunnerTest, ChildThatCannotStartReachesTheErrorLine) {
  struct Case {
    std::string what;
    std::string bytes;
    mode_t mode;
  };
  const Case cases[] = {
      {"not executable", "#!/bin/sh\nrm '" + Work() + "'\n", 0644},
      {"bad format",
       std::string("\x7f"
                   "ELF\x01\x01garbage",
                   12),
       0755},
  };
  for (const auto& c : cases) {
    const std::string path = rig.dir.Write("d505_000.exe", c.bytes);
    chmod(path.c_str(), c.mode);
    rig.display.textFrames.clear();
    rig.display.childrenBegun = rig.display.childrenEnded = 0;
    // Retry tries to start it again; Ignore goes on to the prompt.
    rig.keys.Text("ri").Text("x").Text("y");
    Run();
    EXPECT_EQ(rig.display.childrenBegun, 2) << c.what;
    EXPECT_EQ(rig.display.childrenEnded, 2) << c.what;
    int errorFrames = 0;
    for (const auto& f : rig.display.textFrames) {
      if (RowText(f, 25, 1, 6) != " Error") continue;
      ++errorFrames;
      // Shown on the run screen, with the terminal back from the child.
      EXPECT_EQ(RowText(f, 1, 1, 15), "Running program") << c.what;
    }
    EXPECT_EQ(errorFrames, 2) << c.what;
    EXPECT_TRUE(rig.keys.empty()) << c.what;
    EXPECT_FALSE(rig.dir.Exists("d505.wrk")) << c.what;
    EXPECT_TRUE(Shown("Something was wrong while solving !")) << c.what << "\n" << Dump(s());
    // The Warning box leaves its "Press any key ..." on the status line; the rest is as before.
    for (int r = 1; r < kScreenRows; ++r) EXPECT_EQ(RowText(s(), r), RowText(before, r)) << r;
    EXPECT_EQ(RowText(s(), 25, 1, 18), " Press any key ...");
  }
}

TEST_F(RunnerTest, HelpAtThePromptShowsHelpAndWaitsAgain) {
  rig.dir.Write("d505.hlp", "3\r\n#0301000\r\nRunning an algorithm program\r\nsecond line\r\n");
  rig.p().state().SetHelpFileFound(1);
  rig.p().state().SetHelpTopic(3, 1);
  Child("rm '" + Work() + "'");
  rig.keys.Type(Key::Extended(scan::kF1)).Type(Key::Char(chr::kEsc)).Text("x");
  Run();
  EXPECT_TRUE(Shown("Running an algorithm program")) << Dump(s());
  // After help the prompt waited for the next key on the run screen.
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_EQ(RowText(rig.display.textFrames.back(), 25, 1, 27), "Press any key to continue !");
  EXPECT_EQ(s().cells(), before.cells()) << Dump(s());
  EXPECT_FALSE(s().cursorVisible());
}

TEST_F(RunnerTest, TheWorkFileReplacesALinkAndNeverWritesThroughOne) {
  // A link at the work file's name or at a name a temporary file could be given: the files
  // they point at stay as they were, and the child finds a plain work file of its own.
  const std::string victim = rig.dir.Write("victim", "keep");
  const std::string dangling = rig.dir.str() + "created";
  struct Case {
    std::string what, name, target;
  };
  const Case cases[] = {
      {"link at the name", "d505.wrk", victim},
      {"dangling link at the name", "d505.wrk", dangling},
      {"link at name.tmp", "d505.wrk.tmp", victim},
      {"link at name.tmp + process id", "d505.wrk.tmp" + std::to_string(getpid()), victim},
      {"link at name~", "d505.wrk~", victim},
  };
  const std::string d = rig.dir.str();
  Child("cat '" + Work() + "' > '" + d + "seen'; [ -L '" + Work() + "' ] && echo link > '" + d +
        "kind'; rm '" + Work() + "'");
  for (const auto& c : cases) {
    fs::create_symlink(c.target, d + c.name);
    rig.keys.Text("y");
    Run();
    EXPECT_EQ(rig.dir.Read("victim"), "keep") << c.what;
    EXPECT_FALSE(fs::exists(dangling)) << c.what;
    EXPECT_EQ(rig.dir.Read("seen"), " 201\r\n 211\r\n") << c.what;
    EXPECT_FALSE(rig.dir.Exists("kind")) << c.what << ": the child saw a link";
    EXPECT_FALSE(Shown("Something was wrong")) << c.what;
    fs::remove(d + "seen");
    fs::remove(d + c.name);
    // Nothing of the work file stays behind under another name.
    for (const auto& e : fs::directory_iterator(rig.dir.path()))
      EXPECT_EQ(e.path().filename().string().find("d505.wrk."), std::string::npos)
          << c.what << ": " << e.path();
  }
}

TEST_F(RunnerTest, APipeInPlaceOfTheWorkFileOrTheProgramDoesNotHang) {
  // Opening a pipe waits for the other end, for ever: it must not be opened at all.
  alarm(20);
  const std::string d = rig.dir.str();
  ASSERT_EQ(mkfifo(Work().c_str(), 0644), 0);
  Child("cat '" + Work() + "' > '" + d + "seen'; rm '" + Work() + "'");
  rig.keys.Text("y");
  Run();
  EXPECT_EQ(rig.dir.Read("seen"), " 201\r\n 211\r\n");
  EXPECT_FALSE(Shown("Can't create work file !"));
  EXPECT_FALSE(Shown("Something was wrong"));

  fs::remove(d + "d505_000.exe");
  ASSERT_EQ(mkfifo((d + "d505_000.exe").c_str(), 0755), 0);
  rig.keys.Text("y");
  Run();
  EXPECT_TRUE(Shown("File with algoritm not found !")) << Dump(s());
  EXPECT_FALSE(rig.dir.Exists("d505.wrk"));
  alarm(0);
}

TEST_F(RunnerTest, AFolderLeftAtTheWorkFilesNameIsNoSuccess) {
  Child("rm '" + Work() + "'; mkdir '" + Work() + "'");
  rig.keys.Text("yx");
  Run();
  EXPECT_TRUE(Shown("Something was wrong while solving !")) << Dump(s());
  EXPECT_FALSE(Shown(" Error"));
  // Not a file the program wrote: it is left alone.
  EXPECT_TRUE(fs::is_directory(Work()));
  EXPECT_TRUE(rig.keys.empty());
}

TEST_F(RunnerTest, ARunCutOffOnItsWayTakesItsWorkFileWithIt) {
  // The prompt's key never comes (the keyboard gives up, as a signal that ends the program
  // would): the work file the child left must not outlive the program.
  Child("echo 'still working'");
  bool cutOff = false;
  try {
    Run();
  } catch (...) {
    cutOff = true;
  }
  ASSERT_TRUE(cutOff);
  EXPECT_FALSE(rig.dir.Exists("d505.wrk"));
}

volatile sig_atomic_t gTermSeen = 0;

TEST_F(RunnerTest, AChildThatIgnoresARequestToEndIsKilled) {
  // As the terminal's handler does, a request to end is noted and acted on later; the child
  // gets it passed on, ignores it, and is killed a few seconds later, so that the wait ends.
  alarm(30);
  struct sigaction note {
  }, old{};
  note.sa_handler = [](int) { gTermSeen = 1; };
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &note, &old);
  const std::string d = rig.dir.str();
  Child("trap '' TERM; echo $$ > '" + d + "pid'; while :; do sleep 0.1; done");
  std::thread requester([&] {
    while (!rig.dir.Exists("pid")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGTERM);
  });
  rig.keys.Text("yx");
  Run();
  requester.join();
  sigaction(SIGTERM, &old, nullptr);
  EXPECT_EQ(gTermSeen, 1);
  const pid_t child = std::stoi(rig.dir.Read("pid"));
  EXPECT_NE(kill(child, 0), 0) << "the child still runs";
  EXPECT_TRUE(Shown("Something was wrong while solving !"));
  alarm(0);
}

}  // namespace
}  // namespace olma::test
