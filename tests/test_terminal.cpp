// The terminal device on a real pseudo-terminal: the test process holds the master side and
// plays the user's terminal; a forked process with the slave as its controlling terminal runs
// the device and reports what it saw through a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "terminal/screen_fit.h"
#include "terminal/terminal.h"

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
    // The terminal's first modes are read before the body runs: afterwards the body may already
    // have changed them.
    int slave = -1;
    EXPECT_EQ(openpty(&master_, &slave, nullptr, nullptr, &size), 0);
    tcgetattr(slave, &initial_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) != 0) _exit(6);
      close(results[0]);
      close(go[1]);
      resultFd_ = results[1];
      goFd_ = go[0];
      body(*this);
      _exit(0);
    }
    close(slave);
    close(results[1]);
    close(go[0]);
    resultFd_ = results[0];
    goFd_ = go[1];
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
  // Writes one byte of `bytes` after another into the terminal, as fast as a typist never
  // could, while `body` runs in the test; a full input queue only delays the next byte.
  void TypeMeanwhile(const std::string& bytes, const std::function<void()>& body) {
    const int fd = dup(master_);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::atomic<bool> stop{false};
    std::thread typist([&] {
      for (std::size_t i = 0; !stop; ++i) {
        if (write(fd, &bytes[i % bytes.size()], 1) < 0 && errno != EAGAIN) break;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
    body();
    stop = true;
    typist.join();
    close(fd);
  }
  // Reads whatever comes for a while.
  void Settle(milliseconds time) {
    Pump([] { return false; }, time);
  }
  int WaitExit() {
    if (!exited_) Pump([&] { return waitpid(pid_, &status_, WNOHANG) == pid_; });
    exited_ = true;
    Pump([] { return false; }, milliseconds(50));  // what is left in the pty
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // Whether the process has ended (by then WaitExit has its status at once).
  bool Ended() {
    exited_ = exited_ || waitpid(pid_, &status_, WNOHANG) == pid_;
    return exited_;
  }
  int status() const { return status_; }
  int master() const { return master_; }
  pid_t pid() const { return pid_; }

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
  if (key->isMouse()) {
    const Mouse& m = key->mouse;
    return "mouse " + std::to_string(static_cast<int>(m.action)) + "/" + std::to_string(m.button) +
           " at " + std::to_string(m.column) + "," + std::to_string(m.row);
  }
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
  return run.output().find("\x1b[?7h\x1b[?25h") + 1;
}

// The child reported, let go and ended; the cursor query after it answered with `report`; the
// prompt reported and sent.
::testing::AssertionResult ChildEndsThenPrompt(PtyRun& run, const std::string& report) {
  if (!run.WaitForReport("child")) return ::testing::AssertionFailure() << "no child";
  run.Go();
  if (!run.WaitForOutput("\x1b[6n", forChildEnd(run)))
    return ::testing::AssertionFailure() << "no cursor query after the child";
  run.Type(report);
  if (!run.WaitForReport("prompted")) return ::testing::AssertionFailure() << "no prompt";
  if (!run.WaitForOutput("Press any key", forChildEnd(run)))
    return ::testing::AssertionFailure() << "the prompt was not sent";
  return ::testing::AssertionSuccess();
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

// A screen of text in every cell: no row or column of it can be left out.
TextScreen Crowded() {
  TextScreen s = Sample();
  for (int r = 1; r <= kScreenRows; ++r) {
    s.MoveCursor(r, 1);
    for (int c = 0; c < kScreenColumns / 8; ++c)
      s.Write(r == 1 && c == 0 ? "Banner.." : "Crowded.");
  }
  s.MoveCursor(2, 1);
  return s;
}

// Opens the terminal without asking it about graphics, so the test need not answer.
// (Nor with the environment of a tmux or screen the tests may run in.)
// The terminal as a plain 16-colour xterm, whatever terminal the tests run in.
std::unique_ptr<Terminal> OpenQuietly(PtyRun& run, const char* term = "xterm",
                                      const char* sty = nullptr) {
  setenv("TERM", term, 1);
  setenv("OLMA_GRAPHICS", "symbols", 1);
  for (const char* name :
       {"COLORTERM", "XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID", "MLTERM",
        "TERM_PROGRAM", "LC_TERMINAL", "WEZTERM_PANE"})
    unsetenv(name);
  unsetenv("TMUX");
  if (sty) {
    setenv("STY", sty, 1);
  } else {
    unsetenv("STY");
  }
  std::string error;
  auto terminal = Terminal::Open(error);
  if (!terminal) {
    run.Report("open failed: " + error);
    _exit(2);
  }
  return terminal;
}

// The modes a stream of bytes leaves set, as a terminal would have them after it: "?N" for the
// private modes (DECSET, DECRST), and "keypad", "insert", "G0 line drawing", "G1 shifted in",
// "scrolling region" and "attributes" (an SGR that does not start from the default). Only the
// modes the bytes touch are there.
std::map<std::string, bool> ModesAfter(const std::string& bytes) {
  std::map<std::string, bool> modes;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x0e' || c == '\x0f') modes["G1 shifted in"] = c == '\x0e';
    if (c != '\x1b' || i + 1 >= bytes.size()) continue;
    const char next = bytes[i + 1];
    if (next == '=' || next == '>') modes["keypad"] = next == '=';
    if (next == '(' && i + 2 < bytes.size()) modes["G0 line drawing"] = bytes[i + 2] == '0';
    if (next != '[') continue;
    std::size_t end = i + 2;
    while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
                                  bytes[end] == ';' || bytes[end] == '?'))
      ++end;
    if (end >= bytes.size()) break;
    const std::string params = bytes.substr(i + 2, end - i - 2);
    const char final = bytes[end];
    if (params.starts_with("?") && (final == 'h' || final == 'l')) {
      std::size_t at = 1;
      while (at <= params.size()) {
        std::size_t semi = params.find(';', at);
        if (semi == std::string::npos) semi = params.size();
        modes["?" + params.substr(at, semi - at)] = final == 'h';
        at = semi + 1;
      }
    } else if (params == "4" && (final == 'h' || final == 'l')) {
      modes["insert"] = final == 'h';
    } else if (final == 'r' && !params.starts_with("?")) {
      modes["scrolling region"] = !params.empty();
    } else if (final == 'm') {
      modes["attributes"] = !(params.empty() || params == "0" || params.starts_with("0;"));
    }
    i = end;
  }
  return modes;
}

// The glass of a terminal, as far as the end of the program needs it: characters, line feeds
// and scrolling, cursor moves and saves, erasing, the switch between the two screens (where the
// terminal has them) and a window-size request, honoured as the terminal at hand does: by
// cutting the bottom rows (mlterm), or the top ones where the cursor would leave the window.
class Glass {
 public:
  enum class Shrink { kCutBottom, kKeepCursorRow };
  Glass(int columns, int rows, bool alternate, Shrink shrink = Shrink::kCutBottom)
      : columns_(columns), rows_(rows), hasAlternate_(alternate), shrink_(shrink) {
    main_.assign(static_cast<std::size_t>(rows), Blank());
    alt_ = main_;
  }

  void Feed(const std::string& bytes) {
    for (const char ch : bytes) Step(static_cast<unsigned char>(ch));
  }
  // A row's text without its trailing blanks (0-based).
  std::string Row(int row) const {
    std::string text = Lines()[static_cast<std::size_t>(row)];
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  int cursorRow() const { return row_; }
  int rows() const { return rows_; }
  // The rows that hold something, as "row: text" lines, for failure messages.
  std::string Dump() const {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
      if (!Row(r).empty()) out += std::to_string(r) + ": " + Row(r) + "\n";
    }
    return out + "cursor on row " + std::to_string(row_);
  }

 private:
  enum class State { kGround, kEsc, kCsi, kString, kStringEsc, kSkipOne };

  std::string Blank() const { return std::string(static_cast<std::size_t>(columns_), ' '); }
  std::vector<std::string>& Lines() { return onAlternate_ ? alt_ : main_; }
  const std::vector<std::string>& Lines() const { return onAlternate_ ? alt_ : main_; }

  void LineFeed() {
    wrapNext_ = false;
    if (row_ < rows_ - 1) {
      ++row_;
      return;
    }
    Lines().erase(Lines().begin());
    Lines().push_back(Blank());
  }

  void Print(char ch) {
    if (wrapNext_) {
      column_ = 0;
      LineFeed();
    }
    Lines()[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = ch;
    if (column_ == columns_ - 1) {
      wrapNext_ = true;
    } else {
      ++column_;
    }
  }

  int Param(std::size_t i, int fallback) const {
    return i < params_.size() && params_[i] > 0 ? params_[i] : fallback;
  }

  void MoveTo(int row, int column) {
    row_ = std::clamp(row, 0, rows_ - 1);
    column_ = std::clamp(column, 0, columns_ - 1);
    wrapNext_ = false;
  }

  void Resize(int rows, int columns) {
    for (std::vector<std::string>* lines : {&main_, &alt_}) {
      const bool shown = lines == &Lines();
      int drop = 0;
      if (rows < rows_ && shrink_ == Shrink::kKeepCursorRow && shown)
        drop = std::max(0, row_ - (rows - 1));
      lines->erase(lines->begin(), lines->begin() + drop);
      if (shown) row_ -= drop;
      lines->resize(static_cast<std::size_t>(rows), std::string());
      for (std::string& line : *lines) line.resize(static_cast<std::size_t>(columns), ' ');
    }
    rows_ = rows;
    columns_ = columns;
    MoveTo(row_, column_);
  }

  void Csi(char final) {
    switch (final) {
      case 'H':
      case 'f':
        MoveTo(Param(0, 1) - 1, Param(1, 1) - 1);
        break;
      case 'A':
        MoveTo(row_ - Param(0, 1), column_);
        break;
      case 'B':
        MoveTo(row_ + Param(0, 1), column_);
        break;
      case 'C':
        MoveTo(row_, column_ + Param(0, 1));
        break;
      case 'D':
        MoveTo(row_, column_ - Param(0, 1));
        break;
      case 'J': {
        const int from = params_.empty() || params_[0] == 0 ? row_ : 0;
        if (from == row_)
          Lines()[static_cast<std::size_t>(row_)].replace(
              static_cast<std::size_t>(column_), std::string::npos,
              static_cast<std::size_t>(columns_ - column_), ' ');
        for (int r = from == row_ ? row_ + 1 : 0; r < rows_; ++r)
          Lines()[static_cast<std::size_t>(r)] = Blank();
        break;
      }
      case 'K':
        Lines()[static_cast<std::size_t>(row_)].replace(
            static_cast<std::size_t>(column_), std::string::npos,
            static_cast<std::size_t>(columns_ - column_), ' ');
        break;
      case 'h':
      case 'l':
        if (private_ && Param(0, 0) == 1049 && hasAlternate_ && onAlternate_ != (final == 'h')) {
          if (final == 'h') {
            savedForSwitch_ = {row_, column_};
            onAlternate_ = true;
            alt_.assign(static_cast<std::size_t>(rows_), Blank());
          } else {
            onAlternate_ = false;
            MoveTo(savedForSwitch_.first, savedForSwitch_.second);
          }
        }
        break;
      case 't':
        if (Param(0, 0) == 8) Resize(Param(1, rows_), Param(2, columns_));
        break;
      default:
        break;  // attributes, modes, regions, reports: nothing on the glass
    }
  }

  void Step(unsigned char ch) {
    switch (state_) {
      case State::kGround:
        if (ch == 0x1b) {
          state_ = State::kEsc;
        } else if (ch == '\r') {
          column_ = 0;
          wrapNext_ = false;
        } else if (ch == '\n' || ch == '\v' || ch == '\f') {
          LineFeed();
        } else if (ch == '\b') {
          MoveTo(row_, column_ - 1);
        } else if (ch >= 0x20 && ch != 0x7f && (ch < 0x80 || ch >= 0xc0)) {
          Print(ch < 0x80 ? static_cast<char>(ch) : '#');  // one cell per UTF-8 character
        }
        return;
      case State::kEsc:
        state_ = State::kGround;
        if (ch == '[') {
          state_ = State::kCsi;
          params_.assign(1, 0);
          private_ = false;
        } else if (ch == 'P' || ch == ']' || ch == '_' || ch == '^') {
          state_ = State::kString;
        } else if (ch == '(' || ch == ')') {
          state_ = State::kSkipOne;
        } else if (ch == '7') {
          saved_ = {row_, column_};
        } else if (ch == '8') {
          MoveTo(saved_.first, saved_.second);
        }
        return;
      case State::kCsi:
        if (ch == '?') {
          private_ = true;
        } else if (ch >= '0' && ch <= '9') {
          params_.back() = params_.back() * 10 + (ch - '0');
        } else if (ch == ';') {
          params_.push_back(0);
        } else if (ch >= 0x40 && ch <= 0x7e) {
          state_ = State::kGround;
          Csi(static_cast<char>(ch));
        }
        return;
      case State::kString:
        if (ch == 0x07) state_ = State::kGround;
        if (ch == 0x1b) state_ = State::kStringEsc;
        return;
      case State::kStringEsc:
        state_ = ch == '\\' ? State::kGround : State::kString;
        return;
      case State::kSkipOne:
        state_ = State::kGround;
        return;
    }
  }

  int columns_;
  int rows_;
  bool hasAlternate_;
  Shrink shrink_;
  std::vector<std::string> main_;
  std::vector<std::string> alt_;
  bool onAlternate_ = false;
  int row_ = 0;
  int column_ = 0;
  bool wrapNext_ = false;
  std::pair<int, int> saved_{0, 0};
  std::pair<int, int> savedForSwitch_{0, 0};
  State state_ = State::kGround;
  std::vector<int> params_;
  bool private_ = false;
};

// What a child may turn on and leave so: every mouse mode and encoding, focus events,
// bracketed paste, application cursor keys and keypad, insert mode, a scrolling region, line
// drawing in G0 and G1 shifted in, no auto-wrap, no cursor, bold red.
const char kChildTurnsOn[] =
    "\x1b[?9h\x1b[?1000h\x1b[?1001h\x1b[?1002h\x1b[?1003h\x1b[?1005h\x1b[?1006h\x1b[?1015h"
    "\x1b[?1016h\x1b[?1004h\x1b[?2004h\x1b[?1h\x1b=\x1b[4h\x1b[3;10r\x1b(0\x0e\x1b[?7l\x1b[?25l"
    "\x1b[1;31mchild's own";
const char* const kLeftByTheChild[] = {"?9",
                                       "?1000",
                                       "?1001",
                                       "?1002",
                                       "?1003",
                                       "?1005",
                                       "?1006",
                                       "?1015",
                                       "?1016",
                                       "?1004",
                                       "?2004",
                                       "?1",
                                       "keypad",
                                       "insert",
                                       "scrolling region",
                                       "G0 line drawing",
                                       "G1 shifted in",
                                       "attributes"};

TEST(Terminal, KeysArriveDecodedInRawModeAndTheModesComeBack) {
  PtyRun run(80, 25, [](PtyRun& child) {
    auto terminal = OpenQuietly(child);
    terminal->display().ShowText(Sample());
    child.Report("ready");
    for (int i = 0; i < 3; ++i) child.Report(Describe(terminal->keyboard().Read(std::nullopt)));
    child.Report("timed " + Describe(terminal->keyboard().Read(milliseconds(30))));
    terminal->display().Beep();
    terminal->Restore();
    child.Report("done");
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
  PtyRun run(100, 30, [](PtyRun& child) {
    auto terminal = OpenQuietly(child);
    terminal->display().ShowText(Sample());
    child.Report("shown");
    terminal->display().BeginChild();
    child.Report("child");
    child.WaitForGo();
    terminal->display().EndChild();
    child.Report("back");
    // A prompt under the child's output, then a screen that changes nearly everything.
    TextScreen prompt = Sample();
    prompt.MoveCursor(25, 1);
    prompt.Write("Prompt");
    prompt.ShowCursor(false);
    terminal->display().ShowText(prompt);
    child.Report("prompted");
    child.WaitForGo();
    TextScreen full = prompt;
    full.SetColours(1, 7);
    full.Clear();
    full.MoveCursor(1, 1);
    full.Write("Restored");
    terminal->display().ShowText(full);
    child.Report("repainted");
    child.WaitForGo();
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
  // For the child the main screen, its old lines pushed up into the scrollback, and the screen
  // at the top-left with the cursor below the banner.
  std::string forChild = run.output().substr(mark);
  const std::size_t toMain = forChild.find("\x1b[?1049l");
  ASSERT_NE(toMain, std::string::npos) << forChild;
  EXPECT_NE(forChild.find("\x1b[30;1H" + std::string(30, '\n'), toMain), std::string::npos);
  EXPECT_NE(forChild.find("Banner", toMain), std::string::npos);
  EXPECT_NE(forChild.find("\x1b[2H"), std::string::npos) << forChild;

  // Asked where the output ends (the cursor still on row 2: nothing printed), the prompt goes
  // on row 25 at the top-left, over the run screen that stays on the main screen.
  run.Go();
  ASSERT_TRUE(run.WaitForOutput("\x1b[6n", forChildEnd(run)));
  run.Type("\x1b[2;1R");
  ASSERT_TRUE(run.WaitForReport("prompted"));
  EXPECT_TRUE(Raw(run.Modes()));
  ASSERT_TRUE(run.WaitForOutput("Prompt"));
  std::string prompted = run.output().substr(run.output().find("\x1b[?25l", forChildEnd(run)));
  EXPECT_EQ(prompted.find("\x1b[2J"), std::string::npos) << prompted;
  EXPECT_EQ(prompted.find("\x1b[?1049"), std::string::npos) << prompted;
  EXPECT_NE(prompted.find("\x1b[25H"), std::string::npos) << prompted;
  // A new screen is painted in full at the centre again, on the program's own screen.
  mark = run.output().size();
  run.Go();
  ASSERT_TRUE(run.WaitForReport("repainted"));
  ASSERT_TRUE(run.WaitForOutput("Restored", mark));
  std::string after = run.output().substr(mark);
  EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos);
  EXPECT_LT(after.find("\x1b[?1049h"), after.find("\x1b[2J"));
  EXPECT_NE(after.find("\x1b[3;11H"), std::string::npos);
  run.Go();
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
  // Back on the main screen at the end, the shell goes on in a new line after the output.
  EXPECT_TRUE(run.output().ends_with("\x1b[?1049l\x1b[0m\r\n"))
      << run.output().substr(run.output().size() - 40);
}

// Ctrl+C and Ctrl+\ belong to the child while it runs and are keys while the program has the
// terminal; the switch between the two must leave no moment in which the terminal makes them a
// signal that the program takes as a request to end. The hand-over is repeated under a stream
// of both bytes, with a child that ends at once.
TEST(Terminal, CtrlCDuringTheHandOverNeverEndsTheProgram) {
  constexpr int kRounds = 2000;
  PtyRun run(80, 25, [](PtyRun& child) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // the children die of SIGQUIT
    auto terminal = OpenQuietly(child);
    Display& display = terminal->display();
    display.ShowText(Sample());
    child.Report("ready");
    child.WaitForGo();
    int keys = 0, round = 0;
    try {
      for (; round < kRounds; ++round) {
        display.BeginChild();
        pid_t spawned = -1;
        char* const argv[] = {const_cast<char*>("true"), nullptr};
        if (posix_spawn(&spawned, "/bin/true", nullptr, nullptr, argv, environ) != 0) _exit(5);
        waitpid(spawned, nullptr, 0);
        display.EndChild();
        // A screen unlike the one the child got, drawn on the program's own screen at once
        // (the same with a prompt would first ask the terminal where the output ends).
        TextScreen next = Sample();
        next.MoveCursor(1, 1);
        next.Write(round % 2 ? "Banner" : "Second");
        display.ShowText(next);
        // The bytes typed while the program had the terminal are keys (the stream never
        // dries up, so only some are taken each round).
        for (int i = 0; i < 16 && terminal->keyboard().Read(milliseconds(0)); ++i) ++keys;
      }
    } catch (const TerminalEnded& ended) {
      child.Report("ended by " + std::to_string(ended.signal) + " in round " +
                   std::to_string(round));
      _exit(1);
    }
    child.Report("survived, " + std::string(keys > 0 ? "keys read" : "no keys"));
    // Given back only once the typing has stopped: in the terminal's own modes Ctrl+C ends us.
    child.WaitForGo();
  });
  ASSERT_TRUE(run.WaitForReport("ready")) << run.reports();
  run.TypeMeanwhile("\x03\x1c\x03", [&] {
    run.Go();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!run.Ended() && run.reports().find("survived") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
      run.Settle(milliseconds(20));
  });
  EXPECT_NE(run.reports().find("survived, keys read"), std::string::npos) << run.reports();
  if (!run.Ended()) run.Go();
  EXPECT_EQ(run.WaitExit(), 0) << run.reports() << "signal "
                               << (WIFSIGNALED(run.status()) ? WTERMSIG(run.status()) : 0);
}

// Keys still queued when the program gives the terminal back are dropped: none becomes a signal
// in the terminal's own modes, none reaches the shell. Far more are typed than the terminal's
// line buffer holds, so most still wait behind it when the modes change.
TEST(Terminal, KeysQueuedAtTheEndNeitherEndTheProgramNorReachTheShell) {
  for (const std::string key : {"\x03", "\x1c", "x"}) {
    SCOPED_TRACE(key == "x" ? "plain keys" : key == "\x03" ? "Ctrl+C" : "Ctrl+\\");
    PtyRun run(80, 25, [](PtyRun& child) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      auto terminal = OpenQuietly(child);
      terminal->display().ShowText(Sample());
      child.Report("ready");
      child.WaitForGo();
      terminal.reset();
      // Whatever was still on its way has had time to arrive.
      std::this_thread::sleep_for(milliseconds(300));
      // Read as a shell's line editor reads: byte by byte, without waiting for a line.
      termios shell{};
      tcgetattr(STDIN_FILENO, &shell);
      shell.c_lflag &= ~ICANON;
      shell.c_cc[VMIN] = 0;
      shell.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &shell);
      char buffer[256];
      const ssize_t left = read(STDIN_FILENO, buffer, sizeof buffer);
      child.Report("bytes left " + std::to_string(left > 0 ? left : 0));
      child.Report("given back");
    });
    ASSERT_TRUE(run.WaitForReport("ready")) << run.reports();
    const int fd = dup(run.master());
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::string bytes(1024, key[0]);
    std::size_t typed = 0;
    for (int i = 0; i < 64; ++i) {
      const ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n <= 0) break;
      typed += static_cast<std::size_t>(n);
    }
    close(fd);
    ASSERT_GT(typed, 8192u);
    run.Go();
    EXPECT_TRUE(run.WaitForReport("given back")) << run.reports();
    EXPECT_EQ(run.WaitExit(), 0) << run.reports() << "signal "
                                 << (WIFSIGNALED(run.status()) ? WTERMSIG(run.status()) : 0);
    EXPECT_NE(run.reports().find("bytes left 0\ngiven back"), std::string::npos) << run.reports();
  }
}

// After a child the modes it may leave on are off again on the program's screen, and at the
// end, also when the program ends while the child still has the terminal, the user's shell
// gets them off, with the cursor, auto-wrap, attributes and the main screen as they were.
TEST(Terminal, ModesAChildLeavesOnAreResetAfterItAndAtTheEnd) {
  for (const bool childEnds : {true, false}) {
    SCOPED_TRACE(childEnds ? "the child ends" : "the program ends during the child");
    PtyRun run(80, 25, [childEnds](PtyRun& child) {
      auto terminal = OpenQuietly(child);
      Display& display = terminal->display();
      display.ShowText(Sample());
      display.BeginChild();
      // The child writes on the same terminal.
      if (write(STDOUT_FILENO, kChildTurnsOn, sizeof kChildTurnsOn - 1) < 0) _exit(6);
      child.Report("child");
      child.WaitForGo();
      if (childEnds) {
        display.EndChild();
        TextScreen next = Sample();
        next.MoveCursor(1, 1);
        next.Write("Second");
        display.ShowText(next);
        child.Report("back");
        child.WaitForGo();
      }
      terminal->Restore();
      child.Report("done");
    });
    ASSERT_TRUE(run.WaitForReport("child"));
    ASSERT_TRUE(run.WaitForOutput("child's own"));
    const std::size_t child = run.output().find("\x1b[?9h");
    run.Go();
    if (childEnds) {
      ASSERT_TRUE(run.WaitForReport("back"));
      ASSERT_TRUE(run.WaitForOutput("Second"));
      std::map<std::string, bool> modes = ModesAfter(run.output().substr(child));
      for (const char* mode : kLeftByTheChild) EXPECT_FALSE(modes[mode]) << "after: " << mode;
      EXPECT_TRUE(modes["?7"]) << "auto-wrap after the child";
      EXPECT_FALSE(modes["?25"]) << "the program's hidden cursor";
      EXPECT_TRUE(modes["?1049"]) << "the program's own screen";
      run.Go();
    }
    ASSERT_TRUE(run.WaitForReport("done"));
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
    std::map<std::string, bool> modes = ModesAfter(run.output().substr(child));
    for (const char* mode : kLeftByTheChild) EXPECT_FALSE(modes[mode]) << "at the end: " << mode;
    EXPECT_TRUE(modes["?7"]);
    EXPECT_TRUE(modes["?25"]);
    EXPECT_FALSE(modes["?1049"]);
  }
}

// A run screen, the child's output on the main screen and the prompt after it; help over it
// on the program's own screen and back; a resize at the prompt; the end.
struct PromptCase {
  int rows;
  std::string report;  // the terminal's answer to where the cursor is after the output
  int promptRow;       // where the prompt goes
  bool newLine;        // a line feed at the bottom first, when the output's last line is open
};

// The run screen's steps up to the prompt: "Running program", the child (reported, then waiting
// for go), and the prompt on row 25 (reported). Returns the text screen with the prompt.
TextScreen ShowChildThenPrompt(PtyRun& run, Display& display) {
  TextScreen screen;
  screen.SetColours(7, 0);
  screen.Clear();
  screen.MoveCursor(1, 1);
  screen.Write("Running program");
  screen.MoveCursor(2, 1);
  display.ShowText(screen);
  display.BeginChild();
  run.Report("child");
  run.WaitForGo();
  display.EndChild();
  screen.MoveCursor(25, 1);
  screen.Write("Press any key");
  screen.ShowCursor(false);
  display.ShowText(screen);
  run.Report("prompted");
  return screen;
}

void RunChildAndPromptOn(PtyRun& run, std::unique_ptr<Terminal> terminal) {
  Display& display = terminal->display();
  TextScreen screen = ShowChildThenPrompt(run, display);
  run.WaitForGo();
  TextScreen help = screen;
  help.SetColours(15, 1);
  help.FillBlank(3, 5, 22, 75, help.currentAttribute());
  help.MoveCursor(4, 7);
  help.Write("Help text");
  display.ShowText(help);
  run.Report("help");
  run.WaitForGo();
  display.ShowText(screen);
  run.Report("back");
  // A key waits at the prompt, and the resize arrives meanwhile.
  run.Report("key " + Describe(terminal->keyboard().Read(std::nullopt)));
  run.Report("key " + Describe(terminal->keyboard().Read(std::nullopt)));
  terminal->Restore();
  run.Report("done");
}

void RunChildAndPrompt(PtyRun& run) {
  RunChildAndPromptOn(run, OpenQuietly(run));
}

// Plays the shell with job control: `job` runs in a process group of its own as the terminal's
// foreground job. Reports "stopped" once it has stopped, gives it the terminal back and
// continues it at the test's go (as fg does), and reports how it ended.
void RunAsJob(PtyRun& run, const std::function<void(PtyRun&)>& job) {
  signal(SIGTTOU, SIG_IGN);
  int ready[2];
  if (pipe(ready) != 0) _exit(7);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[1]);
    setpgid(0, 0);
    char c;
    if (read(ready[0], &c, 1) != 1) _exit(8);  // the foreground job only now
    signal(SIGTTOU, SIG_DFL);
    job(run);
    _exit(0);
  }
  close(ready[0]);
  setpgid(pid, pid);
  tcsetpgrp(STDIN_FILENO, pid);
  if (write(ready[1], "g", 1) != 1) _exit(9);
  int status = 0;
  waitpid(pid, &status, WUNTRACED);
  if (!WIFSTOPPED(status)) {
    run.Report("job ended without stopping");
    return;
  }
  tcsetpgrp(STDIN_FILENO, getpgrp());
  run.Report("stopped");
  run.WaitForGo();
  tcsetpgrp(STDIN_FILENO, pid);
  kill(-pid, SIGCONT);
  run.Report("continued");
  waitpid(pid, &status, 0);
  run.Report(WIFEXITED(status) ? "job ended " + std::to_string(WEXITSTATUS(status))
                               : "job killed by " + std::to_string(WTERMSIG(status)));
}

