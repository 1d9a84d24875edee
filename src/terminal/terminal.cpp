#include "terminal/terminal.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/screen_fit.h"
#include "terminal/terminal_graphics.h"
#include "terminal/terminal_guard.h"
#include "terminal/terminal_writer.h"

namespace olma {

namespace {

using Clock = std::chrono::steady_clock;

// How long the terminal has to answer where its cursor is: a local one takes a few
// milliseconds, a slow link some hundred.
constexpr std::chrono::milliseconds kCursorReportTime{500};
constexpr int kCtrlZ = 26;

// How long a terminal asked to grow at start-up has before the program draws.
constexpr std::chrono::milliseconds kGrowTime{200};

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Terminals that keep the main screen while the alternate one is shown. The Linux console has
// one screen only, and so has GNU screen unless told otherwise (altscreen on), which cannot be
// seen from inside: taken to have one, it works either way, as the end clears the program's
// screen before the switch back, which brings the earlier content back where there is some.
bool HasAlternateScreen(const char* term, const char* sty, const char* tmux) {
  const std::string_view t = term ? term : "";
  if (t == "linux" || t.starts_with("linux-")) return false;
  if (sty && *sty && !(tmux && *tmux)) return false;
  return true;
}

struct CursorPosition {
  int row;
  int column;
};

// Takes the first cursor position report (CSI row ; column R) out of the bytes.
std::optional<CursorPosition> TakeCursorReport(std::string& bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t i = at + 2;
    int numbers[2] = {0, 0};
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
      const std::size_t start = i;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - start < 5) {
        numbers[k] = numbers[k] * 10 + (bytes[i] - '0');
        ++i;
      }
      ok = i > start && i < bytes.size() && bytes[i] == (k == 0 ? ';' : 'R');
      ++i;
    }
    if (!ok || numbers[0] < 1 || numbers[1] < 1) continue;
    bytes.erase(at, i - at);
    return CursorPosition{numbers[0], numbers[1]};
  }
  return std::nullopt;
}

