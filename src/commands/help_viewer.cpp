#include "commands/help_viewer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>

#include "errors/error_handler.h"
#include "platform/error_numbers.h"
#include "platform/system.h"
#include "screen/console.h"
#include "screen/cp437.h"
#include "state/program_state.h"
#include "ui/colour_roles.h"
#include "ui/keys.h"
#include "ui/mouse.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"
#include "ui/window_stack.h"

namespace olma {

namespace {

// The help window and its scroll bar.
constexpr int kLeft = 16, kTop = 6, kRight = 65, kBottom = 20;
constexpr int kTextColumn = 17;
constexpr int kBarColumn = 65;
constexpr char kUpArrow = '\x18', kDownArrow = '\x19';
constexpr char kTrackCell = '\xB0', kThumbCell = '\xDB';

// Reads a file's lines through the System a block at a time. A line ends at CR LF, at LF alone
// or at a CR alone, and the end of the file ends a last line without one; the line's text never
// holds the CR or LF. A failed read keeps what it had, so the step can simply be tried again.
// Of a long line only the start is kept, as much as the window can show and the topic markers
// need; of the rest only what the UTF-8 decision needs is remembered.
class LineReader {
 public:
  // Enough bytes for a full window line of four-byte characters, and for a topic marker.
  static constexpr std::size_t kKeptBytes = 4 * HelpWindow::kTextWidth + 8;

  // A file that cannot be read in about this long counts as not found: the time, not only the
  // memory, of reading it is bounded (a sparse file of gigabytes in one line, say).
  static constexpr std::chrono::milliseconds kReadingTime{1000};
  // How often the keyboard is looked at while the file is read.
  static constexpr std::chrono::milliseconds kKeyCheck{50};

  // `stop` is asked now and then while the file is read; true ends the reading as cancelled().
  LineReader(System& sys, int fd, std::function<bool()> stop)
      : sys_(sys), fd_(fd), stop_(std::move(stop)) {
    // A file read at once leaves keys typed ahead to the viewer.
    lastCheck_ = std::chrono::steady_clock::now();
    deadline_ = lastCheck_ + kReadingTime;
  }

  // 0 with the next line, or a run-time error number (input past end when no line is left,
  // file not found when the reading takes too long). After cancelled() every line is empty.
  int ReadLine(std::string& line) {
    while (true) {
      if (cancelled_) {
        line.clear();
        return 0;
      }
      if (pos_ == got_) {
        if (int e = CheckTime()) return e;
        if (cancelled_) continue;
        std::size_t got = 0;
        if (int e = sys_.Read(fd_, buffer_.data(), buffer_.size(), got)) return e;
        if (got == 0) {
          if (!started_) return err::kInputPastEnd;
          break;
        }
        got_ = got;
        pos_ = 0;
      }
      if (dropping_ && pending_.empty() && !afterCr_) {
        // Plain ASCII past the kept start is neither kept nor checked: skipped in one sweep.
        std::size_t p = pos_;
        while (p < got_ && !Notable(static_cast<unsigned char>(buffer_[p]))) ++p;
        pos_ = p;
        if (pos_ == got_) continue;
      }
      const char c = buffer_[pos_++];
      if (afterCr_) {
        afterCr_ = false;
        if (c == '\n') continue;
      }
      if (c == '\n') break;
      if (c == '\r') {
        afterCr_ = true;
        break;
      }
      started_ = true;
      Add(c);
    }
    if (!pending_.empty()) droppedInvalid = true;
    pending_.clear();
    dropping_ = false;
    line = std::move(partial_);
    partial_.clear();
    started_ = false;
    return 0;
  }

  // Whether the dropped rests of the lines held bytes beyond ASCII, and whether any of them was
  // not UTF-8.
  bool droppedNonAscii = false;
  bool droppedInvalid = false;
  // The reading was ended by the stop check.
  bool cancelled() const { return cancelled_; }

 private:
  // A clock read per block is cheap; the keyboard is looked at less often. Past the time the
  // step fails; a retry gets as long again.
  int CheckTime() {
    const auto now = std::chrono::steady_clock::now();
    if (stop_ && now - lastCheck_ >= kKeyCheck) {
      lastCheck_ = now;
      if (stop_()) {
        cancelled_ = true;
        return 0;
      }
    }
    if (now < deadline_) return 0;
    deadline_ = now + kReadingTime;
    return err::kFileNotFound;
  }