// Ctrl+Z, a character in raw mode, stops the program as it stops other full-screen programs:
// the terminal is given back, and at fg raw mode and the screen come back, painted in full.
TEST(Terminal, CtrlZStopsTheProgramAndFgPaintsItAgain) {
  PtyRun run(80, 25, [](PtyRun& child) {
    RunAsJob(child, [](PtyRun& job) {
      auto terminal = OpenQuietly(job);
      terminal->display().ShowText(Sample());
      job.Report("shown");
      job.Report("key " + Describe(terminal->keyboard().Read(std::nullopt)));
      terminal->Restore();
    });
  });
  ASSERT_TRUE(run.WaitForReport("shown")) << run.reports();
  ASSERT_TRUE(run.WaitForOutput("Banner"));
  std::size_t mark = run.output().size();
  run.Type("\x1a");
  ASSERT_TRUE(run.WaitForReport("stopped")) << run.reports();
  run.Settle(milliseconds(50));
  EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
  const std::string given = run.output().substr(mark);
  EXPECT_TRUE(given.ends_with("\x1b[?25h\x1b[?1036r\x1b[?1049l")) << given;
  mark = run.output().size();
  run.Go();
  ASSERT_TRUE(run.WaitForReport("continued"));
  ASSERT_TRUE(run.WaitForOutput("Banner", mark));
  EXPECT_TRUE(Raw(run.Modes()));
  const std::string back = run.output().substr(mark);
  EXPECT_LT(back.find("\x1b[?1049h"), back.find("\x1b[2J")) << back;
  // The Ctrl+Z was no key for the program: the next key is the first it gets.
  run.Type("k");
  ASSERT_TRUE(run.WaitForReport("job ended 0")) << run.reports();
  EXPECT_NE(run.reports().find("key 107/0\n"), std::string::npos) << run.reports();
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
}