// Words of a text in lines of at most `width` characters; a longer word is cut.
std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    while (static_cast<int>(line.size()) > width) {
      lines.push_back(line.substr(0, static_cast<std::size_t>(width)));
      line.erase(0, static_cast<std::size_t>(width));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// What a terminal too small for the screen's text shows: the way on, wrapped to the width, in
// the longest form the terminal has room for, so that how to go on is always readable. The
// needed size is the smallest that shows the screen.
std::vector<std::string> SizeRequestLines(int columns, int rows, int neededColumns,
                                          int neededRows) {
  // A size is one word to the wrapping (\x01 is its blanks), so "80 x 25" is never split.
  const std::string size = std::to_string(columns) + "\x01x\x01" + std::to_string(rows);
  const std::string needed =
      std::to_string(neededColumns) + "\x01x\x01" + std::to_string(neededRows);
  const std::string forms[] = {
      "OLMA needs a window of at least " + needed + " for this screen; this one is " + size +
          ". Make the window larger or its font smaller, or press Alt+X to quit.",
      "OLMA needs " + needed + ", not " + size +
          ": make the window larger or its font smaller, or press Alt+X to quit.",
      "OLMA needs " + needed + ", not " + size + ": enlarge it, or Alt+X to quit.",
      "Needs " + needed + ". Alt+X quits.",
  };
  std::vector<std::string> lines;
  for (const std::string& form : forms) {
    lines = WrapWords(form, columns);
    if (static_cast<int>(lines.size()) <= rows) break;
  }
  if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<std::size_t>(rows));
  for (std::string& line : lines) std::replace(line.begin(), line.end(), '\x01', ' ');
  return lines;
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
  DotGrid SymbolDots() const override { return encoder_ ? encoder_->Dots(Geometry()) : DotGrid{}; }
  void Beep() override { guard_.Write("\a"); }
  void BeginChild() override;
  void EndChild() override;

  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override;
  void EnableMouse(bool on) override { guard_.SetMouseReporting(on && mouseAllowed_); }

 private:
  // Where the terminal's cursor stands on a child's main screen.
  enum class MainPlace {
    kKnown,        // the model's row 25 is at terminal row mainOrigin_ + 25, the cursor there
    kAtOutputEnd,  // the child has just ended: the cursor is where its output ends
    kMoved,        // resized since the cursor was put on the model's row 25
  };

  void QueryGraphics();
  // Method, encoder and modes from the environment and the terminal's answers.
  void ChooseGraphics();
  // Takes the replies the key decoder found; late graphics answers may change the method.
  void TakeReplies();
  // A reply that is not awaited: graphics answers are kept for the next choice of method.
  void KeepReply(const std::string& reply);
  // Feeds what the terminal sends to the key decoder until `done` holds or the time is up, so
  // keys typed meanwhile are kept and replies are recognised wherever they fall.
  void ReadUntil(Clock::time_point deadline, const std::function<bool()>& done);
  // Acts on the signals that arrived; throws TerminalEnded for the ones that end the program.
  void HandleSignals();
  void ReadSize();
  TerminalGeometry Geometry() const;
  // Shows what the program last asked for after the terminal's content was lost.
  void Repaint();
  // The terminal's content is unknown: the next text frame clears it and is painted in full.
  void Invalidate() {
    shown_.reset();
    clearFirst_ = true;
  }
  void PaintText();
  // The rows and columns of `frame` the terminal has room for (all of them in a terminal of
  // 80 x 25 or more), keeping `last` while it leaves out only filler; nothing when the text
  // does not fit.
  std::optional<ScreenFit> Fit(const TextScreen& frame, const std::optional<ScreenFit>& last) const;
  void ShowSizeRequest();
  // A terminal too small for a screen's text is asked to grow, once, where the request can
  // reach the window (not through tmux or GNU screen).
  void AskToGrow();
  // Whether the frame is drawn over a child's output on the main screen: the frames that
  // change only the status row (the prompt, an error line), with no cursor elsewhere.
  bool OverChildOutput(const TextScreen& frame) const;
  // False when the frame's status row does not fit the terminal.
  bool PaintOverChildOutput();
  // Finds where the model's row 25 goes on the main screen: after the child's output, or,
  // after a resize, where the terminal has moved the cursor.
  void PlaceOnMain();
  // Back to the program's own screen, which is then painted in full.
  void ToProgramScreen();
  // The screen fits the terminal (again): the size request gives way to the program's screen.
  void LeaveSizeRequest();
  std::optional<CursorPosition> AskCursorPosition();
  // The next key for the program; while the terminal is too small the user cannot see what a
  // key would do: Alt+X and Ctrl+C end the program, other keys beep and are dropped.
  std::optional<Key> NextKey(Clock::time_point now);
  // Gives the terminal back and stops until continued (with the whole job when the user asked
  // by the suspend key), then shows everything again.
  void Suspend(bool group);
  void Resume();

  TerminalGuard guard_;
  KeyDecoder decoder_;
  WriterOptions options_;
  TerminalAnswers answers_;
  // Inside tmux: what it told, whether the picture goes through its passthrough, whether a
  // focus-in came (tmux has redrawn the pane over the picture), and whether focus-events was
  // turned on for the picture and must be turned off again.
  TmuxFacts tmux_;
  bool throughTmux_ = false;
  bool focusIn_ = false;
  bool tmuxFocusSet_ = false;
  bool followingFocus_ = false;
  // Focus reports from tmux tell when the pane is shown again after a window switch: on while
  // a picture is shown through tmux.
  void FollowTmuxFocus(bool on);
  bool rechoose_ = false;  // a late answer waits for the picture on show to go
  GraphicsMethod method_ = GraphicsMethod::kNone;
  std::unique_ptr<GraphicsEncoder> encoder_;
  std::set<int> modes_;
  bool separateScreens_ = true;
  bool mouseAllowed_ = true;  // OLMA_MOUSE=off leaves the mouse to the terminal

  int columns_ = 80;
  int rows_ = 25;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  // Smaller than 80 x 25: the screen is shown through a fit.
  bool small_ = false;
  // The screen's text does not fit: the message is shown and keys are not the program's.
  bool tooSmall_ = false;
  bool sizeRequestShown_ = false;
  std::optional<ScreenFit> fit_;  // the rows and columns shown_ was painted through
  bool growAsked_ = false;
  bool growHeard_ = true;  // a request to resize reaches the window
  // The size asked for at start-up and the size before; whether the terminal took it.
  int askedRows_ = 0;
  int askedColumns_ = 0;
  int oldRows_ = 0;
  int oldColumns_ = 0;
  bool growPending_ = false;
  bool growHonoured_ = false;

  TextScreen current_;  // the last text frame the program asked for
  bool hasCurrent_ = false;
  std::optional<TextScreen> shown_;  // what the terminal shows, when known
  bool clearFirst_ = true;           // the terminal's content is unknown outside the screen too
  bool pictureLost_ = false;         // a resize or the size request wiped the picture
  const GraphicsScreen* graphics_ = nullptr;  // the picture on show, if any
  bool inChild_ = false;
  // A child's output on the main screen: the screen it was given, as painted at the top-left
  // there, and the frame drawn over the output since. The program's own screen is on the
  // alternate screen, so the output stays readable behind a help window and comes back after.
  std::optional<TextScreen> mainBase_;
  TextScreen mainShown_;
  int mainOrigin_ = 0;
  ScreenFit mainFit_;  // the rows and columns the main screen's frames are painted through
  MainPlace mainPlace_ = MainPlace::kKnown;
  bool restored_ = false;
  bool resumed_ = false;
};

