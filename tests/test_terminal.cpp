// The terminal device on a real pseudo-terminal: the test process holds the master side and
// plays the user's terminal; a forked process with the slave as its controlling terminal runs
// the device and reports what it saw through a pipe.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "console/terminal.h"

namespace olma {
namespace {

using std::chrono::milliseconds;

class PtyRun {
 public:
  // Runs `body` in a child process on a new pseudo-terminal of this size. The body reports
  // lines with Report() and can wait for the test with WaitForGo().
  PtyRun(int columns, int rows, std::function<void(PtyRun&)> body) {
    int results[2], go[2];
    EXPECT_EQ(pipe(results), 0);
    EXPECT_EQ(pipe(go), 0);
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      close(results[0]);
      close(go[1]);
      resultFd_ = results[1];
      goFd_ = go[0];
      body(*this);
      _exit(0);
    }
    close(results[1]);
    close(go[0]);
    resultFd_ = results[0];
    goFd_ = go[1];
    tcgetattr(master_, &initial_);
  }

  ~PtyRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(resultFd_);
    close(goFd_);
  }

  // In the child.
  void Report(const std::string& line) {
    std::string text = line + "\n";
    if (write(resultFd_, text.data(), text.size()) < 0) _exit(3);
  }
  void WaitForGo() {
    char c;
    if (read(goFd_, &c, 1) != 1) _exit(4);
  }

