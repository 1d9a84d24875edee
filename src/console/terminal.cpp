#include "console/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <set>

#include "console/key_decoder.h"
#include "console/terminal_graphics.h"
#include "console/terminal_guard.h"
#include "console/terminal_writer.h"

namespace olma {

namespace {

using Clock = std::chrono::steady_clock;

const char* Env(const char* name) {
  return std::getenv(name);
}

// The real terminal: one object is both the display and the keyboard, because a resize or a
// resume noticed while waiting for a key repaints the screen at once.
class TerminalDevice final : public Terminal, public Display, public Keyboard {
 public:
  bool Open(std::string& error);
  ~TerminalDevice() override { Restore(); }

  Display& display() override { return *this; }
  Keyboard& keyboard() override { return *this; }
  void Restore() override;

  void ShowText(const TextScreen& screen) override;
  void ShowGraphics(const GraphicsScreen& screen) override;
  void LeaveGraphics() override;
  bool CanShowMode(int mode) const override { return modes_.count(mode) != 0; }
  void Beep() override { guard_.Write("\a"); }
  void BeginChild() override;
  void EndChild() override;

  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override;

 private:
  void QueryGraphics();
  // Method, encoder and modes from the environment and the terminal's answers.
  void ChooseGraphics();
  // Takes the replies the key decoder found; late graphics answers may change the method.
  void TakeReplies();
  // Acts on the signals that arrived; throws TerminalEnded for the ones that end the program.
  void HandleSignals();
  void ReadSize();
  TerminalGeometry Geometry() const;
  // Shows what the program last asked for after the terminal's content was lost.
  void Repaint();
  void PaintText();
  void ShowSizeRequest();
  // Draws the frame over a child's output; false when it is to be painted in full instead.
  bool PaintOverChildOutput();
  void Resume();

  TerminalGuard guard_;
  KeyDecoder decoder_;
  WriterOptions options_;
  TerminalAnswers answers_;
  bool rechoose_ = false;  // a late answer waits for the picture on show to go
  GraphicsMethod method_ = GraphicsMethod::kNone;
  std::unique_ptr<GraphicsEncoder> encoder_;
  std::set<int> modes_;

  int columns_ = 80;
  int rows_ = 25;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  bool tooSmall_ = false;

