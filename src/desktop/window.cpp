#include "desktop/window.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "desktop/cell_renderer.h"
#include "desktop/child_terminal.h"
#include "desktop/key_mapping.h"
#include "desktop/layout.h"
#include "screen/fonts.h"
#include "terminal/terminal_graphics.h"
#include "terminal/terminal_writer.h"

namespace olma {

namespace {

using Clock = std::chrono::steady_clock;

// The VGA blinks the cursor every 16 frames at 70 Hz.
constexpr std::chrono::milliseconds kBlinkPhase{229};

// Lines of a child's scrollback per turn of the wheel (as xterm) and per Shift+PgUp.
constexpr int kWheelLines = 5;
constexpr int kPageLines = kScreenRows / 2;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The child's pid the waiting copy passes requests to end on to.
volatile sig_atomic_t gSessionChild = 0;

void PassOn(int sig) {
  if (gSessionChild > 0) kill(static_cast<pid_t>(gSessionChild), sig);
}

// Children need the window's pseudo-terminal as their controlling terminal (for Ctrl+C and the
// shell's job control), which only the leader of a new session can have. A process-group
// leader cannot start one: a copy of the process does, and this one waits for it, passes on
// requests to end, and ends as it ends. Never returns in the waiting copy.
void BecomeSessionLeader() {
  if (getsid(0) == getpid() || setsid() >= 0) return;
  const pid_t pid = fork();
  if (pid < 0) return;  // children then run without job control
  if (pid == 0) {
    setsid();
    return;
  }
  gSessionChild = pid;
  struct sigaction action {};
  action.sa_handler = PassOn;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(sig, &action, nullptr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// How long the session's processes have after the hang-up before they are killed, as a request
// to end gives a child.
constexpr std::chrono::seconds kSessionGrace{3};

// Every process of our session but us: the shell with its jobs, an algorithm program and what
// it started. The pseudo-terminal's foreground group alone would miss the shell behind a job.
std::vector<pid_t> SessionProcesses() {
  std::vector<pid_t> found;
  const pid_t self = getpid(), session = getsid(0);
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* file = std::fopen(path, "re");
    if (!file) continue;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // "pid (name) state ppid pgrp session ...": the name may hold anything but ends at the
    // last parenthesis.
    const char* after = read ? std::strrchr(line, ')') : nullptr;
    char state = 0;
    long parent = 0, group = 0, sid = 0;
    if (after && std::sscanf(after + 1, " %c %ld %ld %ld", &state, &parent, &group, &sid) == 4 &&
        sid == session && state != 'Z')
      found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

// Hangs up the processes of the session not hung up before (`done`), as the terminal's end
// would, stopped jobs continued so that they see it.
void HangUpSession(std::set<pid_t>& done) {
  for (pid_t pid : SessionProcesses()) {
    if (!done.insert(pid).second) continue;
    kill(pid, SIGHUP);
    kill(pid, SIGCONT);
  }
}

void KillSession() {
  for (pid_t pid : SessionProcesses()) kill(pid, SIGKILL);
}

// How often the session is looked at while it is being ended: a child started just after the
// close is hung up too.
constexpr std::chrono::milliseconds kSessionLook{100};

class WindowDevice final : public Window, public Display, public Keyboard {
 public:
  bool Open(std::string& error);
  ~WindowDevice() override { Restore(); }

  Display& display() override { return *this; }
  Keyboard& keyboard() override { return *this; }
  void Restore() override;

  void ShowText(const TextScreen& screen) override;
  void ShowGraphics(const GraphicsScreen& screen) override;
  void LeaveGraphics() override;
  bool CanShowMode(int mode) const override { return modes_.count(mode) != 0; }
  void Beep() override;
  void BeginChild() override;
  void EndChild() override;

  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override;

 private:
  enum class View { kNothing, kText, kGraphics, kChild };

  bool OpenPseudoTerminal(std::string& error);
  void RunWindow(std::promise<std::string>& opened);
  void RunReader();
  // Wakes the window's thread to draw what changed.
  void Wake();
  void HandleEvent(const SDL_Event& event);
  void HandleKey(const SDL_KeyboardEvent& key);
  void HandleText(const char* text);
  void Closed();
  void Draw(bool cursorOn);
  // A mouse event at window point (x, y), as the cell of the screen under it.
  void HandleMouse(MouseAction action, int button, int x, int y);
  void PlayBeeps();
  // Reads what the children wrote into the emulated terminal; with the lock held.
  void DrainPseudoTerminal();
  void SendToChild(std::string_view bytes);
  // The frame is drawn over a child's output: it changes only the status row (the prompt, an
  // error line), with no cursor elsewhere.
  bool OverChildOutput(const TextScreen& frame) const;
  void PaintOverChildOutput(const TextScreen& frame);
  View ViewLocked() const;
  void PushKey(Key key);

  std::set<int> modes_;

  // Shared between the program's thread, the window's thread and the reader; under mutex_.
  std::mutex mutex_;
  std::condition_variable keyArrived_;
  std::deque<Key> keys_;
  bool closed_ = false;
  // Set once the window is closed while a child runs (or one starts after the close): when the
  // session's processes still there are killed.
  std::optional<Clock::time_point> killAt_;
  TextScreen current_;
  bool hasCurrent_ = false;
  bool graphics_ = false;
  std::vector<std::uint32_t> graphicsPixels_;
  int graphicsWidth_ = 0, graphicsHeight_ = 0;
  bool inChild_ = false;
  bool overChild_ = false;
  std::unique_ptr<window::ChildTerminal> child_;
  std::optional<TextScreen> mainBase_;
  TextScreen mainShown_;
  bool atOutputEnd_ = false;
  bool dirty_ = true;
  int beeps_ = 0;

  std::atomic<bool> stop_{false};
  // Whether the window's thread takes wake-ups: from when its events run until it begins to shut
  // them down. A wake-up sends the window an event through the display; one sent while the window
  // is being destroyed comes back as an error, on which the display library's default handler
  // ends the process.
  std::mutex wakeMutex_;
  bool takesWakes_ = false;
  std::uint32_t wakeEvent_ = 0;
  std::thread windowThread_;
  std::thread readerThread_;
  int master_ = -1;
  int slave_ = -1;
  int wakePipe_[2] = {-1, -1};
  int savedStreams_[3] = {-1, -1, -1};
  bool restored_ = false;

  // Only the window's thread touches these.
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
  window::KeyTranslator translator_;
  std::vector<std::uint32_t> frame_;
  // The text screen frame_ shows, when it shows one, and whether with the cursor.
  std::optional<TextScreen> drawnText_;
  bool drawnCursorOn_ = false;
  // frame_ reduced to a window smaller than it.
  std::vector<std::uint32_t> reduced_;
  // Where the last frame's picture went, in the renderer's pixels (the window thread's own).
  window::Rect shownRect_{};
  int motionColumn_ = 0, motionRow_ = 0;
  // The processes of the session hung up since the close.
  std::set<pid_t> hungUp_;
  SDL_AudioDeviceID audio_ = 0;
  bool audioTried_ = false;
};

bool WindowDevice::Open(std::string& error) {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    error = "no desktop: DISPLAY and WAYLAND_DISPLAY are unset";
    return false;
  }
  const GetEnv env = [](const char* name) { return std::getenv(name); };
  // Every mode fits the window; OLMA_DISPLAY_MODES still limits them, and OLMA_GRAPHICS=none
  // offers none, as on a terminal.
  const char* forced = std::getenv("OLMA_GRAPHICS");
  const bool none = forced && std::string_view(forced) == "none";
  modes_ = OfferedModes(none ? GraphicsMethod::kNone : GraphicsMethod::kKitty, env);

  BecomeSessionLeader();
  child_ = std::make_unique<window::ChildTerminal>(
      [this](std::string_view bytes) { SendToChild(bytes); });

  std::promise<std::string> opened;
  std::future<std::string> result = opened.get_future();
  windowThread_ = std::thread([this, &opened] { RunWindow(opened); });
  error = result.get();
  if (!error.empty()) {
    windowThread_.join();
    restored_ = true;
    return false;
  }
  if (!OpenPseudoTerminal(error)) {
    Restore();
    return false;
  }
  readerThread_ = std::thread([this] { RunReader(); });
  return true;
}

bool WindowDevice::OpenPseudoTerminal(std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = std::string("cannot make a pseudo-terminal for the children: ") + std::strerror(errno);
    return false;
  }
  const char* name = ptsname(master_);
  // Without O_NOCTTY the session leader gets it as its controlling terminal.
  slave_ = name ? ::open(name, O_RDWR | O_CLOEXEC) : -1;
  if (slave_ < 0 || pipe2(wakePipe_, O_CLOEXEC) != 0) {
    error = std::string("cannot open the pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  ioctl(slave_, TIOCSCTTY, 0);
  winsize size{};
  size.ws_row = kScreenRows;
  size.ws_col = kScreenColumns;
  size.ws_xpixel = window::kTextWidth;
  size.ws_ypixel = window::kTextHeight;
  ioctl(master_, TIOCSWINSZ, &size);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The children inherit the standard streams: they find the pseudo-terminal there.
  for (int i = 0; i < 3; ++i) {
    savedStreams_[i] = fcntl(i, F_DUPFD_CLOEXEC, 10);
    dup2(slave_, i);
  }
  // What the children are talking to.
  setenv("TERM", "xterm-256color", 1);
  setenv("COLORTERM", "truecolor", 1);
  unsetenv("LINES");
  unsetenv("COLUMNS");
  return true;
}

void WindowDevice::Restore() {
  if (restored_) return;
  restored_ = true;
  stop_ = true;
  if (wakePipe_[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(wakePipe_[1], &byte, 1);
  }
  Wake();
  if (readerThread_.joinable()) readerThread_.join();
  if (windowThread_.joinable()) windowThread_.join();
  for (int i = 0; i < 3; ++i) {
    if (savedStreams_[i] >= 0) {
      dup2(savedStreams_[i], i);
      close(savedStreams_[i]);
      savedStreams_[i] = -1;
    }
  }
  // Letting go of the pseudo-terminal hangs it up, which would end us by SIGHUP on the way out.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGHUP, &ignore, &before);
  if (slave_ >= 0) ioctl(slave_, TIOCNOTTY);
  for (int* fd : {&slave_, &master_, &wakePipe_[0], &wakePipe_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  sigaction(SIGHUP, &before, nullptr);
}

void WindowDevice::Wake() {
  std::lock_guard lock(wakeMutex_);
  if (!takesWakes_) return;
  SDL_Event event{};
  event.type = wakeEvent_;
  SDL_PushEvent(&event);
}

void WindowDevice::RunWindow(std::promise<std::string>& opened) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A window on the desktop only: never the console's KMS or an off-screen driver, which would
  // take over the screen or show nothing where the desktop cannot be reached.
  if (!Set("SDL_VIDEODRIVER")) {
    std::string drivers;
    if (Set("DISPLAY")) drivers = "x11";
    if (Set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    const char* display = std::getenv("DISPLAY");
    opened.set_value(std::string("cannot open a window on the desktop") +
                     (display && *display ? std::string(" (DISPLAY=") + display + ")" : "") + ": " +
                     SDL_GetError());
    return;
  }
  // The window opens at the text screen's size and keeps whatever size it is given after; the
  // drawings fit into it.
  const window::Picture text = window::TextModePicture();
  window_ = SDL_CreateWindow("OLMA", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, text.width,
                             text.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  wakeEvent_ = SDL_RegisterEvents(1);
  if (!window_ || !renderer_ || wakeEvent_ == static_cast<std::uint32_t>(-1)) {
    std::string error = std::string("cannot open a window: ") + SDL_GetError();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    opened.set_value(error);
    return;
  }
  SDL_SetWindowMinimumSize(window_, 160, 100);
  SDL_StartTextInput();
  {
    std::lock_guard lock(wakeMutex_);
    takesWakes_ = true;
  }
  opened.set_value("");

  int drawnPhase = -1;
  const Clock::time_point blinkStart = Clock::now();
  while (!stop_) {
    bool blinking;
    std::optional<Clock::time_point> killAt;
    {
      std::lock_guard lock(mutex_);
      const View view = ViewLocked();
      blinking = (view == View::kText && current_.cursorVisible()) ||
                 (view == View::kChild && child_->cursorVisible());
      if (inChild_) killAt = killAt_;
    }
    SDL_Event event;
    int got;
    std::optional<Clock::duration> wait;
    if (blinking) {
      const auto since = Clock::now() - blinkStart;
      wait = kBlinkPhase - since % kBlinkPhase;
    }
    if (killAt) {
      // Until the child has ended: the session hung up, and after the grace time killed.
      if (Clock::now() >= *killAt) {
        KillSession();
      } else {
        HangUpSession(hungUp_);
      }
      wait = wait ? std::min<Clock::duration>(*wait, kSessionLook) : kSessionLook;
    }
    if (wait) {
      got = SDL_WaitEventTimeout(
          &event, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wait).count()));
    } else {
      got = SDL_WaitEvent(&event);
    }
    if (got) {
      HandleEvent(event);
      while (SDL_PollEvent(&event)) HandleEvent(event);
    }
    if (stop_) break;
    PlayBeeps();
    const int phase = static_cast<int>((Clock::now() - blinkStart) / kBlinkPhase) % 2;
    bool draw;
    {
      std::lock_guard lock(mutex_);
      draw = dirty_ || (blinking && phase != drawnPhase);
      dirty_ = false;
    }
    if (draw) {
      Draw(phase == 0);
      drawnPhase = phase;
    }
  }
  {
    // Any wake-up under way ends first; none begins after.
    std::lock_guard lock(wakeMutex_);
    takesWakes_ = false;
  }
  if (audio_) SDL_CloseAudioDevice(audio_);
  if (texture_) SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

void WindowDevice::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      Closed();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        Closed();
      } else if (event.window.event == SDL_WINDOWEVENT_RESIZED ||
                 event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        std::lock_guard lock(mutex_);
        dirty_ = true;
      }
      break;
    case SDL_KEYDOWN:
      HandleKey(event.key);
      break;
    case SDL_TEXTINPUT:
      HandleText(event.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int button = event.button.button == SDL_BUTTON_LEFT     ? mouse::kLeft
                         : event.button.button == SDL_BUTTON_MIDDLE ? mouse::kMiddle
                         : event.button.button == SDL_BUTTON_RIGHT  ? mouse::kRight
                                                                    : mouse::kNoButton;
      if (button != mouse::kNoButton)
        HandleMouse(event.type == SDL_MOUSEBUTTONDOWN ? MouseAction::kPress : MouseAction::kRelease,
                    button, event.button.x, event.button.y);
      break;
    }
    case SDL_MOUSEMOTION:
      HandleMouse(MouseAction::kMotion,
                  (event.motion.state & SDL_BUTTON_LMASK) ? mouse::kLeft : mouse::kNoButton,
                  event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEWHEEL:
      if (event.wheel.y != 0) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        HandleMouse(event.wheel.y > 0 ? MouseAction::kWheelUp : MouseAction::kWheelDown,
                    mouse::kNoButton, x, y);
      }
      break;
    default:
      break;
  }
}

void WindowDevice::HandleMouse(MouseAction action, int button, int x, int y) {
  // Events come in window coordinates, the picture's place in the renderer's pixels.
  int windowWidth = 0, windowHeight = 0, outWidth = 0, outHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
  if (windowWidth <= 0 || windowHeight <= 0) return;
  x = static_cast<int>(static_cast<long long>(x) * outWidth / windowWidth);
  y = static_cast<int>(static_cast<long long>(y) * outHeight / windowHeight);
  int column = 0, row = 0;
  const bool onPicture = window::CellAt(shownRect_, x, y, column, row);
  std::lock_guard lock(mutex_);
  // A child's screen is the child's: the wheel scrolls its scrollback (over the borders too), or
  // goes to a child that asked for the mouse. A motion within the same cell is no news.
  if (inChild_) {
    const bool up = action == MouseAction::kWheelUp;
    if (!up && action != MouseAction::kWheelDown) return;
    if (child_->wantsMouse()) {
      if (onPicture) child_->Wheel(up, row, column);
    } else if (child_->ScrollBack(up ? kWheelLines : -kWheelLines)) {
      dirty_ = true;
    }
    return;
  }
  if (!onPicture) return;
  if (action == MouseAction::kMotion && column == motionColumn_ && row == motionRow_) return;
  motionColumn_ = column;
  motionRow_ = row;
  PushKey(Key::MouseEvent(action, button, column, row));
}

void WindowDevice::HandleKey(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const auto mods = static_cast<std::uint16_t>(key.keysym.mod);
  if (window::IsFullScreenToggle(sym, mods)) {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    std::lock_guard lock(mutex_);
    dirty_ = true;
    return;
  }
  std::lock_guard lock(mutex_);
  if (inChild_) {
    translator_.KeyDown(sym, mods);  // keeps the translator in step for the text that follows
    // Shift+PgUp and Shift+PgDn page through the scrollback, as in xterm; any other key brings
    // the view back to the child's screen.
    if ((mods & KMOD_SHIFT) && !(mods & (KMOD_CTRL | KMOD_ALT)) &&
        (sym == SDLK_PAGEUP || sym == SDLK_PAGEDOWN)) {
      if (child_->ScrollBack(sym == SDLK_PAGEUP ? kPageLines : -kPageLines)) dirty_ = true;
      return;
    }
    if (child_->KeyDown(sym, mods) && child_->scrolledBack() > 0) {
      child_->ScrollToEnd();
      dirty_ = true;
    }
    return;
  }
  if (std::optional<Key> k = translator_.KeyDown(sym, mods)) PushKey(*k);
}

void WindowDevice::HandleText(const char* text) {
  std::lock_guard lock(mutex_);
  std::vector<Key> keys = translator_.Text(text);
  if (inChild_) {
    if (child_->scrolledBack() > 0) {
      child_->ScrollToEnd();
      dirty_ = true;
    }
    child_->Text(text);
    return;
  }
  for (Key k : keys) PushKey(k);
}

void WindowDevice::PushKey(Key key) {
  keys_.push_back(key);
  keyArrived_.notify_one();
}

void WindowDevice::Closed() {
  SDL_HideWindow(window_);
  std::lock_guard lock(mutex_);
  closed_ = true;
  // The shell's whole session or the algorithm program is hung up, and killed if it is still
  // there a little later; its end lets the program's wait go on to the Alt+X that Read gives.
  if (inChild_ && !killAt_) {
    killAt_ = Clock::now() + kSessionGrace;
    HangUpSession(hungUp_);
  }
  keyArrived_.notify_all();
}

WindowDevice::View WindowDevice::ViewLocked() const {
  if (inChild_ || (overChild_ && child_)) return View::kChild;
  if (graphics_) return View::kGraphics;
  if (hasCurrent_) return View::kText;
  return View::kNothing;
}

void WindowDevice::Draw(bool cursorOn) {
  window::Picture picture = window::TextModePicture();
  int width = window::kTextWidth, height = window::kTextHeight;
  window::CellRange changed{1, 1, kScreenRows, kScreenColumns};
  bool whole = true;
  {
    std::lock_guard lock(mutex_);
    switch (ViewLocked()) {
      case View::kChild:
        child_->Render(TextModeFont(), cursorOn, frame_);
        break;
      case View::kGraphics:
        frame_ = graphicsPixels_;
        width = graphicsWidth_;
        height = graphicsHeight_;
        picture = window::GraphicsModePicture(width, height);
        break;
      case View::kText:
        if (drawnText_ && frame_.size() == std::size_t{window::kTextWidth} * window::kTextHeight) {
          changed = window::UpdateTextScreen(TextModeFont(), *drawnText_, drawnCursorOn_, current_,
                                             cursorOn, frame_);
          whole = false;
        } else {
          window::RenderTextScreen(TextModeFont(), current_, cursorOn, frame_);
        }
        drawnText_ = current_;
        drawnCursorOn_ = cursorOn;
        break;
      case View::kNothing:
        frame_.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
        break;
    }
    if (ViewLocked() != View::kText) drawnText_.reset();
  }
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
  const window::Rect r = window::FitPicture(picture, outWidth, outHeight);
  shownRect_ = r;
  // Whole multiples are the renderer's nearest-pixel stretch; a smaller picture is reduced here,
  // every source pixel counted.
  const std::vector<std::uint32_t>* pixels = &frame_;
  int textureWidth = width, textureHeight = height;
  if (r.width > 0 && r.height > 0 && (r.width < width || r.height < height)) {
    window::ScaleDown(frame_, width, height, r.width, r.height, reduced_);
    pixels = &reduced_;
    textureWidth = r.width;
    textureHeight = r.height;
    whole = true;
  }
  if (!texture_ || textureWidth_ != textureWidth || textureHeight_ != textureHeight) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 textureWidth, textureHeight);
    textureWidth_ = textureWidth;
    textureHeight_ = textureHeight;
    whole = true;
  }
  if (!texture_) return;
  if (whole) {
    SDL_UpdateTexture(texture_, nullptr, pixels->data(), textureWidth * 4);
  } else if (!changed.empty()) {
    // Only the cells that changed go to the texture.
    const SDL_Rect cells{(changed.left - 1) * window::kCellWidth,
                         (changed.top - 1) * window::kCellHeight,
                         (changed.right - changed.left + 1) * window::kCellWidth,
                         (changed.bottom - changed.top + 1) * window::kCellHeight};
    SDL_UpdateTexture(texture_, &cells, frame_.data() + cells.y * width + cells.x, width * 4);
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect target{r.x, r.y, r.width, r.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

void WindowDevice::PlayBeeps() {
  int beeps;
  {
    std::lock_guard lock(mutex_);
    beeps = beeps_;
    beeps_ = 0;
  }
  if (beeps == 0) return;
  if (!audioTried_) {
    audioTried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{};
      want.freq = 22050;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 512;
      audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
      if (audio_) SDL_PauseAudioDevice(audio_, 0);
    }
  }
  if (!audio_) return;
  // The PC speaker's beep: a square wave of about 800 Hz for a tenth of a second.
  std::vector<std::int16_t> samples(2205);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>((i * 800 / 22050) % 2 ? 6000 : -6000);
  if (SDL_GetQueuedAudioSize(audio_) < samples.size() * 2 * 2)
    SDL_QueueAudio(audio_, samples.data(), static_cast<Uint32>(samples.size() * 2));
}

void WindowDevice::RunReader() {
  while (!stop_) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || stop_ || (fds[1].revents & POLLIN)) break;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      std::lock_guard lock(mutex_);
      DrainPseudoTerminal();
      dirty_ = true;
    }
    Wake();
  }
}

void WindowDevice::DrainPseudoTerminal() {
  char buffer[4096];
  while (true) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      child_->Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

void WindowDevice::SendToChild(std::string_view bytes) {
  // A child that reads nothing does not hold up the window: what does not fit is dropped.
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

WriterOptions ChildWriter() {
  WriterOptions options;
  options.colours = ColourMode::kTrueColour;
  options.utf8 = true;
  return options;
}

bool WindowDevice::OverChildOutput(const TextScreen& frame) const {
  return mainBase_ && (!frame.cursorVisible() || frame.cursorRow() == kScreenRows) &&
         SameAboveStatusRow(*mainBase_, frame);
}

void WindowDevice::PaintOverChildOutput(const TextScreen& frame) {
  const TextScreen* last = &mainShown_;
  if (atOutputEnd_) {
    // The status row goes below the output: a last line without a line end moves up first.
    if (child_->cursorColumn() > 1 && child_->cursorRow() == kScreenRows) child_->Feed("\r\n");
    last = &*mainBase_;
    atOutputEnd_ = false;
  }
  std::string bytes = RenderFrame(last, frame, ChildWriter());
  if (!frame.cursorVisible()) bytes += "\x1b[25;1H";
  child_->Feed(bytes);
  mainShown_ = frame;
}

void WindowDevice::ShowText(const TextScreen& screen) {
  {
    std::lock_guard lock(mutex_);
    current_ = screen;
    hasCurrent_ = true;
    if (!inChild_) {
      overChild_ = OverChildOutput(screen);
      if (overChild_) PaintOverChildOutput(screen);
    }
    dirty_ = true;
  }
  Wake();
}

void WindowDevice::ShowGraphics(const GraphicsScreen& screen) {
  {
    std::lock_guard lock(mutex_);
    window::RenderGraphicsScreen(screen, graphicsPixels_);
    graphicsWidth_ = screen.width();
    graphicsHeight_ = screen.height();
    graphics_ = true;
    overChild_ = false;
    dirty_ = true;
  }
  Wake();
}

void WindowDevice::LeaveGraphics() {
  {
    std::lock_guard lock(mutex_);
    graphics_ = false;
    dirty_ = true;
  }
  Wake();
}

void WindowDevice::Beep() {
  {
    std::lock_guard lock(mutex_);
    ++beeps_;
  }
  Wake();
}

void WindowDevice::BeginChild() {
  {
    std::lock_guard lock(mutex_);
    if (inChild_) return;
    // A child started after the window was closed is ended as one running at the close is.
    if (closed_ && !killAt_) killAt_ = Clock::now() + kSessionGrace;
    // Whatever is still unread belongs to no one.
    DrainPseudoTerminal();
    child_ = std::make_unique<window::ChildTerminal>(
        [this](std::string_view bytes) { SendToChild(bytes); });
    mainBase_.reset();
    // The child finds the screen it was given, in its colours, with the cursor where the
    // program left it, as on the PC.
    const std::string colours = AttributeSgr(current_.currentAttribute(), ColourMode::kTrueColour);
    std::string bytes = colours + "\x1b[2J\x1b[H";
    if (hasCurrent_ && !graphics_) {
      TextScreen screen = current_;
      screen.ShowCursor(true);
      bytes += RenderFrame(nullptr, screen, ChildWriter());
      screen.ShowCursor(false);
      mainBase_ = screen;
      mainShown_ = screen;
    }
    bytes += colours;
    child_->Feed(bytes);
    inChild_ = true;
    overChild_ = false;
    dirty_ = true;
  }
  Wake();
}

void WindowDevice::EndChild() {
  {
    std::lock_guard lock(mutex_);
    if (!inChild_) return;
    // The child has ended: everything it wrote is waiting in the pseudo-terminal.
    DrainPseudoTerminal();
    child_->ScrollToEnd();
    inChild_ = false;
    atOutputEnd_ = true;
    overChild_ = mainBase_.has_value();
    dirty_ = true;
  }
  Wake();
}

std::optional<Key> WindowDevice::Read(std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return closed_ || !keys_.empty(); };
  if (!timeout) {
    keyArrived_.wait(lock, ready);
  } else if (!keyArrived_.wait_for(lock, *timeout, ready)) {
    return std::nullopt;
  }
  // A closed window ends the program the way Alt+X does, from wherever it waits.
  if (closed_) return Key::Extended(scan::kAltX);
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace

std::unique_ptr<Window> Window::Open(std::string& error) {
  auto window = std::make_unique<WindowDevice>();
  if (!window->Open(error)) return nullptr;
  return window;
}

}  // namespace olma