// With a picture on show, fg shows the picture again, not the text screen behind it.
TEST(Terminal, CtrlZDuringAPictureShowsItAgainAtFg) {
  PtyRun run(80, 25, [](PtyRun& child) {
    RunAsJob(child, [](PtyRun& job) {
      auto terminal = OpenQuietly(job);
      terminal->display().ShowText(Sample());
      GraphicsScreen graphics;
      graphics.SetMode(12);
      graphics.Rectangle(10, 10, 629, 469, 14);
      terminal->display().ShowGraphics(graphics);
      job.Report("picture");
      // Polled, as the drawing reads keys.
      for (;;) {
        if (auto key = terminal->keyboard().Read(milliseconds(0))) {
          job.Report("key " + Describe(key));
          break;
        }
        usleep(1000);
      }
      terminal->display().LeaveGraphics();
      terminal->Restore();
    });
  });
  ASSERT_TRUE(run.WaitForReport("picture")) << run.reports();
  run.Settle(milliseconds(50));
  std::size_t mark = run.output().size();
  run.Type("\x1a");
  ASSERT_TRUE(run.WaitForReport("stopped")) << run.reports();
  run.Settle(milliseconds(50));
  EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
  mark = run.output().size();
  run.Go();
  ASSERT_TRUE(run.WaitForReport("continued"));
  // The picture's black ground, then its cells; the text screen is not shown.
  ASSERT_TRUE(run.WaitForOutput("\x1b[0;30;40m\x1b[2J", mark));
  run.Settle(milliseconds(50));
  const std::string back = run.output().substr(mark);
  EXPECT_GT(back.size() - back.find("\x1b[0;30;40m\x1b[2J"), 1000u) << back;
  EXPECT_EQ(back.find("Banner"), std::string::npos) << back;
  run.Type("k");
  ASSERT_TRUE(run.WaitForReport("job ended 0")) << run.reports();
  EXPECT_NE(run.reports().find("key 107/0\n"), std::string::npos) << run.reports();
  EXPECT_EQ(run.WaitExit(), 0);
}