  TextScreen current_;  // the last text frame the program asked for
  bool hasCurrent_ = false;
  std::optional<TextScreen> shown_;  // what the terminal shows, when known
  bool clearFirst_ = true;           // the terminal's content is unknown outside the screen too
  bool pictureLost_ = false;         // a resize or the size request wiped the picture
  const GraphicsScreen* graphics_ = nullptr;  // the picture on show, if any
  bool inChild_ = false;
  // After a child the terminal shows its output over the screen drawn for it at the top-left.
  // Small changes (a prompt under the output) are drawn over it, so the user can read the
  // output; the first frame that changes most of the screen is painted in full.
  std::optional<TextScreen> childFrame_;
  int childColumns_ = 0;
  int childRows_ = 0;
  bool restored_ = false;
  bool resumed_ = false;
};

bool TerminalDevice::Open(std::string& error) {
  if (!guard_.Open(error)) return false;
  options_.colours = ColourModeFor(Env("TERM"), Env("COLORTERM"));
  ReadSize();
  guard_.Enter();
  QueryGraphics();
  return true;
}

void TerminalDevice::QueryGraphics() {
  const GetEnv env = [](const char* name) { return Env(name); };
  if (NeedsGraphicsQueries(env)) {
    guard_.Write(GraphicsQueries());
    // Everything read goes through the key decoder, which keeps the keys typed meanwhile and
    // hands out the replies; the round ends with the DA1 answer or the time limit.
    std::string replies;
    const auto deadline = Clock::now() + std::chrono::milliseconds(150);
    while (!GraphicsAnswersComplete(replies)) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd p{guard_.fd(), POLLIN, 0};
      int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[1024];
      ssize_t n = read(guard_.fd(), buffer, sizeof buffer);
      if (n <= 0) break;
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
      while (auto reply = decoder_.TakeReply()) replies += *reply;
    }
    std::string rest;
    answers_ = ParseGraphicsAnswers(replies, rest);
  }
  ChooseGraphics();
}

void TerminalDevice::ChooseGraphics() {
  const GetEnv env = [](const char* name) { return Env(name); };
  method_ = ChooseGraphicsMethod(env, answers_);
  EncoderSettings settings;
  settings.colours = options_.colours;
  settings.utf8 = Utf8Locale(env);
  SixelLimits(answers_, settings.sixelMaxWidth, settings.sixelMaxHeight);
  encoder_ = MakeGraphicsEncoder(method_, settings);
  modes_ = OfferedModes(method_, env, answers_);
}

void TerminalDevice::TakeReplies() {
  bool changed = false;
  while (auto reply = decoder_.TakeReply())
    changed = MergeGraphicsAnswers(*reply, answers_) || changed;
  rechoose_ = rechoose_ || changed;
  if (!rechoose_ || graphics_) return;
  // A late answer may improve the method and its limits for the next drawing, but not change
  // the modes the program has already probed at start-up.
  rechoose_ = false;
  const GetEnv env = [](const char* name) { return Env(name); };
  const GraphicsMethod method = ChooseGraphicsMethod(env, answers_);
  if (OfferedModes(method, env, answers_) == modes_) ChooseGraphics();
}

void TerminalDevice::Restore() {
  if (restored_) return;
  restored_ = true;
  if (graphics_ && encoder_) guard_.Write(encoder_->Hide(Geometry()));
  graphics_ = nullptr;
  guard_.Close();
}

void TerminalDevice::ReadSize() {
  winsize size{};
  if (ioctl(guard_.fd(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
    pixelWidth_ = size.ws_xpixel;
    pixelHeight_ = size.ws_ypixel;
  } else {
    // A terminal that does not say its size is taken to be the PC screen's.
    columns_ = kScreenColumns;
    rows_ = kScreenRows;
    pixelWidth_ = pixelHeight_ = 0;
  }
  tooSmall_ = columns_ < kScreenColumns || rows_ < kScreenRows;
  options_.originRow = tooSmall_ ? 0 : (rows_ - kScreenRows) / 2;
  options_.originColumn = tooSmall_ ? 0 : (columns_ - kScreenColumns) / 2;
}

TerminalGeometry TerminalDevice::Geometry() const {
  return TerminalGeometry{columns_, rows_, pixelWidth_, pixelHeight_};
}

void TerminalDevice::ShowText(const TextScreen& screen) {
  HandleSignals();
  current_ = screen;
  hasCurrent_ = true;
  PaintText();
}

void TerminalDevice::PaintText() {
  if (inChild_ || !guard_.entered()) return;
  if (tooSmall_) {
    ShowSizeRequest();
    return;
  }
  if (childFrame_ && PaintOverChildOutput()) return;
  std::string bytes;
  if (clearFirst_) {
    bytes = "\x1b[0m\x1b[2J";
    shown_.reset();
    clearFirst_ = false;
  }
  bytes += RenderFrame(shown_ ? &*shown_ : nullptr, current_, options_);
  if (!bytes.empty()) guard_.Write(bytes);
  shown_ = current_;
}

bool TerminalDevice::PaintOverChildOutput() {
  int changed = 0;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    if (!(childFrame_->cells()[i] == current_.cells()[i])) ++changed;
  }
  if (changed > kScreenRows * kScreenColumns / 2) {
    childFrame_.reset();
    return false;
  }
  WriterOptions topLeft = options_;
  topLeft.originRow = topLeft.originColumn = 0;
  std::string bytes = RenderFrame(&*childFrame_, current_, topLeft);
  if (!bytes.empty()) guard_.Write(bytes);
  childFrame_ = current_;
  return true;
}

void TerminalDevice::ShowSizeRequest() {
  childFrame_.reset();
  const std::string size = std::to_string(columns_) + " x " + std::to_string(rows_);
  std::string text = "OLMA needs a terminal of at least 80 x 25; this one is " + size + ".";
  // A narrow terminal gets the short form, so the sizes stay readable.
  if (static_cast<int>(text.size()) > columns_) text = "OLMA needs 80 x 25, not " + size + ".";
  if (static_cast<int>(text.size()) > columns_) text.resize(static_cast<std::size_t>(columns_));
  guard_.Write("\x1b[0m\x1b[?25l\x1b[2J\x1b[H" + text);
  shown_.reset();
  clearFirst_ = true;
  pictureLost_ = true;
}

void TerminalDevice::ShowGraphics(const GraphicsScreen& screen) {
  HandleSignals();
  childFrame_.reset();
  graphics_ = &screen;
  shown_.reset();
  clearFirst_ = true;
  if (inChild_ || !guard_.entered()) return;
  if (tooSmall_) {
    ShowSizeRequest();
    return;
  }
  std::string bytes;
  // The encoder paints only what it thinks changed; after the picture was wiped it starts afresh.
  if (pictureLost_) {
    bytes = encoder_->Hide(Geometry());
    pictureLost_ = false;
  }
  bytes += encoder_->Show(screen, Geometry());
  guard_.Write(bytes);
}

void TerminalDevice::LeaveGraphics() {
  if (graphics_) guard_.Write(encoder_->Hide(Geometry()));
  graphics_ = nullptr;
  TakeReplies();
  shown_.reset();
  clearFirst_ = true;
}

void TerminalDevice::Repaint() {
  childFrame_.reset();
  shown_.reset();
  clearFirst_ = true;
  pictureLost_ = true;
  if (graphics_) {
    ShowGraphics(*graphics_);
  } else if (hasCurrent_) {
    PaintText();
  } else if (tooSmall_) {
    ShowSizeRequest();
  }
}

void TerminalDevice::BeginChild() {
  if (inChild_) return;
  // The screen goes to the terminal's top-left so the child's output continues below what the
  // program wrote last, with the cursor where the program left it.
  std::string bytes = "\x1b[0m\x1b[2J\x1b[H";
  childFrame_.reset();
  if (!tooSmall_ && hasCurrent_ && !graphics_) {
    WriterOptions topLeft = options_;
    topLeft.originRow = topLeft.originColumn = 0;
    TextScreen screen = current_;
    screen.ShowCursor(true);
    bytes += RenderFrame(nullptr, screen, topLeft);
    // The child leaves the cursor somewhere in its output, hidden again once it is done.
    screen.ShowCursor(false);
    childFrame_ = screen;
    childColumns_ = columns_;
    childRows_ = rows_;
  }
  guard_.Write(bytes);
  guard_.BeginChild();
  inChild_ = true;
  shown_.reset();
}

void TerminalDevice::EndChild() {
  if (!inChild_) return;
  inChild_ = false;
  guard_.EndChild();
  ReadSize();
  shown_.reset();
  clearFirst_ = true;
  // A terminal resized meanwhile has moved the child's output about.
  if (columns_ != childColumns_ || rows_ != childRows_) childFrame_.reset();
}

void TerminalDevice::Resume() {
  if (guard_.entered()) {
    guard_.Reapply();
  } else {
    guard_.Enter();
  }
  ReadSize();
  Repaint();
}

void TerminalDevice::HandleSignals() {
  for (int sig : guard_.TakeSignals()) {
    switch (sig) {
      case SIGWINCH:
        if (!inChild_) {
          ReadSize();
          Repaint();
        }
        break;
      case SIGTSTP:
        if (!inChild_) {
          guard_.Suspend();
          Resume();
          resumed_ = true;  // the SIGCONT that woke us is handled already
        }
        break;
      case SIGCONT:
        if (resumed_) {
          resumed_ = false;
        } else if (!inChild_) {
          // Stopped by someone else: the shell may have changed the terminal meanwhile.
          Resume();
        }
        break;
      case SIGINT:
      case SIGQUIT:
        if (inChild_) break;
        throw TerminalEnded{sig};
      default:
        throw TerminalEnded{sig};
    }
  }
}

std::optional<Key> TerminalDevice::Read(std::optional<std::chrono::milliseconds> timeout) {
  const auto start = Clock::now();
  const std::optional<Clock::time_point> deadline =
      timeout ? std::optional(start + *timeout) : std::nullopt;
  for (bool first = true;; first = false) {
    HandleSignals();
    auto now = Clock::now();
    // While the terminal is too small the user cannot see what keys would do: they wait.
    if (!tooSmall_) {
      if (auto key = decoder_.Next(now)) return key;
    }
    if (!first && deadline && now >= *deadline) return std::nullopt;

    int wait = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
      wait = static_cast<int>(std::max<long long>(0, left.count()));
    }
    if (!tooSmall_) {
      if (auto esc = decoder_.TimeLeft(now)) {
        int escWait = static_cast<int>(esc->count());
        wait = wait < 0 ? escWait : std::min(wait, escWait);
      }
    }
    pollfd fds[2] = {{guard_.signalFd(), POLLIN, 0}, {guard_.fd(), POLLIN, 0}};
    int count = tooSmall_ ? 1 : 2;
    int ready = poll(fds, static_cast<nfds_t>(count), wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw TerminalEnded{SIGHUP};
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      ssize_t n = read(guard_.fd(), buffer, sizeof buffer);
      if (n > 0) {
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
        TakeReplies();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone (hung up without a signal reaching us).
        throw TerminalEnded{SIGHUP};
      }
    }
  }
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string& error) {
  auto terminal = std::make_unique<TerminalDevice>();
  if (!terminal->Open(error)) return nullptr;
  return terminal;
}

}  // namespace olma
