#include "terminal/terminal_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace olma {

namespace {

// Which screen the terminal shows, for the bytes that leave it.
enum ScreenState : int {
  kOnAlternate,            // the program's own screen
  kOnAlternateOverOutput,  // the program's screen, with a child's output on the main screen
  kOnMainWithOutput,       // the main screen, showing a child's output and the prompt after it
};

// What the signal handlers need, kept where an async signal can read it.
volatile sig_atomic_t gTtyFd = -1;
volatile sig_atomic_t gPipeWrite = -1;
volatile sig_atomic_t gEntered = 0;
volatile sig_atomic_t gChildRunning = 0;
volatile sig_atomic_t gScreen = kOnAlternate;
termios gOriginal{};
// The window-size request that gives the terminal its old size back at the end, if any, with
// what makes room for the shell's prompt before it.
char gEndBytes[160];
volatile sig_atomic_t gEndBytesSize = 0;

// Joins byte sequences at compile time, so the signal handlers can write them as they stand.
template <std::size_t A, std::size_t B>
constexpr std::array<char, A + B - 1> Join(const char* a, const char (&b)[B]) {
  std::array<char, A + B - 1> out{};
  for (std::size_t i = 0; i + 1 < A; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) out[A - 1 + i] = b[i];
  return out;
}
template <std::size_t A, std::size_t B>
constexpr std::array<char, A + B - 1> Join(const char (&a)[A], const char (&b)[B]) {
  return Join<A, B>(static_cast<const char*>(a), b);
}
template <std::size_t A, std::size_t B>
constexpr std::array<char, A + B - 1> Join(const std::array<char, A>& a, const char (&b)[B]) {
  return Join<A, B>(a.data(), b);
}
template <std::size_t N>
constexpr std::string_view Bytes(const std::array<char, N>& a) {
  return std::string_view(a.data(), N - 1);
}

// Off what a child may leave on, so that neither our screen nor the user's shell gets mouse
// reports (X10, normal, highlight, button, any motion; UTF-8, SGR, urxvt and pixel encodings),
// focus events, bracketed paste, application cursor keys or keypad, insert mode or
// line-drawing characters in G0 or G1 shifted in.
constexpr char kChildModesOff[] =
    "\x1b[?9l\x1b[?1000l\x1b[?1001l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"
    "\x1b[?1016l\x1b[?1004l\x1b[?2004l\x1b[?1l\x1b>\x1b[4l\x1b(B\x0f";
// A scrolling region a child may leave, reset under a saved cursor since the reset moves it.
// Sent only where a child has had the terminal: restoring the cursor forgets that the next
// character wraps, so the shell would start in the last column of a screen written to its end.
constexpr char kRegionOff[] = "\0337\033[r\0338";  // ESC 7, CSI r, ESC 8

// Attributes reset, the program's screen cleared with the cursor home, auto-wrap on, cursor
// visible, Alt setting back, main screen. A terminal with one screen (the Linux console, GNU
// screen without altscreen) ignores the switch, cursor and all: the shell then starts at the
// top-left of a cleared screen instead of over the program's screen, wherever its last cell
// left the cursor. Where the switch works, the cleared screen is the one that goes away.
constexpr auto kLeaveBytes =
    Join(kChildModesOff, "\x1b[0m\x1b[2J\x1b[H\x1b[?7h\x1b[?25h\x1b[?1036r\x1b[?1049l");
// The same where the main screen holds a child's output with the cursor on its last row: the
// shell goes on in a new line after it (the attributes the switch brings back are reset).
constexpr auto kLeaveToOutputBytes =
    Join(kChildModesOff, "\x1b[0m\x1b[2J\x1b[H\x1b[?7h\x1b[?25h\x1b[?1036r\x1b[?1049l\x1b[0m\r\n");
constexpr auto kLeaveOnMainBytes = Join(kChildModesOff, "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1036r\r\n");
// Ended while a child writes on the program's screen (a terminal with one screen): its output
// stays, with the shell in a new line after it.
constexpr auto kLeaveOverChildBytes =
    Join(kChildModesOff, "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1036r\x1b[?1049l\r\n");
// Alternate screen, the Alt setting saved and set to send ESC, cursor hidden.
constexpr char kEnterBytes[] = "\x1b[?1049h\x1b[?1036s\x1b[?1036h\x1b[?25l";
// Back from a child, on the screen it leaves, so that its output stays readable: the program's
// attributes, auto-wrap, Alt setting and hidden cursor again.
constexpr auto kReturnBytes =
    Join(Join(kRegionOff, kChildModesOff), "\x1b[0m\x1b[?7h\x1b[?1036h\x1b[?25l");
// The colours stay those the program set: the child writes on its screen in them. The Alt
// setting goes back to the user's (the saved one stays saved for the return and the end).
constexpr char kChildBytes[] = "\x1b[?7h\x1b[?25h\x1b[?1036r";
// Attributes reset first, so that the cursor the switch saves carries none of ours.
constexpr char kToAlternateBytes[] = "\x1b[0m\x1b[?1049h";
constexpr char kToMainBytes[] = "\x1b[?1049l";
// Presses, releases and the wheel (1000), motion with a button held (1002) and without (1003),
// which hovering over a menu needs, for terminals that know it; coordinates in the SGR
// encoding (1006), which has no limit and tells which button was released.
constexpr char kMouseOnBytes[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOffBytes[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

const char* LeaveBytesFor(int state, bool childRunning, std::size_t& size) {
  if (childRunning && state == kOnAlternate) {
    size = kLeaveOverChildBytes.size() - 1;
    return kLeaveOverChildBytes.data();
  }
  switch (state) {
    case kOnAlternateOverOutput:
      size = kLeaveToOutputBytes.size() - 1;
      return kLeaveToOutputBytes.data();
    case kOnMainWithOutput:
      size = kLeaveOnMainBytes.size() - 1;
      return kLeaveOnMainBytes.data();
    default:
      size = kLeaveBytes.size() - 1;
      return kLeaveBytes.data();
  }
}

constexpr int kForwarded[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
// Crashes, and the other signals whose default action ends the process.
constexpr int kFatal[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGSYS, SIGTRAP,
                          SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

struct sigaction gOldActions[NSIG];

void WriteAllRaw(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Tells the main loop through the pipe. A continue while a child runs (the job was stopped
// with it) needs nothing of ours: the return from the child sets the terminal up anyway.
void OnSignal(int sig) {
  if (sig == SIGCONT && gChildRunning) return;
  const int saved = errno;
  const int fd = gPipeWrite;
  if (fd >= 0) {
    unsigned char byte = static_cast<unsigned char>(sig);
    if (write(fd, &byte, 1) < 0) {
      // The pipe is full: signals already waiting there will wake the loop anyway.
    }
  }
  errno = saved;
}

// SIGINT and SIGQUIT belong to a running child. Sent by the terminal itself they are Ctrl+C
// and Ctrl+\, which are keys while the program has the terminal: in raw mode the terminal
// makes them signals only while a switch of its modes is under way.
void OnInterrupt(int sig, siginfo_t* info, void*) {
  const bool typed = info && info->si_code == SI_KERNEL;
  if (!gChildRunning && !typed) OnSignal(sig);
}

// A crash: give the terminal back with async-signal-safe calls only, then die of the signal.
void OnFatal(int sig) {
  const int fd = gTtyFd;
  if (gEntered && fd >= 0) {
    if (gChildRunning) WriteAllRaw(fd, kRegionOff, sizeof kRegionOff - 1);
    std::size_t size = 0;
    const char* bytes = LeaveBytesFor(gScreen, gChildRunning, size);
    WriteAllRaw(fd, bytes, size);
    WriteAllRaw(fd, gEndBytes, static_cast<std::size_t>(gEndBytesSize));
    tcsetattr(fd, TCSANOW, &gOriginal);
  }
  // SA_RESETHAND has put the default action back; the signal ends the process on return.
  raise(sig);
}

void SetDefault(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void SetForwarding(int sig, struct sigaction* old = nullptr) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (sig == SIGINT || sig == SIGQUIT) {
    action.sa_sigaction = OnInterrupt;
    action.sa_flags = SA_RESTART | SA_SIGINFO;
  } else {
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
  }
  sigaction(sig, &action, old);
}

}  // namespace

bool TerminalGuard::Open(std::string& error) {
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    error = std::string("there is no terminal to run in (/dev/tty: ") + std::strerror(errno) + ")";
    return false;
  }
  if (tcgetattr(fd_, &original_) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  pipeRead_ = fds[0];
  pipeWrite_ = fds[1];
  raw_ = original_;
  raw_.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_oflag &= ~OPOST;
  raw_.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cflag &= ~(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  gOriginal = original_;
  gTtyFd = fd_;
  gPipeWrite = pipeWrite_;
  InstallHandlers();
  return true;
}

void TerminalGuard::InstallHandlers() {
  for (int sig : kForwarded) SetForwarding(sig, &gOldActions[sig]);
  for (int sig : kFatal) {
    // A signal someone chose to ignore or handle stays theirs.
    sigaction(sig, nullptr, &gOldActions[sig]);
    if (gOldActions[sig].sa_handler != SIG_DFL || (gOldActions[sig].sa_flags & SA_SIGINFO))
      continue;
    struct sigaction action {};
    action.sa_handler = OnFatal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
  handlersInstalled_ = true;
}

void TerminalGuard::RemoveHandlers() {
  if (!handlersInstalled_) return;
  for (int sig : kForwarded) sigaction(sig, &gOldActions[sig], nullptr);
  for (int sig : kFatal) sigaction(sig, &gOldActions[sig], nullptr);
  handlersInstalled_ = false;
}

void TerminalGuard::Enter() {
  if (entered_ || fd_ < 0) return;
  tcsetattr(fd_, TCSADRAIN, &raw_);
  Write(kEnterBytes);
  if (mouse_) Write(kMouseOnBytes);
  entered_ = true;
  onMain_ = outputOnMain_ = false;
  gScreen = kOnAlternate;
  gEntered = 1;
}

void TerminalGuard::Leave() {
  if (!entered_) return;
  if (gChildRunning) Write(kRegionOff);
  std::size_t size = 0;
  const char* bytes = LeaveBytesFor(gScreen, gChildRunning, size);
  Write(std::string_view(bytes, size));
  // Unread input (late answers to queries, keys typed at the end) must not reach the shell,
  // nor become a signal once the terminal's own modes are back. The mode change alone empties
  // only the line discipline: bytes still waiting behind it would pass through the restored
  // modes, where a Ctrl+C among them ends us. So everything typed so far goes first.
  tcdrain(fd_);
  tcflush(fd_, TCIFLUSH);
  tcsetattr(fd_, TCSAFLUSH, &original_);
  entered_ = false;
  onMain_ = outputOnMain_ = false;
  gScreen = kOnAlternate;
  gEntered = 0;
}

void TerminalGuard::BeginChild() {
  if (fd_ < 0) return;
  if (mouse_ && entered_) Write(kMouseOffBytes);
  Write(kChildBytes);
  // Marked before the terminal's own modes make Ctrl+C and Ctrl+\ signals: from then on they
  // are the child's. The child stops with us on Ctrl+Z; our own stop handling would leave it
  // stopped alone.
  gChildRunning = 1;
  childRunning_ = true;
  SetDefault(SIGTSTP);
  tcsetattr(fd_, TCSADRAIN, &original_);
}

void TerminalGuard::EndChild() {
  if (fd_ < 0) return;
  // Raw mode first, the mark cleared after (a Ctrl+C the terminal is still turning into a
  // signal meanwhile is known by its origin, see OnInterrupt).
  tcsetattr(fd_, TCSADRAIN, &raw_);
  gChildRunning = 0;
  childRunning_ = false;
  SetForwarding(SIGTSTP);
  Write(Bytes(kReturnBytes));
  if (mouse_ && entered_) Write(kMouseOnBytes);
}

void TerminalGuard::ToMainScreen() {
  if (!entered_ || onMain_) return;
  Write(kToMainBytes);
  onMain_ = true;
  UpdateScreenState();
}

void TerminalGuard::ToAlternateScreen() {
  if (!entered_ || !onMain_) return;
  Write(kToAlternateBytes);
  onMain_ = false;
  UpdateScreenState();
}

void TerminalGuard::SetOutputOnMain(bool output) {
  outputOnMain_ = output;
  UpdateScreenState();
}

void TerminalGuard::UpdateScreenState() {
  gScreen = onMain_ ? kOnMainWithOutput : (outputOnMain_ ? kOnAlternateOverOutput : kOnAlternate);
}

void TerminalGuard::SetSizeAtEnd(int rows, int columns) {
  gEndBytesSize = 0;
  if (rows <= 0 || columns <= 0) return;
  std::string bytes;
  // Fewer rows: some terminals (mlterm) cut the bottom ones and move the cursor up onto what
  // is left there, so the prompt would overwrite the output's last line. Line feeds down by
  // the rows that go, and as many rows up again, leave everything in place where the cursor
  // is high enough, and otherwise scroll it up just so far that the rows cut are empty.
  const std::optional<TerminalGeometry> now = Size();
  const int cut = now ? std::min(now->rows - rows, 64) : 0;
  if (cut > 0)
    bytes = std::string(static_cast<std::size_t>(cut), '\n') + "\x1b[" + std::to_string(cut) + "A";
  bytes += "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
  if (bytes.size() > sizeof gEndBytes) return;
  std::memcpy(gEndBytes, bytes.data(), bytes.size());
  gEndBytesSize = static_cast<sig_atomic_t>(bytes.size());
}

void TerminalGuard::Reapply() {
  if (!entered_) return;
  tcsetattr(fd_, TCSADRAIN, &raw_);
  // Whoever had the terminal meanwhile wrote on the main screen: the program's own again.
  Write(std::string(kToAlternateBytes) + std::string(Bytes(kReturnBytes)) +
        (mouse_ ? kMouseOnBytes : ""));
  onMain_ = outputOnMain_ = false;
  UpdateScreenState();
}

void TerminalGuard::SetMouseReporting(bool on) {
  if (on == mouse_) return;
  mouse_ = on;
  // The child's settings stay the child's; the return from it switches reporting on again.
  if (entered_ && !childRunning_) Write(on ? kMouseOnBytes : kMouseOffBytes);
}

void TerminalGuard::Suspend(bool group) {
  Leave();
  SetDefault(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  if (group) {
    kill(0, SIGTSTP);
  } else {
    raise(SIGTSTP);
  }
  // Continued: the handler comes back; the caller takes the terminal over again.
  SetForwarding(SIGTSTP);
}

bool TerminalGuard::suspendKeyOn() const {
  return original_.c_cc[VSUSP] != _POSIX_VDISABLE;
}

void TerminalGuard::Close() {
  if (entered_) {
    Leave();
    // The old window size, where the terminal grew when asked, once the screen is given back.
    Write(std::string_view(gEndBytes, static_cast<std::size_t>(gEndBytesSize)));
  }
  gEndBytesSize = 0;
  RemoveHandlers();
  gTtyFd = -1;
  gPipeWrite = -1;
  gChildRunning = 0;
  childRunning_ = false;
  for (int* fd : {&fd_, &pipeRead_, &pipeWrite_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool TerminalGuard::Write(std::string_view bytes) {
  if (gone_ || fd_ < 0) return false;
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    ssize_t n = write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, -1);
        continue;
      }
      gone_ = true;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

TerminalGuard::Input TerminalGuard::Receive(std::string& bytes,
                                            std::optional<std::chrono::milliseconds> timeout,
                                            bool orSignal) {
  if (fd_ < 0) return Input::kGone;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {pipeRead_, POLLIN, 0}};
  const int wait = timeout ? static_cast<int>(std::max<long long>(0, timeout->count())) : -1;
  const int ready = poll(fds, orSignal ? 2 : 1, wait);
  if (ready < 0) return errno == EINTR ? Input::kNone : Input::kGone;
  if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return Input::kNone;
  char buffer[4096];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
    return Input::kBytes;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN) ? Input::kNone : Input::kGone;
}

void TerminalGuard::WaitForSignal(std::chrono::milliseconds timeout) {
  if (pipeRead_ < 0) return;
  pollfd p{pipeRead_, POLLIN, 0};
  poll(&p, 1, static_cast<int>(timeout.count()));
}

std::optional<TerminalGeometry> TerminalGuard::Size() const {
  winsize size{};
  if (fd_ < 0 || ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return std::nullopt;
  return TerminalGeometry{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

std::vector<int> TerminalGuard::TakeSignals() {
  std::vector<int> signals;
  if (pipeRead_ < 0) return signals;
  unsigned char buffer[64];
  for (;;) {
    ssize_t n = read(pipeRead_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    signals.insert(signals.end(), buffer, buffer + n);
  }
  return signals;
}

}  // namespace olma