// At the run prompt the child's output stays: stopped, the shell goes on after it; at fg the
// prompt goes where the shell has left the cursor, with nothing cleared.
TEST(Terminal, CtrlZAtTheRunPromptKeepsTheChildsOutput) {
  PtyRun run(80, 25, [](PtyRun& child) {
    RunAsJob(child, [](PtyRun& job) {
      auto terminal = OpenQuietly(job);
      ShowChildThenPrompt(job, terminal->display());
      job.Report("key " + Describe(terminal->keyboard().Read(std::nullopt)));
      terminal->Restore();
    });
  });
  ASSERT_TRUE(ChildEndsThenPrompt(run, "\x1b[5;1R"));
  std::size_t mark = run.output().size();
  run.Type("\x1a");
  ASSERT_TRUE(run.WaitForReport("stopped")) << run.reports();
  run.Settle(milliseconds(50));
  EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
  EXPECT_TRUE(run.output().substr(mark).ends_with("\x1b[?1036r\r\n")) << "a line after the prompt";
  mark = run.output().size();
  run.Go();
  ASSERT_TRUE(run.WaitForReport("continued"));
  // The shell's lines end on row 25 (stopped, then fg): the prompt goes on the cursor's row.
  ASSERT_TRUE(run.WaitForOutput("\x1b[6n", mark));
  run.Type("\x1b[25;1R");
  ASSERT_TRUE(run.WaitForOutput("Press any key", mark));
  run.Settle(milliseconds(50));
  const std::string back = run.output().substr(mark);
  EXPECT_EQ(back.find("\x1b[2J"), std::string::npos) << back;
  EXPECT_NE(back.find("\x1b[25H\x1b[0;37;40mPress any key"), std::string::npos) << back;
  // Drawn on the main screen, where the output is.
  EXPECT_GT(back.rfind("\x1b[?1049l"), back.rfind("\x1b[?1049h")) << back;
  EXPECT_LT(back.rfind("\x1b[?1049l"), back.find("Press any key")) << back;
  EXPECT_TRUE(Raw(run.Modes()));
  run.Type("x");
  ASSERT_TRUE(run.WaitForReport("job ended 0")) << run.reports();
  EXPECT_NE(run.reports().find("key 120/0\n"), std::string::npos) << run.reports();
  EXPECT_EQ(run.WaitExit(), 0);
  // Left from the main screen: a new line after the prompt for the shell.
  EXPECT_TRUE(run.output().ends_with("\x1b[?1036r\r\n"));
}

TEST(Terminal, ThePromptGoesAfterTheChildsOutputAndHelpLeavesItThere) {
  const PromptCase cases[] = {
      {25, "\x1b[5;1R", 25, false},    // short output: the run screen as the program has it
      {25, "\x1b[25;1R", 25, false},   // a full screen ending in a line end
      {25, "\x1b[25;12R", 25, true},   // a full screen ending in the middle of a line
      {30, "\x1b[30;1R", 30, false},   // scrolled in a taller terminal
      {30, "\x1b[27;12R", 28, false},  // the next line, with room below
      {40, "\x1b[33;1R", 33, false},   // the row after the output in a tall terminal
      {30, "", 30, true},              // no answer: a new line at the bottom covers nothing
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, report " +
                 (c.report.empty() ? "none" : c.report.substr(1)));
    PtyRun run(80, c.rows, RunChildAndPrompt);
    ASSERT_TRUE(run.WaitForReport("child"));
    ASSERT_TRUE(run.WaitForOutput("Running program"));
    run.Go();
    ASSERT_TRUE(run.WaitForOutput("\x1b[6n", forChildEnd(run)));
    const std::size_t asked = run.output().find("\x1b[6n", forChildEnd(run)) + 4;
    // A key typed before the answer is kept for the prompt.
    run.Type("k" + c.report);
    ASSERT_TRUE(run.WaitForReport("prompted"));
    ASSERT_TRUE(run.WaitForOutput("Press any key", asked));
    const std::string prompt = run.output().substr(asked);
    EXPECT_EQ(prompt.find("\x1b[2J"), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find("\x1b[?1049"), std::string::npos) << prompt;
    const std::string place = "\x1b[" + std::to_string(c.promptRow) + "H";
    EXPECT_NE(prompt.find(place + "\x1b[0;37;40mPress any key"), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find('\n') < prompt.find(place), c.newLine) << prompt;

    // Help goes on the program's own screen, painted in full; closed, the main screen with
    // the output and the prompt comes back as it stands, with nothing painted over it.
    std::size_t mark = run.output().size();
    run.Go();
    ASSERT_TRUE(run.WaitForReport("help"));
    ASSERT_TRUE(run.WaitForOutput("Help text", mark));
    std::string help = run.output().substr(mark);
    EXPECT_TRUE(help.starts_with("\x1b[" + std::to_string(c.promptRow) + ";1H\x1b[0m\x1b[?1049h"))
        << help;
    mark = run.output().size();
    run.Go();
    ASSERT_TRUE(run.WaitForReport("back"));
    run.Settle(milliseconds(50));
    EXPECT_EQ(run.output().substr(mark), "\x1b[?1049l\x1b[?25l");
    run.Type("x");
    ASSERT_TRUE(run.WaitForReport("done"));
    EXPECT_NE(run.reports().find("key 107/0\nkey 120/0\n"), std::string::npos) << run.reports();
    EXPECT_EQ(run.WaitExit(), 0);
    // Left from the main screen: a new line after the prompt for the shell.
    EXPECT_TRUE(run.output().ends_with("\x1b[?1036r\r\n"))
        << run.output().substr(run.output().size() - 40);
  }
}