  static bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }
  // A line end, or a byte the UTF-8 decision must see.
  static bool Notable(unsigned char b) { return b == '\n' || b == '\r' || b >= 0x80; }

  void Add(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (!dropping_) {
      // The kept start ends between two characters, so it decodes as the whole line would.
      if (partial_.size() < kKeptBytes || (Continuation(b) && partial_.size() < kKeptBytes + 3)) {
        partial_ += c;
        return;
      }
      dropping_ = true;
    }
    if (b < 0x80 && pending_.empty()) return;
    droppedNonAscii = droppedNonAscii || b >= 0x80;
    // One character at a time, checked as the decoder checks it.
    if (pending_.empty() && Continuation(b)) {
      droppedInvalid = true;
      return;
    }
    if (!pending_.empty() && !Continuation(b)) {
      droppedInvalid = true;
      pending_.clear();
      if (b < 0x80) return;
    }
    pending_ += c;
    const auto lead = static_cast<unsigned char>(pending_[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (pending_.size() < length) return;
    if (!cp437::Utf8ToText(pending_, '?')) droppedInvalid = true;
    pending_.clear();
  }

  System& sys_;
  int fd_;
  std::function<bool()> stop_;
  std::chrono::steady_clock::time_point deadline_, lastCheck_;
  bool cancelled_ = false;
  std::array<char, 64 * 1024> buffer_{};
  std::size_t pos_ = 0, got_ = 0;
  std::string partial_;
  std::string pending_;  // the start of a dropped character
  bool dropping_ = false;
  bool started_ = false;
  bool afterCr_ = false;
};

bool HasNonAscii(const std::string& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A help file written with a modern editor is UTF-8: when every line decodes as UTF-8 and some
// line is not plain ASCII, show the decoded text (characters the code page lacks as "?").
// Anything else is taken as code page 437 and shown as stored.
// The dropped rests of long lines count as well.
void DecodeIfUtf8(std::vector<std::string>& lines, const LineReader& reader) {
  if (reader.droppedInvalid) return;
  if (!reader.droppedNonAscii && std::none_of(lines.begin(), lines.end(), HasNonAscii)) return;
  std::vector<std::string> decoded;
  decoded.reserve(lines.size());
  for (const std::string& line : lines) {
    auto text = cp437::Utf8ToText(line, '?');
    if (!text) return;
    decoded.push_back(std::move(*text));
  }
  lines = std::move(decoded);
}

}  // namespace

bool HelpWindow::LoadHelpFile() {
  ErrorHandler& errors = errors_;
  int fd = -1;
  if (!errors.Step([&] { return sys_.OpenRead(files_.HelpFileName, fd); })) return false;
  // Esc, a global hot key (which stays pending) or a request to end (thrown out of the key
  // poll) stop the reading; other keys are dropped, as while a data file is read.
  const Abort abortBefore = state_.abortCode();
  LineReader reader(sys_, fd, [&] {
    KeyResult key;
    state_.Cancel();  // no second viewer from F1 here
    if (keys_.TryGetKey(key) == Abort::kHotKey) return true;
    state_.RestoreAbort(abortBefore);
    return key.scan == 0 && key.code == chr::kEsc;
  });
  // The file is closed on every way out, an end request's exception included.
  struct Closer {
    System& sys;
    int& fd;
    ~Closer() {
      if (fd >= 0) sys.Close(fd);
    }
  } closer{sys_, fd};
  auto closeFile = [&] {
    errors.Step([&] { return sys_.Close(fd); });
    fd = -1;
  };

  std::string first;
  if (!errors.Step([&] { return reader.ReadLine(first); }) || reader.cancelled()) {
    closeFile();
    return false;
  }
  const bool utf8Mark = first.rfind("\xEF\xBB\xBF", 0) == 0;
  if (utf8Mark) first.erase(0, 3);
  // The count is a signed 16-bit number: a larger one is an overflow, a negative one no lines.
  int count = 0;
  if (!ToInt16(TextValue(first), count)) {
    errors.Fail(err::kOverflow);
    closeFile();
    return false;
  }
  LineCount = std::max(count, 0);

  HelpLines.assign(static_cast<std::size_t>(LineCount) + 1, std::string());
  for (int i = 1; i <= LineCount; ++i) {
    if (!errors.Step([&] { return reader.ReadLine(HelpLines[i]); }) || reader.cancelled()) {
      closeFile();
      return false;
    }
  }
  closeFile();
  DecodeIfUtf8(HelpLines, reader);

  // The last marker of the topic wins.
  TopLine = 0;
  for (int i = 1; i <= LineCount; ++i) {
    const std::string& line = HelpLines[i];
    if (!line.empty() && line[0] == '#' && line.substr(1, 7) == state_.helpTopic()) TopLine = i;
  }
  return true;
}

void HelpWindow::HelpViewer() {
  if (state_.helpTopic().empty() || !state_.helpEnabled() || !state_.helpFileFound()) return;
  // F1 on an error line raised inside an open viewer opens a second one over it. It gets lines
  // of its own: the outer viewer may be in the middle of reading its file into HelpLines, and
  // finds them, and its place, as they were when the inner one closes.
  struct Outer {
    HelpWindow& w;
    bool nested;
    std::vector<std::string> lines;
    int count = 0, top = 0, thumb = 0;
    double ratio = 0.0;
    ~Outer() {
      if (!nested) {
        w.open_ = false;
        return;
      }
      w.HelpLines = std::move(lines);
      w.LineCount = count;
      w.TopLine = top;
      w.ThumbLength = thumb;
      w.ratio_ = ratio;
    }
  } outer{*this, open_, {}};
  if (outer.nested) {
    outer.lines = std::move(HelpLines);
    outer.count = LineCount;
    outer.top = TopLine;
    outer.thumb = ThumbLength;
    outer.ratio = ratio_;
    HelpLines.clear();
    LineCount = TopLine = ThumbLength = 0;
  }
  open_ = true;

  TextScreen& screen = console_.text();
  const int cursorColumn = screen.cursorColumn(), cursorRow = screen.cursorRow();
  // The cursor comes back as it was: visible over the line editor, hidden over a menu or a box,
  // where a visible one would sit on a frame until the next key.
  const bool cursorWasVisible = screen.cursorVisible();
  screen.ShowCursor(false);
  auto cursorBack = [&] {
    screen.MoveCursor(cursorRow, cursorColumn);
    screen.ShowCursor(cursorWasVisible);
  };
  // A save the error line skipped leaves nothing to restore.
  if (!windows_.Save(1, 25, 80, 1)) {
    cursorBack();
    return;
  }
  out_.ShowStatus(4);
  if (!LoadHelpFile() || LineCount == 0) {
    windows_.Restore();
    cursorBack();
    return;
  }
  if (TopLine == 0) TopLine = 1;

  if (!windows_.OpenWindow(kLeft, kTop, kRight, kBottom, Shadow::kWith, role::kHelpFrame,
                           role::kHelpTitle, role::kHelpShadow, "Help")) {
    windows_.Restore();
    cursorBack();
    return;
  }
  out_.ShowStatus(5);
  ratio_ = static_cast<double>(kTrackLength) / (kTrackLength + LineCount);
  ThumbLength = 1 + static_cast<int>(kTrackLength * ratio_ + 0.5);
  Redraw();

  // The greatest first line the scrolling keys reach.
  const int lastTop = LineCount - kPageHeight;
  // The wheel scrolls three lines; the scroll bar's arrows a line and its track a page towards
  // the press, and the thumb follows a drag; a press outside the window closes it.
  int grabbed = -1;  // while the thumb is dragged: the row of it that the pointer holds
  MouseScope mouse(keys_, [&, this](const MouseEvent& event) -> std::vector<KeyResult> {
    if (event.kind == MouseEvent::Kind::kWheelUp) return Moves(-3);
    if (event.kind == MouseEvent::Kind::kWheelDown) return Moves(3);
    if (grabbed >= 0 && event.kind == MouseEvent::Kind::kMotion && event.held) {
      // The first line that puts the thumb's top where the pointer takes it.
      const int highest = std::max(lastTop, 1);
      const int wanted = event.row - grabbed - kTop - 1;
      int top = 1;
      while (top < highest && 1 + static_cast<int>(ratio_ * top) < wanted) ++top;
      return Moves(top - TopLine);
    }
    if (!event.press()) {
      if (event.kind == MouseEvent::Kind::kRelease || event.kind == MouseEvent::Kind::kMotion)
        grabbed = -1;
      return {};
    }
    grabbed = -1;
    if (!event.within(kLeft, kTop, kRight, kBottom)) return {CharKey(chr::kEsc)};
    if (event.column != kBarColumn) return {};
    const int upArrow = kTop + 1, downArrow = kTop + 2 + kTrackLength;
    const int thumbTop = kTop + 1 + ThumbPosition();
    if (event.row == upArrow) return Moves(-1);
    if (event.row == downArrow) return Moves(1);
    if (event.row > upArrow && event.row < thumbTop) return {ScanKey(scan::kPgUp)};
    if (event.row >= thumbTop + ThumbLength && event.row < downArrow) return {ScanKey(scan::kPgDn)};
    if (event.row >= thumbTop && event.row < thumbTop + ThumbLength) grabbed = event.row - thumbTop;
    return {};
  });
  KeyResult key;
  while (true) {
    // F1 must not open a second viewer over this one.
    state_.Cancel();
    if (keys_.GetKey(key) == Abort::kHotKey) break;
    if (key.scan == 0) {
      if (key.code == chr::kEsc) break;
      keys_.Beep();
      continue;
    }
    switch (key.scan) {
      case scan::kCtrlPgUp:
        TopLine = 1;
        Redraw();
        break;
      case scan::kCtrlPgDn:
        TopLine = std::max(lastTop, 1);
        Redraw();
        break;
      case scan::kPgUp:
        if (TopLine != 1) {
          TopLine = std::max(TopLine - kPageHeight, 1);
          Redraw();
        }
        break;
      case scan::kPgDn:
        if (TopLine != lastTop) {
          TopLine += kPageHeight;
          if (TopLine + kPageHeight + 1 > LineCount) TopLine = lastTop;
          TopLine = std::max(TopLine, 1);
          Redraw();
        }
        break;
      case scan::kUp:
        if (TopLine > 1) {
          --TopLine;
          Redraw();
        }
        break;
      case scan::kDown:
        if (TopLine + kPageHeight + 1 <= LineCount) {
          ++TopLine;
          Redraw();
        }
        break;
      default:
        keys_.Beep();
        break;
    }
  }

  windows_.Restore();
  windows_.Restore();
  cursorBack();
}

int HelpWindow::ThumbPosition() const {
  return 1 + static_cast<int>(ratio_ * TopLine);
}

void HelpWindow::DrawScrollBar() {
  const int position = ThumbPosition();
  std::string track(static_cast<std::size_t>(position - 1), kTrackCell);
  track.append(static_cast<std::size_t>(ThumbLength), kThumbCell);
  if (static_cast<int>(track.size()) < kTrackLength)
    track.append(static_cast<std::size_t>(kTrackLength) - track.size(), kTrackCell);
  out_.PrintAt(kBarColumn, kTop + 1, role::kHelpScrollBar, std::string(1, kUpArrow));
  for (int k = 1; k <= kTrackLength; ++k)
    out_.PrintAt(kBarColumn, kTop + 1 + k, role::kHelpScrollBar, std::string(1, track[k - 1]));
  out_.PrintAt(kBarColumn, kTop + 2 + kTrackLength, role::kHelpScrollBar,
               std::string(1, kDownArrow));
}

void HelpWindow::DrawText() {
  for (int i = 1; i <= kPageHeight; ++i) {
    const int index = TopLine + i - 1;
    if (index > LineCount) break;
    std::string text = HelpLines[static_cast<std::size_t>(index)];
    text.resize(kTextWidth, ' ');
    out_.PrintAt(kTextColumn, kTop + i, role::kHelpText, text);
  }
}

}  // namespace olma