bool TerminalDevice::Open(std::string& error) {
  if (!guard_.Open(error)) return false;
  const GetEnv& env = ProcessEnvironment();
  options_.colours = ChooseColourMode(env);
  options_.utf8 = Utf8Locale(env);
  separateScreens_ = HasAlternateScreen(env("TERM"), env("STY"), env("TMUX"));
  mouseAllowed_ = MouseAllowed(env);
  growHeard_ = !(env("TMUX") && *env("TMUX")) && !(env("STY") && *env("STY"));
  ReadSize();
  guard_.Enter();
  QueryGraphics();
  return true;
}

void TerminalDevice::AskToGrow() {
  growAsked_ = true;
  oldRows_ = rows_;
  oldColumns_ = columns_;
  askedRows_ = std::max(rows_, kScreenRows);
  askedColumns_ = std::max(columns_, kScreenColumns);
  growPending_ = true;
  guard_.Write("\x1b[8;" + std::to_string(askedRows_) + ";" + std::to_string(askedColumns_) + "t");
  // A terminal that does it does it at once; waiting for its resize signal a moment spares
  // the user a glimpse of the request to enlarge. The signal itself is handled as usual.
  guard_.WaitForSignal(kGrowTime);
  HandleSignals();
}

void TerminalDevice::QueryGraphics() {
  const GetEnv& env = ProcessEnvironment();
  if (InsideTmux(env)) tmux_ = AskTmux(env);
  if (NeedsGraphicsQueries(env)) {
    guard_.Write(GraphicsQueries());
    // The round ends with the DA1 answer or the time limit.
    std::string replies;
    ReadUntil(Clock::now() + std::chrono::milliseconds(150), [&] {
      while (auto reply = decoder_.TakeReply()) replies += *reply;
      return GraphicsAnswersComplete(replies);
    });
    std::string rest;
    answers_ = ParseGraphicsAnswers(replies, rest);
  }
  ChooseGraphics();
}

void TerminalDevice::ChooseGraphics() {
  const GetEnv& env = ProcessEnvironment();
  method_ = ChooseGraphicsMethod(env, answers_, nullptr, &tmux_);
  throughTmux_ = ThroughTmux(env, method_);
  // Through tmux the picture is drawn by the outer terminal, known by what tmux keeps of it.
  const GetEnv outer = throughTmux_ ? ClientEnvironment(tmux_) : env;
  EncoderSettings settings;
  settings.colours = options_.colours;
  settings.utf8 = Utf8Locale(env);
  SixelLimits(answers_, settings.sixelMaxWidth, settings.sixelMaxHeight);
  settings.kittyFrameEdits = KittyFrameEdits(outer);
  settings.kittyPieces = KittyPieces(outer);
  settings.sixelCellRows = SixelCellRows(outer);
  settings.tmuxPassthrough = throughTmux_;
  settings.paneTop = tmux_.paneTop;
  settings.paneLeft = tmux_.paneLeft;
  encoder_ = MakeGraphicsEncoder(method_, settings);
  modes_ = OfferedModes(method_, env, answers_);
}

void TerminalDevice::KeepReply(const std::string& reply) {
  if (reply == "\x1b[I") focusIn_ = true;
  if (MergeGraphicsAnswers(reply, answers_)) rechoose_ = true;
}