TEST(Terminal, WithoutASecondScreenHelpCoversTheOutputForGood) {
  // The Linux console has one screen; so has GNU screen unless told otherwise.
  const std::pair<const char*, const char*> cases[] = {{"linux", nullptr},
                                                       {"screen", "1234.pts-0.host"}};
  for (const auto& c : cases) {
    // Named copies: clang 14 cannot capture structured bindings.
    const char* const term = c.first;
    const char* const sty = c.second;
    SCOPED_TRACE(term);
    PtyRun run(80, 25, [term, sty](PtyRun& child) {
      RunChildAndPromptOn(child, OpenQuietly(child, term, sty));
    });
    ASSERT_TRUE(ChildEndsThenPrompt(run, "\x1b[5;1R"));
    run.Go();
    ASSERT_TRUE(run.WaitForReport("help"));
    std::size_t mark = run.output().size();
    run.Go();
    ASSERT_TRUE(run.WaitForReport("back"));
    // Help covered the output for good: where it stood the run screen is painted again.
    ASSERT_TRUE(run.WaitForOutput("\x1b[3;5H", mark));
    run.Type("xy");
    ASSERT_TRUE(run.WaitForReport("done"));
    EXPECT_EQ(run.WaitExit(), 0);
    const std::size_t start = run.output().find("\x1b[?1049h") + 8;
    EXPECT_EQ(run.output().find("\x1b[?1049", start), run.output().rfind("\x1b[?1049l"))
        << "no switch between the screens but at the end";
  }
}