  // In the test.
  void Go() { ASSERT_EQ(write(goFd_, "g", 1), 1); }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Resize(int columns, int rows) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Reads the terminal's output and the reports until the reports hold `line`.
  bool WaitForReport(const std::string& line) {
    return Pump([&] { return reports_.find(line + "\n") != std::string::npos; });
  }
  // Reads until the terminal's output since `from` holds `text`.
  bool WaitForOutput(const std::string& text, std::size_t from = 0) {
    return Pump([&] { return output_.find(text, from) != std::string::npos; });
  }
  // Reads whatever comes for a while.
  void Settle(milliseconds time) {
    Pump([] { return false; }, time);
  }
  int WaitExit() {
    Pump([&] { return waitpid(pid_, &status_, WNOHANG) == pid_; });
    exited_ = true;
    Pump([] { return false; }, milliseconds(50));  // what is left in the pty
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  termios Modes() const {
    termios t{};
    tcgetattr(master_, &t);  // the master shows the slave's settings
    return t;
  }
  const termios& initial() const { return initial_; }
  const std::string& output() const { return output_; }
  const std::string& reports() const { return reports_; }

 private:
  bool Pump(const std::function<bool()>& done, milliseconds limit = milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fds[2] = {{master_, POLLIN, 0}, {resultFd_, POLLIN, 0}};
      // A short wait at most, so a process that ends without output is noticed.
      if (poll(fds, 2, static_cast<int>(std::min<long>(left.count(), 20))) <= 0) continue;
      char buffer[4096];
      if (fds[0].revents & POLLIN) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
      }
      if (fds[1].revents & POLLIN) {
        ssize_t n = read(resultFd_, buffer, sizeof buffer);
        if (n > 0) reports_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int resultFd_ = -1;
  int goFd_ = -1;
  int status_ = 0;
  bool exited_ = false;
  termios initial_{};
  std::string output_;
  std::string reports_;
};

std::string Describe(const std::optional<Key>& key) {
  if (!key) return "none";
  return std::to_string(key->code) + "/" + std::to_string(key->scan);
}

bool Raw(const termios& t) {
  return !(t.c_lflag & (ICANON | ECHO | ISIG));
}
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

// Where the bytes for the child end: the child's own settings, written last by BeginChild.
std::size_t forChildEnd(const PtyRun& run) {
  return run.output().find("\x1b[0m\x1b[?7h\x1b[?25h") + 1;
}

TextScreen Sample() {
  TextScreen s;
  s.ShowCursor(false);
  s.SetColours(15, 1);
  s.MoveCursor(1, 1);
  s.Write("Banner");
  s.MoveCursor(2, 1);
  return s;
}

// Opens the terminal without asking it about graphics, so the test need not answer.
std::unique_ptr<Terminal> OpenQuietly(PtyRun& run) {
  setenv("TERM", "xterm-256color", 1);
  setenv("OLMA_GRAPHICS", "symbols", 1);
  unsetenv("COLORTERM");
  std::string error;
  auto terminal = Terminal::Open(error);
  if (!terminal) {
    run.Report("open failed: " + error);
    _exit(2);
  }
  return terminal;
}

TEST(Terminal, KeysArriveDecodedInRawModeAndTheModesComeBack) {
  PtyRun run(80, 25, [](PtyRun& run) {
    auto terminal = OpenQuietly(run);
    terminal->display().ShowText(Sample());
    run.Report("ready");
    for (int i = 0; i < 3; ++i) run.Report(Describe(terminal->keyboard().Read(std::nullopt)));
    run.Report("timed " + Describe(terminal->keyboard().Read(milliseconds(30))));
    terminal->display().Beep();
    terminal->Restore();
    run.Report("done");
  });
  ASSERT_TRUE(run.WaitForReport("ready")) << run.reports();
  ASSERT_TRUE(run.WaitForOutput("Banner"));
  EXPECT_TRUE(Raw(run.Modes()));
  EXPECT_NE(run.output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(run.output().find("\x1b[?1036h"), std::string::npos);
  // Ctrl+PgUp split across two writes, Alt+X, Enter.
  run.Type("\x1b[5;");
  usleep(5000);
  run.Type("5~");
  run.Type("\x1bx");
  run.Type("\r");
  ASSERT_TRUE(run.WaitForReport("done")) << run.reports();
  EXPECT_EQ(run.reports(), "ready\n0/132\n0/45\n13/0\ntimed none\ndone\n");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
  const std::string& out = run.output();
  EXPECT_NE(out.find('\a'), std::string::npos);
  EXPECT_TRUE(out.ends_with("\x1b[?25h\x1b[?1036r\x1b[?1049l")) << out.substr(out.size() - 40);
}

TEST(Terminal, ChildGetsTheNormalTerminalAndTheScreenIsRepaintedAfter) {
  PtyRun run(100, 30, [](PtyRun& run) {
    auto terminal = OpenQuietly(run);
    terminal->display().ShowText(Sample());
    run.Report("shown");
    terminal->display().BeginChild();
    run.Report("child");
    run.WaitForGo();
    terminal->display().EndChild();
    run.Report("back");
    // A prompt under the child's output, then a screen that changes nearly everything.
    TextScreen prompt = Sample();
    prompt.MoveCursor(25, 1);
    prompt.Write("Prompt");
    terminal->display().ShowText(prompt);
    run.Report("prompted");
    run.WaitForGo();
    TextScreen full = prompt;
    full.SetColours(1, 7);
    full.Clear();
    full.MoveCursor(1, 1);
    full.Write("Restored");
    terminal->display().ShowText(full);
    run.Report("repainted");
    run.WaitForGo();
  });
  ASSERT_TRUE(run.WaitForReport("shown")) << run.reports();
  ASSERT_TRUE(run.WaitForOutput("Banner"));
  // Centred in 100 x 30: the top-left cell is at terminal row 3, column 11.
  EXPECT_NE(run.output().find("\x1b[3;11H"), std::string::npos);

  // The hand-over may already have arrived with the first frame: look from just after it.
  std::size_t mark = run.output().find("Banner") + 6;
  ASSERT_TRUE(run.WaitForReport("child"));
  ASSERT_TRUE(run.WaitForOutput("\x1b[?25h", mark));
  EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
  // For the child the screen is at the top-left, the cursor below the banner.
  std::string forChild = run.output().substr(run.output().find("Banner") + 6);
  EXPECT_NE(forChild.find("Banner"), std::string::npos);
  EXPECT_NE(forChild.find("\x1b[2H"), std::string::npos) << forChild;

  // The prompt goes under the child's output at the top-left, which stays on the screen.
  run.Go();
  ASSERT_TRUE(run.WaitForReport("prompted"));
  EXPECT_TRUE(Raw(run.Modes()));
  ASSERT_TRUE(run.WaitForOutput("Prompt"));
  std::string prompted = run.output().substr(run.output().find("\x1b[?25l", forChildEnd(run)));
  EXPECT_EQ(prompted.find("\x1b[2J"), std::string::npos) << prompted;
  EXPECT_NE(prompted.find("\x1b[25H"), std::string::npos) << prompted;
  // A new screen is painted in full at the centre again.
  mark = run.output().size();
  run.Go();
  ASSERT_TRUE(run.WaitForReport("repainted"));
  ASSERT_TRUE(run.WaitForOutput("Restored", mark));
  std::string after = run.output().substr(mark);
  EXPECT_NE(after.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(after.find("\x1b[3;11H"), std::string::npos);
  run.Go();
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
}

TEST(Terminal, ResizeWhileWaitingRepaintsAndKeysWaitWhileTooSmall) {
  PtyRun run(80, 25, [](PtyRun& run) {
    auto terminal = OpenQuietly(run);
    terminal->display().ShowText(Sample());
    run.Report("shown");
    run.Report(Describe(terminal->keyboard().Read(std::nullopt)));
  });
  ASSERT_TRUE(run.WaitForReport("shown"));
  ASSERT_TRUE(run.WaitForOutput("Banner"));
  run.Resize(70, 20);
  ASSERT_TRUE(run.WaitForOutput("this one is 70 x 20."));
  run.Type("k");
  run.Settle(milliseconds(100));
  EXPECT_EQ(run.reports(), "shown\n") << "a key was taken while the screen could not be seen";
  std::size_t mark = run.output().size();
  run.Resize(90, 27);
  ASSERT_TRUE(run.WaitForOutput("Banner", mark));
  EXPECT_NE(run.output().find("\x1b[2;6H", mark), std::string::npos);
  ASSERT_TRUE(run.WaitForReport("107/0"));
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST(Terminal, GraphicsAreShownAndTheTextScreenComesBackInFull) {
  PtyRun run(80, 25, [](PtyRun& run) {
    setenv("OLMA_DISPLAY_MODES", "2 12", 1);
    auto terminal = OpenQuietly(run);
    Display& display = terminal->display();
    run.Report(std::string("modes ") + (display.CanShowMode(12) ? "12" : "") +
               (display.CanShowMode(2) ? " 2" : "") + (display.CanShowMode(9) ? " 9" : ""));
    display.ShowText(Sample());
    run.Report("text");
    GraphicsScreen graphics;
    graphics.SetMode(12);
    graphics.FillRectangle(0, 0, 639, 479, 14);
    display.ShowGraphics(graphics);
    run.Report("graphics");
    display.LeaveGraphics();
    display.ShowText(Sample());
    run.Report("text again");
  });
  ASSERT_TRUE(run.WaitForReport("text"));
  EXPECT_NE(run.reports().find("modes 12 2\n"), std::string::npos) << run.reports();
  ASSERT_TRUE(run.WaitForOutput("Banner"));
  const std::size_t afterText = run.output().find("Banner") + 6;
  ASSERT_TRUE(run.WaitForReport("graphics"));
  ASSERT_TRUE(run.WaitForReport("text again"));
  EXPECT_EQ(run.WaitExit(), 0);
  // The picture came after the first text frame, and the same text was painted in full again.
  const std::size_t again = run.output().find("Banner", afterText);
  ASSERT_NE(again, std::string::npos);
  EXPECT_GT(again - afterText, 100u) << "no picture between the text frames";
  EXPECT_NE(run.output().find("\x1b[2J", afterText), std::string::npos);
}

TEST(Terminal, KeysTypedWhileTheTerminalIsAskedAboutGraphicsAreKept) {
  PtyRun run(80, 25, [](PtyRun& run) {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("OLMA_GRAPHICS");
    unsetenv("TMUX");
    unsetenv("STY");
    std::string error;
    auto terminal = Terminal::Open(error);
    if (!terminal) _exit(2);
    run.Report(Describe(terminal->keyboard().Read(std::nullopt)));
  });
  ASSERT_TRUE(run.WaitForOutput("\x1b[c"));
  run.Type("a\x1b[?62;4c");
  ASSERT_TRUE(run.WaitForReport("97/0")) << run.reports();
  EXPECT_EQ(run.WaitExit(), 0);
}

}  // namespace
}  // namespace olma