void TerminalDevice::FollowTmuxFocus(bool on) {
  if (on == followingFocus_) return;
  followingFocus_ = on;
  const GetEnv& env = ProcessEnvironment();
  // tmux tells a pane of a window switch only with its focus-events option on: it is turned on
  // while the picture is shown and back off after, so tmux is left as the user set it.
  if (on && !tmux_.focusEvents && !tmuxFocusSet_) tmuxFocusSet_ = SetTmuxFocusEvents(env, true);
  if (!on && tmuxFocusSet_) {
    SetTmuxFocusEvents(env, false);
    tmuxFocusSet_ = false;
  }
  if (!guard_.onMainScreen()) guard_.Write(on ? "\x1b[?1004h" : "\x1b[?1004l");
}

void TerminalDevice::TakeReplies() {
  while (auto reply = decoder_.TakeReply()) KeepReply(*reply);
  if (focusIn_ && graphics_ && throughTmux_) {
    // The pane is shown again (a window switch): tmux has drawn its cells over the picture.
    focusIn_ = false;
    Repaint();
  }
  focusIn_ = false;
  if (!rechoose_ || graphics_) return;
  // A late answer may improve the method and its limits for the next drawing, but not change
  // the modes the program has already probed at start-up.
  rechoose_ = false;
  const GetEnv& env = ProcessEnvironment();
  const GraphicsMethod method = ChooseGraphicsMethod(env, answers_, nullptr, &tmux_);
  if (OfferedModes(method, env, answers_) == modes_) ChooseGraphics();
}

void TerminalDevice::Restore() {
  if (restored_) return;
  restored_ = true;
  if (graphics_ && encoder_ && !guard_.onMainScreen()) guard_.Write(encoder_->Hide(Geometry()));
  if (graphics_ && throughTmux_) FollowTmuxFocus(false);
  graphics_ = nullptr;
  guard_.Close();
}