TEST(Terminal, AResizeAtThePromptKeepsTheOutput) {
  PtyRun run(80, 30, RunChildAndPrompt);
  ASSERT_TRUE(run.WaitForReport("child"));
  run.Go();
  ASSERT_TRUE(run.WaitForOutput("\x1b[6n", forChildEnd(run)));
  run.Type("\x1b[30;1R");
  ASSERT_TRUE(run.WaitForReport("prompted"));
  run.Go();
  ASSERT_TRUE(run.WaitForReport("help"));
  run.Go();
  ASSERT_TRUE(run.WaitForReport("back"));
  run.Settle(milliseconds(50));

  // Taller: the terminal kept the output and the cursor on the prompt's row, which is asked
  // and drawn there again; nothing is cleared.
  std::size_t mark = run.output().size();
  run.Resize(90, 36);
  ASSERT_TRUE(run.WaitForOutput("\x1b[6n", mark));
  run.Type("\x1b[30;1R");
  ASSERT_TRUE(run.WaitForOutput("Press any key", mark));
  std::string after = run.output().substr(mark);
  EXPECT_EQ(after.find("\x1b[2J"), std::string::npos) << after;
  EXPECT_EQ(after.find("\x1b[?1049"), std::string::npos) << after;
  EXPECT_NE(after.find("\x1b[30H\x1b[0;37;40mPress any key"), std::string::npos) << after;

  // Smaller than the screen, but room for the prompt's text: it stays over the output, on the
  // row the terminal has the cursor on, within the terminal's 20 columns.
  mark = run.output().size();
  run.Resize(20, 10);
  ASSERT_TRUE(run.WaitForOutput("\x1b[6n", mark));
  run.Type("\x1b[9;1R");
  ASSERT_TRUE(run.WaitForOutput("Press any key", mark)) << run.output().substr(mark);
  after = run.output().substr(mark);
  EXPECT_EQ(after.find("\x1b[?1049"), std::string::npos) << after;
  EXPECT_NE(after.find("\x1b[9H\x1b[0;37;40mPress any key      \x1b[?7l \x1b[?7h"),
            std::string::npos)
      << after;

  // Too small for the prompt's text: the request goes on the program's own screen; large
  // again, the main screen comes back and the prompt is drawn where the terminal now has the
  // cursor.
  mark = run.output().size();
  run.Resize(10, 5);
  ASSERT_TRUE(run.WaitForOutput("quits.", mark)) << run.output().substr(mark);
  after = run.output().substr(mark);
  EXPECT_LT(after.find("\x1b[?1049h"), after.find("\x1b[2J")) << after;
  mark = run.output().size();
  run.Resize(80, 26);
  ASSERT_TRUE(run.WaitForOutput("\x1b[6n", mark));
  run.Type("\x1b[26;1R");
  ASSERT_TRUE(run.WaitForOutput("Press any key", mark));
  after = run.output().substr(mark);
  EXPECT_TRUE(after.starts_with("\x1b[?1049l")) << after;
  EXPECT_EQ(after.find("\x1b[2J"), std::string::npos) << after;
  EXPECT_NE(after.find("\x1b[26H\x1b[0;37;40mPress any key"), std::string::npos) << after;
  run.Type("xy");
  ASSERT_TRUE(run.WaitForReport("done"));
  EXPECT_NE(run.reports().find("key 120/0\nkey 121/0\n"), std::string::npos) << run.reports();
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST(Terminal, ResizeWhileWaitingRepaintsAndKeysWhileTooSmallAreDropped) {
  PtyRun run(80, 25, [](PtyRun& child) {
    auto terminal = OpenQuietly(child);
    terminal->display().ShowText(Crowded());
    child.Report("shown");
    child.Report(Describe(terminal->keyboard().Read(std::nullopt)));
  });
  ASSERT_TRUE(run.WaitForReport("shown"));
  ASSERT_TRUE(run.WaitForOutput("Banner"));
  run.Resize(70, 20);
  // Said over two lines, with what to do.
  ASSERT_TRUE(run.WaitForOutput(
      "OLMA needs a window of at least 80 x 25 for this screen; this one is\x1b[2;1H70 x 20. "
      "Make the window larger or its font smaller, or press Alt+X to\x1b[3;1Hquit."))
      << run.output();
  std::size_t mark = run.output().size();
  run.Type("k");
  ASSERT_TRUE(run.WaitForOutput("\a", mark)) << "a key while too small beeps";
  run.Settle(milliseconds(100));
  EXPECT_EQ(run.reports(), "shown\n") << "a key was taken while the screen could not be seen";
  mark = run.output().size();
  run.Resize(90, 27);
  ASSERT_TRUE(run.WaitForOutput("Banner", mark));
  EXPECT_NE(run.output().find("\x1b[2;6H", mark), std::string::npos);
  // The key typed while too small is gone: the next one is the first the program gets.
  run.Type("m");
  ASSERT_TRUE(run.WaitForReport("109/0")) << run.reports();
  EXPECT_EQ(run.reports(), "shown\n109/0\n");
  EXPECT_EQ(run.WaitExit(), 0);
}

// A terminal one row or some columns short shows the screen with filler rows and columns left
// out: no request to grow, no message, nothing written below or right of the terminal, keys
// are the program's, and a click is placed on the screen's cell it was made on.
TEST(Terminal, ASmallerTerminalShowsTheScreenThroughAFit) {
  TextScreen desktop;
  desktop.ShowCursor(false);
  desktop.FillBlank(1, 1, 1, 80, 0x70);
  for (int r = 2; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) desktop.Put(r, c, Cell{0xB0, 0x71});
  desktop.FillBlank(25, 1, 25, 80, 0x70);
  desktop.SetColours(0, 7);
  desktop.MoveCursor(1, 3);
  desktop.Write("Some  Input  Work  Output");
  desktop.MoveCursor(1, 75);
  desktop.Write("Help");
  desktop.MoveCursor(25, 2);
  desktop.Write("Choose menu ...");
  for (const auto& [columns, rows] : {std::pair{80, 24}, {72, 23}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    const std::optional<ScreenFit> fit = FitScreen(desktop, columns, rows);
    ASSERT_TRUE(fit);
    PtyRun run(columns, rows, [&desktop](PtyRun& child) {
      auto terminal = OpenQuietly(child);
      terminal->keyboard().EnableMouse(true);
      terminal->display().ShowText(desktop);
      child.Report("shown");
      child.Report(Describe(terminal->keyboard().Read(std::nullopt)));
      child.Report(Describe(terminal->keyboard().Read(std::nullopt)));
      terminal->Restore();
    });
    ASSERT_TRUE(run.WaitForReport("shown"));
    ASSERT_TRUE(run.WaitForOutput("Choose menu ..."));
    run.Type("k");
    const std::string corner =
        "\x1b[<0;" + std::to_string(columns) + ";" + std::to_string(rows) + "M";
    run.Type(corner);
    EXPECT_EQ(run.WaitExit(), 0);
    const std::string out = run.output();
    EXPECT_EQ(out.find("OLMA needs"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[8;"), std::string::npos) << "no request to grow";
    for (int r = rows + 1; r <= 25; ++r)
      EXPECT_EQ(out.find("\x1b[" + std::to_string(r) + ";"), std::string::npos) << "row " << r;
    EXPECT_NE(out.find("Help"), std::string::npos);
    EXPECT_EQ(run.reports(), "shown\n107/0\nmouse 1/1 at " +
                                 std::to_string(fit->ScreenColumn(columns)) + "," +
                                 std::to_string(fit->ScreenRow(rows)) + "\n");
  }
}

TEST(Terminal, TooSmallAtStartItIsAskedToGrowAndGetsItsSizeBack) {
  // Honoured: the terminal takes the size asked for, and gets its own back at the end.
  {
    PtyRun run(80, 24, [](PtyRun& child) {
      auto terminal = OpenQuietly(child);
      child.Report("opened");
      terminal->display().ShowText(Crowded());
      child.Report("shown");
      child.WaitForGo();
      terminal->Restore();
      child.Report("done");
    });
    ASSERT_TRUE(run.WaitForOutput("\x1b[8;25;80t"));
    run.Resize(80, 25);
    ASSERT_TRUE(run.WaitForReport("shown"));
    ASSERT_TRUE(run.WaitForOutput("Banner"));
    EXPECT_EQ(run.output().find("OLMA needs"), std::string::npos) << "no request once grown";
    run.Go();
    ASSERT_TRUE(run.WaitForReport("done"));
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(run.output().ends_with("\x1b[1A\x1b[8;24;80t"))
        << run.output().substr(run.output().size() - 40);
  }
  // Not honoured (a narrow, short one is asked for its rows and 80 columns): the request to
  // enlarge stays, and the size the user then gives is kept at the end.
  {
    PtyRun run(60, 20, [](PtyRun& child) {
      auto terminal = OpenQuietly(child);
      terminal->display().ShowText(Crowded());
      child.Report("shown");
      child.Report(Describe(terminal->keyboard().Read(std::nullopt)));
      terminal->Restore();
    });
    ASSERT_TRUE(run.WaitForOutput("\x1b[8;25;80t"));
    ASSERT_TRUE(run.WaitForReport("shown"));
    ASSERT_TRUE(run.WaitForOutput("OLMA needs a window of at least 80 x 25 for"));
    run.Resize(100, 30);
    ASSERT_TRUE(run.WaitForOutput("Banner"));
    run.Type("m");
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_EQ(run.output().find("\x1b[8;20;60t"), std::string::npos);
  }
}

// A full screen of the program's, its status row written to the last column, where a terminal
// leaves the cursor waiting to wrap.
TextScreen FullScreen() {
  TextScreen s;
  s.ShowCursor(false);
  s.SetColours(15, 1);
  s.Clear();
  s.MoveCursor(1, 1);
  s.Write("Banner");
  s.MoveCursor(25, 71);
  s.Write("status end");
  return s;
}

// The program's screen, then optionally a child's output and the prompt after it (the cursor
// query answered as `glass` would), reported as "shown".
void ShowScreenAndRun(PtyRun& run, Terminal& terminal, bool child, int outputLines,
                      const TextScreen& base = FullScreen()) {
  Display& display = terminal.display();
  display.ShowText(base);
  if (child) {
    display.BeginChild();
    for (int i = 1; i <= outputLines; ++i) {
      const std::string line = "output line " + std::to_string(i) + "\n";
      if (write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(5);
    }
    display.EndChild();
    TextScreen prompt = base;
    prompt.MoveCursor(25, 1);
    prompt.Write(std::string(kScreenColumns, ' '));
    prompt.MoveCursor(25, 1);
    prompt.Write("Press any key to continue !");
    display.ShowText(prompt);
  }
  run.Report("shown");
}

// Feeds the glass what the terminal got since `fed`, and answers a cursor query there from it.
void AnswerCursorQuery(PtyRun& run, Glass& glass, std::size_t& fed) {
  ASSERT_TRUE(run.WaitForOutput("\x1b[6n", forChildEnd(run)));
  const std::size_t end = run.output().find("\x1b[6n", forChildEnd(run)) + 4;
  glass.Feed(run.output().substr(fed, end - fed));
  fed = end;
  run.Type("\x1b[" + std::to_string(glass.cursorRow() + 1) + ";1R");
}

// Without a second screen the program's screen is the shell's: every way out leaves it cleared
// with the prompt at the top-left, never the program's screen or a prompt split at its last
// column. GNU screen may have altscreen on, which cannot be seen from inside: the same bytes
// then bring the earlier content back with the prompt under it, as a terminal with two screens.
TEST(Terminal, WithOneScreenEveryEndLeavesItClearedWithThePromptAtTheTop) {
  struct Case {
    const char* name;
    const char* term;
    const char* sty;
    bool twoScreens;  // the glass keeps the main screen behind the alternate one
    bool child;
    int signal;  // sent while the program waits for a key; 0: the key ends it
    bool crash;
    bool inChild = false;  // the crash comes while the child writes, whose output then stays
  };
  const char* sty = "1234.pts-0.host";
  const Case cases[] = {
      {"Linux console", "linux", nullptr, false, false, 0, false},
      {"Linux console after a run", "linux", nullptr, false, true, 0, false},
      {"screen, altscreen off", "screen", sty, false, false, 0, false},
      {"screen, altscreen off, after a run", "screen", sty, false, true, 0, false},
      {"screen, altscreen off, SIGTERM after a run", "screen", sty, false, true, SIGTERM, false},
      {"screen, altscreen off, crash", "screen", sty, false, false, 0, true},
      {"screen, altscreen off, crash while a child runs", "screen", sty, false, true, 0, true,
       true},
      {"screen, altscreen on, after a run", "screen", sty, true, true, 0, false},
      {"xterm", "xterm", nullptr, true, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run(80, 25, [c](PtyRun& child) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      auto terminal = OpenQuietly(child, c.term, c.sty);
      if (c.inChild) {
        terminal->display().ShowText(FullScreen());
        terminal->display().BeginChild();
        if (write(STDOUT_FILENO, "output line 1\n", 14) < 0) _exit(5);
        child.Report("shown");
        child.WaitForGo();
        abort();
      }
      ShowScreenAndRun(child, *terminal, c.child, 3);
      if (c.crash) {
        child.WaitForGo();
        abort();
      }
      try {
        terminal->keyboard().Read(std::nullopt);
      } catch (const TerminalEnded& ended) {
        terminal->Restore();
        signal(ended.signal, SIG_DFL);
        raise(ended.signal);
      }
      terminal->Restore();
    });
    Glass glass(80, 25, c.twoScreens);
    glass.Feed("earlier\r\n");
    std::size_t fed = 0;
    if (c.child && !c.inChild) AnswerCursorQuery(run, glass, fed);
    ASSERT_TRUE(run.WaitForReport("shown")) << run.reports();
    ASSERT_TRUE(run.WaitForOutput("Banner"));
    if (c.signal) kill(run.pid(), c.signal);
    if (c.crash) run.Go();
    if (!c.signal && !c.crash) run.Type("x");
    run.WaitExit();
    glass.Feed(run.output().substr(fed));
    glass.Feed("glass$ ");
    if (c.inChild) {
      const int row = glass.cursorRow();
      EXPECT_EQ(glass.Row(row), "glass$") << glass.Dump();
      EXPECT_TRUE(row >= 2 && glass.Row(row - 2) == "output line 1") << glass.Dump();
    } else if (c.twoScreens) {
      EXPECT_EQ(glass.Row(0), "earlier") << glass.Dump();
      EXPECT_EQ(glass.cursorRow(), 1) << glass.Dump();
      EXPECT_EQ(glass.Row(1), "glass$") << glass.Dump();
    } else {
      EXPECT_EQ(glass.cursorRow(), 0) << glass.Dump();
      EXPECT_EQ(glass.Row(0), "glass$") << glass.Dump();
      for (int row = 1; row < glass.rows(); ++row) EXPECT_EQ(glass.Row(row), "") << glass.Dump();
    }
  }
}

// A terminal grown at the start gets its old size back at the end. Where it cuts the rows that
// go from the bottom and moves the cursor up onto what is left (mlterm), the shell's prompt
// must still start a line of its own under the output's last line, not overwrite that line.
TEST(Terminal, AfterTheShrinkBackThePromptIsOnALineOfItsOwn) {
  struct Case {
    const char* name;
    Glass::Shrink shrink;
    bool child;
    bool back;  // from the run's prompt back to the program's screen before the end
  };
  const Case cases[] = {
      {"rows cut at the bottom, ended at the run's prompt", Glass::Shrink::kCutBottom, true, false},
      {"rows cut at the bottom, ended on the program's screen", Glass::Shrink::kCutBottom, true,
       true},
      {"rows cut at the bottom, no run", Glass::Shrink::kCutBottom, false, true},
      {"cursor row kept, ended on the program's screen", Glass::Shrink::kKeepCursorRow, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run(40, 12, [c](PtyRun& child) {
      auto terminal = OpenQuietly(child);
      child.Report("opened");
      // A screen whose text cannot fit 40 x 12, so that the terminal is asked to grow.
      ShowScreenAndRun(child, *terminal, c.child, 30, Crowded());
      terminal->keyboard().Read(std::nullopt);
      if (c.back) terminal->display().ShowText(Sample());
      terminal->Restore();
    });
    Glass glass(40, 12, true, c.shrink);
    glass.Feed("earlier\r\n");
    ASSERT_TRUE(run.WaitForOutput("\x1b[8;25;80t"));
    run.Resize(80, 25);
    ASSERT_TRUE(run.WaitForReport("opened"));
    std::size_t fed = 0;
    if (c.child) AnswerCursorQuery(run, glass, fed);
    ASSERT_TRUE(run.WaitForReport("shown")) << run.reports();
    run.Type("k");
    EXPECT_EQ(run.WaitExit(), 0);
    ASSERT_TRUE(run.output().ends_with("\x1b[8;12;40t"));
    glass.Feed(run.output().substr(fed));
    glass.Feed("glass$ ");
    ASSERT_EQ(glass.rows(), 12);
    const int row = glass.cursorRow();
    EXPECT_EQ(glass.Row(row), "glass$") << glass.Dump();
    if (c.child) {
      ASSERT_GT(row, 0) << glass.Dump();
      EXPECT_EQ(glass.Row(row - 1), "Press any key to continue !") << glass.Dump();
    } else {
      EXPECT_EQ(glass.Row(0), "earlier") << glass.Dump();
      EXPECT_EQ(row, 1) << glass.Dump();
    }
  }
}

TEST(Terminal, AltXAndCtrlCEndTheProgramWhileTheTerminalIsTooSmall) {
  for (const std::string key : {"\x1bx", "\x03"}) {
    SCOPED_TRACE(key == "\x03" ? "Ctrl+C" : "Alt+X");
    PtyRun run(80, 24, [](PtyRun& child) {
      auto terminal = OpenQuietly(child);
      terminal->display().ShowText(Crowded());
      child.Report("shown");
      try {
        // A poll, as the drawing does: the key must end the program there as anywhere.
        for (;;) terminal->keyboard().Read(milliseconds(0));
      } catch (const TerminalEnded& ended) {
        child.Report("ended " + std::to_string(ended.signal));
      }
    });
    ASSERT_TRUE(run.WaitForReport("shown"));
    ASSERT_TRUE(run.WaitForOutput("this one is 80 x 24.\x1b[2;1HMake the window larger"))
        << run.output();
    run.Type("q");
    run.Type(key);
    ASSERT_TRUE(run.WaitForReport("ended 0")) << run.reports();
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
  }
}

TEST(Terminal, GraphicsAreShownAndTheTextScreenComesBackInFull) {
  PtyRun run(80, 25, [](PtyRun& child) {
    setenv("OLMA_DISPLAY_MODES", "2 12", 1);
    auto terminal = OpenQuietly(child);
    Display& display = terminal->display();
    child.Report(std::string("modes ") + (display.CanShowMode(12) ? "12" : "") +
                 (display.CanShowMode(2) ? " 2" : "") + (display.CanShowMode(9) ? " 9" : ""));
    display.ShowText(Sample());
    child.Report("text");
    GraphicsScreen graphics;
    graphics.SetMode(12);
    graphics.FillRectangle(0, 0, 639, 479, 14);
    display.ShowGraphics(graphics);
    child.Report("graphics");
    display.LeaveGraphics();
    display.ShowText(Sample());
    child.Report("text again");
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
  PtyRun run(80, 25, [](PtyRun& child) {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("OLMA_GRAPHICS");
    unsetenv("TMUX");
    unsetenv("STY");
    std::string error;
    auto terminal = Terminal::Open(error);
    if (!terminal) _exit(2);
    child.Report(Describe(terminal->keyboard().Read(std::nullopt)));
  });
  ASSERT_TRUE(run.WaitForOutput("\x1b[c"));
  run.Type("a\x1b[?62;4c");
  ASSERT_TRUE(run.WaitForReport("97/0")) << run.reports();
  EXPECT_EQ(run.WaitExit(), 0);
}

// The mouse modes the terminal switches, as ModesAfter names them.
const char* const kMouseModes[] = {"?1000", "?1002", "?1003", "?1006"};

// Whether the bytes, from the start of the run, leave the terminal reporting the mouse.
::testing::AssertionResult MouseReporting(const std::string& bytes, bool on) {
  std::map<std::string, bool> modes = ModesAfter(bytes);
  for (const char* mode : kMouseModes) {
    if (modes[mode] != on) return ::testing::AssertionFailure() << mode << " is " << !on;
  }
  return ::testing::AssertionSuccess();
}

// Off until the program enables it, so that the terminal's own selection works meanwhile; then
// clicks arrive in the screen's cells, the centring offset taken off, and clicks beside the
// screen are nothing.
TEST(TerminalMouse, ReportingIsOnOnlyOnceEnabledAndClicksArriveInTheScreensCells) {
  PtyRun run(100, 31, [](PtyRun& child) {
    auto terminal = OpenQuietly(child);
    terminal->display().ShowText(Sample());
    child.Report("shown");
    child.WaitForGo();
    terminal->keyboard().EnableMouse(true);
    child.Report("enabled");
    for (;;) {
      const std::optional<Key> key = terminal->keyboard().Read(std::nullopt);
      child.Report(Describe(key));
      if (key == Key::Char('q')) break;
    }
    terminal->Restore();
    child.Report("done");
  });
  ASSERT_TRUE(run.WaitForReport("shown")) << run.reports();
  ASSERT_TRUE(run.WaitForOutput("Banner"));
  EXPECT_TRUE(MouseReporting(run.output(), false));
  const std::size_t before = run.output().size();
  run.Go();
  ASSERT_TRUE(run.WaitForReport("enabled"));
  ASSERT_TRUE(run.WaitForOutput("\x1b[?1006h", before));
  EXPECT_TRUE(MouseReporting(run.output(), true));
  // The screen stands at rows 4 to 28, columns 11 to 90: a press on its top-left cell, one
  // left of it, a release at its bottom-right (in the older encoding), a wheel, a key.
  run.Type("\x1b[<0;11;4M");
  run.Type("\x1b[<0;10;4M");
  run.Type(std::string("\x1b[M#") + static_cast<char>(32 + 90) + static_cast<char>(32 + 28));
  run.Type("\x1b[<65;50;16M");
  run.Type("q");
  ASSERT_TRUE(run.WaitForReport("done")) << run.reports();
  EXPECT_EQ(run.reports(),
            "shown\nenabled\nmouse 1/1 at 1,1\nmouse 2/0 at 80,25\nmouse 5/0 at 40,13\n113/0\n"
            "done\n");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_TRUE(MouseReporting(run.output(), false));
}

TEST(TerminalMouse, OlmaMouseOffKeepsReportingOff) {
  for (const char* value : {"off", "OFF", "no", "0"}) {
    SCOPED_TRACE(value);
    PtyRun run(80, 25, [value](PtyRun& child) {
      setenv("OLMA_MOUSE", value, 1);
      auto terminal = OpenQuietly(child);
      terminal->display().ShowText(Sample());
      terminal->keyboard().EnableMouse(true);
      terminal->display().BeginChild();
      terminal->display().EndChild();
      child.Report("done");
      child.WaitForGo();
    });
    ASSERT_TRUE(run.WaitForReport("done")) << run.reports();
    run.Go();
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_EQ(run.output().find("\x1b[?1000h"), std::string::npos);
    EXPECT_EQ(run.output().find("\x1b[?1006h"), std::string::npos);
  }
}

// A child gets the terminal without mouse reports, the program gets them back after it; a
// stop by job control gives the shell the terminal without them too.
// The last change of the Alt key's setting in `out`: 'h' set, 'r' the saved one restored.
char LastAltSetting(const std::string& out) {
  const std::size_t at = out.rfind("\x1b[?1036");
  return at == std::string::npos || at + 7 >= out.size() ? '\0' : out[at + 7];
}

std::size_t Occurrences(const std::string& out, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
  return n;
}

TEST(TerminalMouse, ReportingIsOffForAChildAndOnAgainAfter) {
  PtyRun run(80, 25, [](PtyRun& child) {
    auto terminal = OpenQuietly(child);
    Display& display = terminal->display();
    display.ShowText(Sample());
    terminal->keyboard().EnableMouse(true);
    child.Report("enabled");
    child.WaitForGo();
    display.BeginChild();
    child.Report("child");
    child.WaitForGo();
    display.EndChild();
    TextScreen next = Sample();
    next.MoveCursor(1, 1);
    next.Write("Second");
    display.ShowText(next);
    child.Report("back");
    // A click on the program's own screen after the child is delivered again.
    child.Report(Describe(terminal->keyboard().Read(std::nullopt)));
    terminal->Restore();
  });
  ASSERT_TRUE(run.WaitForReport("enabled")) << run.reports();
  ASSERT_TRUE(run.WaitForOutput("\x1b[?1006h"));
  const std::size_t enabled = run.output().size();
  run.Go();
  ASSERT_TRUE(run.WaitForReport("child"));
  ASSERT_TRUE(run.WaitForOutput("\x1b[?7h\x1b[?25h", enabled));
  EXPECT_TRUE(MouseReporting(run.output(), false));
  // The Alt key's setting (metaSendsEscape) is the user's again while the child runs.
  EXPECT_EQ(LastAltSetting(run.output()), 'r');
  EXPECT_FALSE(Raw(run.Modes()));
  const std::size_t child = run.output().size();
  run.Go();
  ASSERT_TRUE(run.WaitForReport("back"));
  ASSERT_TRUE(run.WaitForOutput("Second", child));
  EXPECT_TRUE(MouseReporting(run.output(), true));
  EXPECT_EQ(LastAltSetting(run.output()), 'h');
  run.Type("\x1b[<2;3;4M");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_NE(run.reports().find("back\nmouse 1/3 at 3,4\n"), std::string::npos) << run.reports();
  EXPECT_TRUE(MouseReporting(run.output(), false));
  EXPECT_EQ(LastAltSetting(run.output()), 'r');
  // Saved once, at the start: a save after the child would keep the child's setting instead.
  EXPECT_EQ(Occurrences(run.output(), "\x1b[?1036s"), 1u);
}

// Every way the program can end gives the user's shell a terminal without mouse reports:
// the normal end, a signal that ends it (handled in the key wait), and a crash.
TEST(TerminalMouse, ReportingIsOffAfterEveryWayOfEnding) {
  struct Case {
    const char* name;
    int signal;  // sent from outside while the program waits for a key; 0: none
    bool crash;  // the program aborts instead (a crash the sanitizers leave to the program)
  };
  const Case cases[] = {
      {"normal end", 0, false},
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"crash", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run(80, 25, [c](PtyRun& child) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      auto terminal = OpenQuietly(child);
      terminal->display().ShowText(Sample());
      terminal->keyboard().EnableMouse(true);
      child.Report("enabled");
      if (c.crash) {
        child.WaitForGo();
        abort();
      }
      try {
        if (c.signal) terminal->keyboard().Read(std::nullopt);
      } catch (const TerminalEnded& ended) {
        // As main does: the terminal back, then the end by the same signal.
        terminal->Restore();
        signal(ended.signal, SIG_DFL);
        raise(ended.signal);
      }
      terminal->Restore();
    });
    ASSERT_TRUE(run.WaitForReport("enabled")) << run.reports();
    ASSERT_TRUE(run.WaitForOutput("\x1b[?1006h"));
    if (c.crash) run.Go();
    if (c.signal) kill(run.pid(), c.signal);
    run.WaitExit();
    if (c.signal || c.crash) {
      ASSERT_TRUE(WIFSIGNALED(run.status()));
      EXPECT_EQ(WTERMSIG(run.status()), c.crash ? SIGABRT : c.signal);
    }
    EXPECT_TRUE(MouseReporting(run.output(), false));
    EXPECT_FALSE(ModesAfter(run.output())["?1049"]);
    EXPECT_TRUE(SameModes(run.Modes(), run.initial()));
  }
}

// Stopped by Ctrl+Z the program gives the shell a terminal without mouse reports; at fg they
// are on again.
TEST(TerminalMouse, ReportingIsOffWhileStoppedAndOnAgainAtFg) {
  PtyRun run(80, 25, [](PtyRun& child) {
    RunAsJob(child, [](PtyRun& job) {
      auto terminal = OpenQuietly(job);
      terminal->display().ShowText(Sample());
      terminal->keyboard().EnableMouse(true);
      job.Report("enabled");
      job.Report(Describe(terminal->keyboard().Read(std::nullopt)));
      terminal->Restore();
    });
  });
  ASSERT_TRUE(run.WaitForReport("enabled")) << run.reports();
  ASSERT_TRUE(run.WaitForOutput("\x1b[?1006h"));
  run.Type("\x1a");
  ASSERT_TRUE(run.WaitForReport("stopped")) << run.reports();
  run.Settle(milliseconds(50));
  EXPECT_TRUE(MouseReporting(run.output(), false));
  const std::size_t stopped = run.output().size();
  run.Go();
  ASSERT_TRUE(run.WaitForReport("continued"));
  ASSERT_TRUE(run.WaitForOutput("Banner", stopped));
  EXPECT_TRUE(MouseReporting(run.output(), true));
  run.Type("\x1b[<0;2;3M");
  ASSERT_TRUE(run.WaitForReport("job ended 0")) << run.reports();
  EXPECT_NE(run.reports().find("enabled\nstopped\ncontinued\nmouse 1/1 at 2,3\n"),
            std::string::npos)
      << run.reports();
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_TRUE(MouseReporting(run.output(), false));
}

// While the terminal is too small nothing of the screen is there to click: clicks and motion
// are dropped without the beep a dropped key gets, and Alt+X still ends the program.
TEST(TerminalMouse, ClicksWhileTheTerminalIsTooSmallAreDroppedQuietly) {
  PtyRun run(60, 20, [](PtyRun& child) {
    auto terminal = OpenQuietly(child);
    terminal->display().ShowText(Crowded());
    terminal->keyboard().EnableMouse(true);
    child.Report("enabled");
    try {
      for (;;) child.Report(Describe(terminal->keyboard().Read(std::nullopt)));
    } catch (const TerminalEnded& ended) {
      child.Report("ended " + std::to_string(ended.signal));
    }
    terminal->Restore();
  });
  ASSERT_TRUE(run.WaitForReport("enabled")) << run.reports();
  ASSERT_TRUE(run.WaitForOutput("OLMA needs"));
  const std::size_t shown = run.output().size();
  run.Type("\x1b[<0;5;5M\x1b[<0;5;5m\x1b[<35;6;5M");
  run.Settle(milliseconds(100));
  run.Type("\x1bx");
  ASSERT_TRUE(run.WaitForReport("ended 0")) << run.reports();
  EXPECT_EQ(run.reports(), "enabled\nended 0\n");
  EXPECT_EQ(run.output().find('\a', shown), std::string::npos);
  EXPECT_EQ(run.WaitExit(), 0);
}

// At the run prompt the screen is drawn over the child's output on the main screen, its
// row 25 where the output ends; on the program's own screen it is centred. A click is placed
// by the screen as it is shown.
TEST(TerminalMouse, ClicksAtTheRunPromptArePlacedOverTheChildsOutput) {
  PtyRun run(80, 40, [](PtyRun& child) {
    auto terminal = OpenQuietly(child);
    terminal->keyboard().EnableMouse(true);
    TextScreen screen = ShowChildThenPrompt(child, terminal->display());
    child.Report(Describe(terminal->keyboard().Read(std::nullopt)));
    TextScreen help = screen;
    help.MoveCursor(4, 7);
    help.Write("Help text");
    terminal->display().ShowText(help);
    child.Report("help");
    child.Report(Describe(terminal->keyboard().Read(std::nullopt)));
    terminal->Restore();
  });
  ASSERT_TRUE(run.WaitForReport("child")) << run.reports();
  run.Go();
  ASSERT_TRUE(run.WaitForOutput("\x1b[6n", forChildEnd(run)));
  run.Type("\x1b[33;1R");  // the output ends on row 33: the prompt goes there
  ASSERT_TRUE(run.WaitForReport("prompted"));
  EXPECT_TRUE(MouseReporting(run.output(), true));
  run.Type("\x1b[<0;5;33M");
  ASSERT_TRUE(run.WaitForReport("help"));
  run.Type("\x1b[<0;1;8M");  // the centred screen's top-left cell
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_NE(run.reports().find("prompted\nmouse 1/1 at 5,25\nhelp\nmouse 1/1 at 1,1\n"),
            std::string::npos)
      << run.reports();
}

// A program that shows its screen before every wait, as the console does, sends nothing for
// the stream of motion events a moving mouse makes while nothing on the screen changes.
TEST(TerminalMouse, MotionCostsNoOutputWhileTheScreenStaysTheSame) {
  constexpr int kMoves = 60;
  PtyRun run(100, 30, [](PtyRun& child) {
    auto terminal = OpenQuietly(child);
    terminal->keyboard().EnableMouse(true);
    const TextScreen screen = Sample();
    terminal->display().ShowText(screen);
    child.Report("shown");
    int moves = 0;
    for (;;) {
      terminal->display().ShowText(screen);
      const std::optional<Key> key = terminal->keyboard().Read(std::nullopt);
      if (key && key->mouse.action == MouseAction::kMotion) ++moves;
      if (key == Key::Char('q')) break;
    }
    child.Report("moves " + std::to_string(moves));
    child.WaitForGo();
    terminal->Restore();
  });
  ASSERT_TRUE(run.WaitForReport("shown")) << run.reports();
  ASSERT_TRUE(run.WaitForOutput("Banner"));
  run.Settle(milliseconds(50));
  const std::size_t shown = run.output().size();
  for (int i = 0; i < kMoves; ++i)
    run.Type("\x1b[<35;" + std::to_string(11 + i) + ";" + std::to_string(3 + i % 25) + "M");
  run.Type("q");
  ASSERT_TRUE(run.WaitForReport("moves " + std::to_string(kMoves))) << run.reports();
  EXPECT_EQ(run.output().substr(shown), "");
  run.Go();
  EXPECT_EQ(run.WaitExit(), 0);
}

}  // namespace
}  // namespace olma