void TerminalDevice::ReadSize() {
  const int oldColumns = columns_, oldRows = rows_;
  if (const std::optional<TerminalGeometry> size = guard_.Size()) {
    columns_ = size->columns;
    rows_ = size->rows;
    pixelWidth_ = size->pixelWidth;
    pixelHeight_ = size->pixelHeight;
  } else {
    // A terminal that does not say its size is taken to be the PC screen's.
    columns_ = kScreenColumns;
    rows_ = kScreenRows;
    pixelWidth_ = pixelHeight_ = 0;
  }
  small_ = columns_ < kScreenColumns || rows_ < kScreenRows;
  options_.originRow = std::max(0, (rows_ - kScreenRows) / 2);
  options_.originColumn = std::max(0, (columns_ - kScreenColumns) / 2);
  // Until the next frame chooses again, nothing is left out where there is room for all.
  if (!small_) options_.fit = nullptr;
  if (askedRows_ > 0) {
    const bool asked = rows_ == askedRows_ && columns_ == askedColumns_;
    // The first change after the request tells whether the terminal took it.
    if (growPending_ && (columns_ != oldColumns || rows_ != oldRows)) {
      growPending_ = false;
      growHonoured_ = asked;
    }
    // The old size comes back at the end only while the window has the size it was given.
    if (growHonoured_ && asked) {
      guard_.SetSizeAtEnd(oldRows_, oldColumns_);
    } else {
      guard_.SetSizeAtEnd(0, 0);
    }
  }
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

std::optional<ScreenFit> TerminalDevice::Fit(const TextScreen& frame,
                                             const std::optional<ScreenFit>& last) const {
  return FitScreen(frame, columns_, rows_, last ? &*last : nullptr);
}

void TerminalDevice::PaintText() {
  if (inChild_ || !guard_.entered()) return;
  if (mainBase_ && OverChildOutput(current_) && PaintOverChildOutput()) {
    tooSmall_ = false;
    return;
  }
  const std::optional<ScreenFit> fit = Fit(current_, fit_);
  if (!fit) {
    if (!growAsked_ && growHeard_) {
      // Painted again at once if the terminal takes the size asked for.
      AskToGrow();
      if (inChild_ || !guard_.entered()) return;
      if (Fit(current_, fit_)) {
        PaintText();
        return;
      }
    }
    tooSmall_ = true;
    ShowSizeRequest();
    return;
  }
  LeaveSizeRequest();
  if (!fit_ || !(*fit_ == *fit)) {
    // Other rows and columns: every cell moves.
    Invalidate();
    fit_ = fit;
  }
  // The shown part of a screen too large for the terminal is centred where there is room.
  options_.fit = small_ ? &*fit_ : nullptr;
  options_.originRow = std::max(0, (rows_ - fit_->rows()) / 2);
  options_.originColumn = std::max(0, (columns_ - fit_->columns()) / 2);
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

bool TerminalDevice::OverChildOutput(const TextScreen& frame) const {
  return (!frame.cursorVisible() || frame.cursorRow() == kScreenRows) &&
         SameAboveStatusRow(*mainBase_, frame);
}

bool TerminalDevice::PaintOverChildOutput() {
  // The frame differs from the base in its status row only: the columns that row needs may
  // differ, its rows are the base's (whatever a new choice says, the row count is kept by
  // moving the origin).
  const std::optional<ScreenFit> fit = Fit(current_, mainFit_);
  if (!fit) return false;
  std::string bytes;
  if (separateScreens_ && !guard_.onMainScreen()) {
    guard_.ToMainScreen();
    bytes = "\x1b[?25l";
  }
  TextScreen last = mainShown_;
  if (mainPlace_ != MainPlace::kKnown) {
    if (!bytes.empty()) guard_.Write(bytes);
    bytes.clear();
    PlaceOnMain();
    // Drawn afresh where it now belongs; over itself where the terminal kept it in place.
    last = *mainBase_;
  }
  if (!(*fit == mainFit_)) {
    // The status row is drawn whole through the new choice, on the terminal row it had.
    mainOrigin_ += mainFit_.rows() - fit->rows();
    mainFit_ = *fit;
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell cell = current_.At(kScreenRows, c);
      last.Put(kScreenRows, c, Cell{static_cast<std::uint8_t>(cell.ch ^ 1), cell.attr});
    }
  }
  WriterOptions there = options_;
  there.originRow = mainOrigin_;
  there.originColumn = 0;
  there.fit = small_ ? &mainFit_ : nullptr;
  const std::string frame = RenderFrame(&last, current_, there);
  bytes += frame;
  if (!frame.empty() && !current_.cursorVisible()) {
    // The cursor waits on the model's row 25, where the end of the program, a resize or the
    // switch between the screens expects it (a visible one stands there already).
    bytes += CursorTo(mainOrigin_ + mainFit_.rows(), 1);
  }
  if (!bytes.empty()) guard_.Write(bytes);
  mainShown_ = current_;
  return true;
}

void TerminalDevice::PlaceOnMain() {
  const std::optional<CursorPosition> at = AskCursorPosition();
  int row = mainOrigin_ + mainFit_.rows();
  if (mainPlace_ == MainPlace::kAtOutputEnd) {
    if (!at) {
      // No answer: a new line at the bottom, so that nothing of the output is covered.
      guard_.Write(CursorTo(rows_, 1) + "\n");
      row = rows_;
    } else if (at->column > 1) {
      // The output's last line has no line end: the prompt goes to the next line.
      row = at->row + 1;
      if (row > rows_) {
        guard_.Write("\n");
        row = rows_;
      }
    } else {
      row = at->row;
    }
    // Output shorter than the screen leaves the run screen exactly as the program drew it.
    row = std::max(row, mainFit_.rows());
  } else if (at) {
    row = at->row;
  }
  row = std::clamp(row, 1, rows_);
  mainOrigin_ = row - mainFit_.rows();
  mainPlace_ = MainPlace::kKnown;
}

std::optional<CursorPosition> TerminalDevice::AskCursorPosition() {
  // A report on row 1 looks like Shift or Ctrl+F3; the decoder takes it as a report now.
  decoder_.ExpectCursorReport();
  if (!guard_.Write("\x1b[6n")) return std::nullopt;
  std::optional<CursorPosition> at;
  ReadUntil(Clock::now() + kCursorReportTime, [&] {
    while (!at) {
      std::optional<std::string> reply = decoder_.TakeReply();
      if (!reply) break;
      std::string bytes = *reply;
      at = TakeCursorReport(bytes);
      if (!at) KeepReply(*reply);
    }
    return at.has_value();
  });
  return at;
}

void TerminalDevice::ReadUntil(Clock::time_point deadline, const std::function<bool()>& done) {
  while (!done()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    std::string bytes;
    const TerminalGuard::Input got = guard_.Receive(bytes, left, false);
    if (got == TerminalGuard::Input::kGone) break;
    if (got == TerminalGuard::Input::kBytes) decoder_.Feed(bytes, Clock::now());
  }
}

void TerminalDevice::ToProgramScreen() {
  if (!guard_.onMainScreen()) return;
  if (mainPlace_ == MainPlace::kKnown) {
    // The cursor the switch saves stands on the model's row 25 (see PaintOverChildOutput).
    guard_.Write(CursorTo(mainOrigin_ + mainFit_.rows(), 1));
  }
  guard_.ToAlternateScreen();
  Invalidate();
  pictureLost_ = true;
}

void TerminalDevice::LeaveSizeRequest() {
  tooSmall_ = false;
  // Without a second screen the output is painted over for good.
  if (!separateScreens_) mainBase_.reset();
  ToProgramScreen();
  sizeRequestShown_ = false;
}

void TerminalDevice::ShowSizeRequest() {
  if (separateScreens_) {
    ToProgramScreen();
  } else {
    mainBase_.reset();
  }
  if (sizeRequestShown_) return;
  std::string bytes = "\x1b[0m\x1b[?25l\x1b[2J";
  int row = 1;
  ScreenSize needed{kScreenColumns, kScreenRows};
  if (hasCurrent_) needed = SmallestFit(current_);
  // A size the terminal has already would not help: then the whole screen is asked for.
  if (needed.columns <= columns_ && needed.rows <= rows_) needed = {kScreenColumns, kScreenRows};
  for (const std::string& line : SizeRequestLines(columns_, rows_, needed.columns, needed.rows)) {
    bytes += CursorTo(row++, 1) + line;
  }
  guard_.Write(bytes);
  sizeRequestShown_ = true;
  Invalidate();
  pictureLost_ = true;
}

void TerminalDevice::ShowGraphics(const GraphicsScreen& screen) {
  HandleSignals();
  graphics_ = &screen;
  Invalidate();
  if (inChild_ || !guard_.entered()) return;
  // The picture is scaled into the terminal as it is, wherever the text screen it came from
  // fits; where that does not, neither would the screen it goes back to.
  if (small_ && hasCurrent_ && !Fit(current_, fit_)) {
    tooSmall_ = true;
    ShowSizeRequest();
    return;
  }
  LeaveSizeRequest();
  std::string bytes;
  // The encoder paints only what it thinks changed; after the picture was wiped it starts afresh.
  if (throughTmux_) FollowTmuxFocus(true);
  if (pictureLost_) {
    bytes = encoder_->Hide(Geometry());
    pictureLost_ = false;
  }
  bytes += encoder_->Show(screen, Geometry());
  guard_.Write(bytes);
}

void TerminalDevice::LeaveGraphics() {
  if (graphics_ && throughTmux_) FollowTmuxFocus(false);
  if (graphics_ && !guard_.onMainScreen()) guard_.Write(encoder_->Hide(Geometry()));
  graphics_ = nullptr;
  TakeReplies();
  Invalidate();
}

void TerminalDevice::Repaint() {
  Invalidate();
  pictureLost_ = true;
  sizeRequestShown_ = false;
  // The terminal may have moved the child's output about; it is not painted over.
  if (mainBase_ && mainPlace_ == MainPlace::kKnown) mainPlace_ = MainPlace::kMoved;
  if (graphics_ && throughTmux_) {
    // A resize or a zoom may have moved the pane in the client: the picture goes where it is.
    const TmuxFacts now = AskTmux(ProcessEnvironment());
    if (now.known && (now.paneLeft != tmux_.paneLeft || now.paneTop != tmux_.paneTop)) {
      tmux_.paneLeft = now.paneLeft;
      tmux_.paneTop = now.paneTop;
      ChooseGraphics();
    }
  }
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
  mainBase_.reset();
  // The child writes on the main screen, whose old content goes up into its scrollback; there
  // it finds the screen it was given at the top-left, with the cursor where the program left it.
  if (separateScreens_) {
    guard_.ToMainScreen();
    guard_.SetOutputOnMain(true);
  }
  std::string bytes = "\x1b[0m" + CursorTo(rows_, 1) +
                      std::string(static_cast<std::size_t>(rows_), '\n') + "\x1b[H";
  // The whole terminal in the screen's current colours, as the PC's cleared screen is, and the
  // child writes in them too (what it prints after a reset of its own is in the terminal's).
  const std::string colours = AttributeSgr(current_.currentAttribute(), options_.colours);
  bytes += colours + "\x1b[2J";
  TextScreen screen = current_;
  screen.ShowCursor(true);
  mainFit_ = ScreenFit();
  const std::optional<ScreenFit> fit =
      hasCurrent_ && !graphics_ ? Fit(screen, fit_) : std::optional<ScreenFit>();
  if (fit) {
    mainFit_ = *fit;
    WriterOptions topLeft = options_;
    topLeft.originRow = topLeft.originColumn = 0;
    topLeft.fit = small_ ? &mainFit_ : nullptr;
    bytes += RenderFrame(nullptr, screen, topLeft);
    // The child leaves the cursor somewhere in its output, hidden again once it is done.
    screen.ShowCursor(false);
    mainBase_ = screen;
    mainShown_ = screen;
  }
  bytes += colours;
  guard_.Write(bytes);
  guard_.BeginChild();
  inChild_ = true;
  Invalidate();
  sizeRequestShown_ = false;
}

void TerminalDevice::EndChild() {
  if (!inChild_) return;
  inChild_ = false;
  guard_.EndChild();
  ReadSize();
  Invalidate();
  // Where the output ends is asked when something is first drawn after it.
  mainPlace_ = MainPlace::kAtOutputEnd;
}

void TerminalDevice::Suspend(bool group) {
  if (graphics_ && throughTmux_) FollowTmuxFocus(false);
  if (graphics_ && !guard_.onMainScreen()) guard_.Write(encoder_->Hide(Geometry()));
  guard_.Suspend(group);
  Resume();
  resumed_ = true;  // the SIGCONT that woke us is handled already
}

void TerminalDevice::Resume() {
  if (guard_.entered()) {
    guard_.Reapply();
  } else {
    guard_.Enter();
  }
  if (mainBase_) {
    // A child's output stays on the main screen; the shell has written after it meanwhile, so
    // the prompt goes where the terminal's cursor now is.
    if (separateScreens_) guard_.SetOutputOnMain(true);
    mainPlace_ = MainPlace::kAtOutputEnd;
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
        if (!inChild_) Suspend(false);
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

std::optional<Key> TerminalDevice::NextKey(Clock::time_point now) {
  // Clicks are on the screen as it is shown now: centred, or over a child's output on the
  // main screen, at its left edge.
  if (mainBase_ && guard_.onMainScreen()) {
    decoder_.SetScreenOrigin(mainOrigin_, 0);
    decoder_.SetScreenFit(small_ ? mainFit_ : ScreenFit());
  } else {
    decoder_.SetScreenOrigin(options_.originRow, options_.originColumn);
    decoder_.SetScreenFit(options_.fit ? *options_.fit : ScreenFit());
  }
  while (auto key = decoder_.Next(now)) {
    // In raw mode the suspend key arrives as a character; nothing in the program takes it.
    if (*key == Key::Char(kCtrlZ) && guard_.suspendKeyOn()) {
      Suspend(true);
      now = Clock::now();
      continue;
    }
    if (!tooSmall_) return key;
    if (key->isMouse()) continue;  // nothing of the screen is there to click
    if (*key == Key::Extended(scan::kAltX) || *key == Key::Char(3)) throw TerminalEnded{0};
    Beep();
  }
  return std::nullopt;
}

std::optional<Key> TerminalDevice::Read(std::optional<std::chrono::milliseconds> timeout) {
  const auto start = Clock::now();
  const std::optional<Clock::time_point> deadline =
      timeout ? std::optional(start + *timeout) : std::nullopt;
  for (bool first = true;; first = false) {
    HandleSignals();
    auto now = Clock::now();
    if (auto key = NextKey(now)) {
      // With the mouse left to the terminal, a report it sends anyway is no event of ours.
      if (!key->isMouse() || mouseAllowed_) return key;
      continue;
    }
    if (!first && deadline && now >= *deadline) return std::nullopt;

    std::optional<std::chrono::milliseconds> wait;
    if (deadline) {
      wait = std::max(std::chrono::milliseconds(0),
                      std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
    }
    if (auto esc = decoder_.TimeLeft(now)) wait = wait ? std::min(*wait, *esc) : *esc;
    std::string bytes;
    switch (guard_.Receive(bytes, wait, true)) {
      case TerminalGuard::Input::kBytes:
        decoder_.Feed(bytes, Clock::now());
        TakeReplies();
        break;
      case TerminalGuard::Input::kNone:
        break;
      case TerminalGuard::Input::kGone:
        // The terminal is gone (hung up without a signal reaching us).
        throw TerminalEnded{SIGHUP};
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
