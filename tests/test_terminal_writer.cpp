#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>

#include "screen/cp437.h"
#include "terminal/colour_mode.h"
#include "terminal/terminal_writer.h"

namespace olma {
namespace {

// What the DEC line-drawing set shows for the bytes 0x5f-0x7e.
const char* const kDecLineDrawing[32] = {" ", "◆", "▒", "␉", "␌", "␍", "␊", "°", "±", "␤", "␋",
                                         "┘", "┐", "┌", "└", "┼", "⎺", "⎻", "─", "⎼", "⎽", "├",
                                         "┤", "┴", "┬", "│", "≤", "≥", "π", "≠", "£", "·"};

// A small terminal that understands exactly the sequences the writer may send, so a frame's
// bytes can be replayed and compared with the screen they were meant to show. A 7-bit one takes
// only ASCII bytes and the G0 switches between ASCII and DEC line drawing.
class ReplayTerminal {
 public:
  // Cells start as "?" with the SGR "unset", which no attribute produces, so a cell that a first
  // paint leaves out fails the comparison instead of passing for a blank.
  ReplayTerminal(int rows, int columns, bool sevenBit = false)
      : rows_(rows),
        columns_(columns),
        sevenBit_(sevenBit),
        cells_(rows * columns, Shown{"?", "unset"}) {}

  // Feeds bytes; returns an error text for anything the writer should not send.
  std::string Feed(const std::string& bytes) {
    // Each pass of the loop consumes one item: a G0 switch, a CSI sequence, a control byte or one
    // character. State changed before an error stays changed, so a terminal that returned an error
    // is no use for further checks.
    std::size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = bytes[i];
      // The SGR flag lives for exactly one item. sgrJustSet_ tells Csi whether the item directly
      // before was an SGR, and any character or other sequence in between ends that.
      sgrJustSet_ = lastWasSgr_;
      lastWasSgr_ = false;
      // Without sevenBit_ this branch is skipped and the same bytes end as "bare ESC", so a G0
      // switch in UTF-8 output is an error.
      if (b == 0x1b && sevenBit_ && i + 1 < bytes.size() && bytes[i + 1] == '(') {
        if (i + 2 >= bytes.size()) return "unfinished G0 designation";
        if (bytes[i + 2] != '0' && bytes[i + 2] != 'B') return "unexpected G0 set";
        lineDrawing_ = bytes[i + 2] == '0';
        i += 3;
      } else if (b == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return "bare ESC";
        // Parameters run up to the first byte in 0x40-0x7e, the CSI final byte. For "\x1b[3;5H"
        // the body is "3;5" and the final is 'H'.
        std::size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
        if (j >= bytes.size()) return "unfinished CSI";
        std::string body = bytes.substr(i + 2, j - i - 2);
        std::string error = Csi(body, bytes[j]);
        if (!error.empty()) return error;
        i = j + 1;
      } else if (b == '\r') {
        // Carriage return cancels a pending wrap. After a character in column 80, "\r\n" therefore
        // moves down one row, not two.
        column_ = 0, pendingWrap_ = false, ++i;
      } else if (b == '\n') {
        // A line feed keeps the column, so it has to follow a carriage return to reach the start
        // of the next row. On the last row a real terminal would scroll the whole picture, which
        // is why it counts as an error.
        if (row_ + 1 >= rows_) return "line feed on the last row scrolls";
        ++row_, pendingWrap_ = false, ++i;
      } else if (b == '\b') {
        if (column_ > 0) --column_;
        pendingWrap_ = false, ++i;
      } else if (b < 0x20) {
        return "control byte " + std::to_string(b);
      } else if (sevenBit_) {
        // UTF-8 lead and continuation bytes are all 0x80 or above, so a multi-byte character that
        // slips into 7-bit output is caught at its first byte.
        if (b >= 0x7f) return "byte " + std::to_string(b) + " for a 7-bit terminal";
        std::string error = Print(lineDrawing_ ? LineDrawing(b) : std::string(1, char(b)));
        if (!error.empty()) return error;
        ++i;
      } else {
        // The lead byte gives the length of the UTF-8 sequence: 0xE2 lies between 0xe0 and 0xf0,
        // so three bytes are taken together and fill one cell.
        std::size_t size = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        std::string error = Print(bytes.substr(i, size));
        if (!error.empty()) return error;
        i += size;
      }
    }
    return "";
  }

  // Rows and columns count from 0 here, while TextScreen and the escape sequences count from 1.
  // Callers convert. Cells are stored row by row, and the index is not checked.
  std::string CharAt(int row, int column) const { return cells_[row * columns_ + column].ch; }
  std::string SgrAt(int row, int column) const { return cells_[row * columns_ + column].sgr; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool lineDrawing() const { return lineDrawing_; }
  // As a child that ends in the line-drawing set leaves the terminal.
  void LeaveLineDrawingOn() { lineDrawing_ = true; }

 private:
  struct Shown {
    std::string ch, sgr;
  };

  // The line-drawing set as the Linux console and tmux have it: DEC's, and arrows and a block
  // for + , - . 0.
  static std::string LineDrawing(unsigned char b) {
    // Feed has already refused 0x7f and above, so the index stays within 0-31. For example 'q' is
    // 0x71, index 18, the horizontal line, and 'x' is 0x78, index 25, the vertical one.
    if (b >= 0x5f) return kDecLineDrawing[b - 0x5f];
    static const std::map<unsigned char, std::string> kMore = {
        {'+', "→"}, {',', "←"}, {'-', "↑"}, {'.', "↓"}, {'0', "█"}};
    auto it = kMore.find(b);
    return it == kMore.end() ? std::string(1, char(b)) : it->second;
  }

  // A wrap left over from the last column is carried out before the character is stored, as real
  // terminals do. That is why filling column 80 is harmless in itself and only a further character
  // moves to the next row, or fails on the last one.
  std::string Print(const std::string& ch) {
    if (pendingWrap_) {
      if (!autoWrap_) return "printed past the last column";
      if (row_ + 1 >= rows_) return "wrapped on the last row: the screen scrolls";
      ++row_, column_ = 0, pendingWrap_ = false;
    }
    cells_[row_ * columns_ + column_] = Shown{ch, sgr_};
    // With auto-wrap off, the cursor stays in the last column and no wrap becomes pending. This
    // lets the bottom-right cell be written without a scroll.
    if (column_ + 1 < columns_) {
      ++column_;
    } else if (autoWrap_) {
      pendingWrap_ = true;  // the terminal waits to wrap until the next character
    }
    return "";
  }

  // Carries out one CSI sequence and returns an error text for a final byte, mode or SGR form
  // outside the expected set. Missing numbers take the default 1, so "\x1b[H" is the top-left
  // corner and "\x1b[10H" is row 10, column 1.
  std::string Csi(const std::string& body, char final) {
    auto number = [](const std::string& s, int fallback) {
      return s.empty() ? fallback : std::stoi(s);
    };
    // SGR leaves a pending wrap alone, while cursor moves and mode changes cancel it. Switching
    // auto-wrap off thus also drops a wrap that was waiting.
    pendingWrap_ = pendingWrap_ && final == 'm';
    switch (final) {
      case 'H': {
        auto semi = body.find(';');
        // Parameters count from 1 and the members from 0: "3;11" gives row_ 2 and column_ 10.
        // Without a semicolon substr takes the whole body as the row.
        row_ = number(body.substr(0, semi), 1) - 1;
        column_ = semi == std::string::npos ? 0 : number(body.substr(semi + 1), 1) - 1;
        break;
      }
      case 'C':
        column_ += number(body, 1);
        break;
      case 'D':
        column_ -= number(body, 1);
        break;
      case 'G':
        column_ = number(body, 1) - 1;
        break;
      case 'm':
        // An SGR must begin with a reset, so that a cell's look depends on this sequence alone and
        // not on what was set before. sgr_ can then be compared as plain text.
        if (body.rfind("0;", 0) == 0) {
          sgr_ = body;
        } else if (sgrJustSet_) {
          // True colour sends the background as a sequence of its own. Joined with ';' the two
          // read as one list, such as "0;38;2;0;0;170;48;2;170;170;170", the form ExpectShows
          // builds.
          sgr_ += ";" + body;  // the second half of an absolute SGR
        } else {
          return "SGR that is not absolute: " + body;
        }
        lastWasSgr_ = true;
        break;
      case 'h':
      case 'l':
        if (body == "?25") {
          cursorVisible_ = final == 'h';
        } else if (body == "?7") {
          autoWrap_ = final == 'h';
        } else {
          return "unexpected mode " + body;
        }
        break;
      default:
        return std::string("unexpected CSI final ") + final;
    }
    // Real terminals clamp a move at the edge. Reporting it instead exposes a wrong position that
    // clamping would hide. The check runs after each accepted sequence, so column_ and row_ are
    // valid when Print uses them.
    if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_) return "cursor off screen";
    return "";
  }

  int rows_, columns_;
  bool sevenBit_;
  bool lineDrawing_ = false;
  bool lastWasSgr_ = false, sgrJustSet_ = false;
  std::vector<Shown> cells_;
  int row_ = 0, column_ = 0;
  bool pendingWrap_ = false;
  bool autoWrap_ = true;
  bool cursorVisible_ = true;
  // Text printed before the first SGR is stored with "none" and so fails the comparison with any
  // attribute.
  std::string sgr_ = "none";
};

// The terminal shows `screen` at the origin, cell by cell, with the writer's SGR for each
// attribute and the cursor as the screen has it.
void ExpectShows(const ReplayTerminal& t, const TextScreen& screen, const WriterOptions& o) {
  // A failed ASSERT returns from this function only; the test that called it carries on.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell& cell = screen.At(r, c);
      std::string ch = cell.ch == 0 ? " " : cp437::ToUtf8(cell.ch);
      // The parameters as one list, also where they come in two sequences.
      std::string sgr = AttributeSgr(cell.attr, o.colours).substr(2);
      // The substr above removed the leading "\x1b[" and this removes the final 'm'. What may
      // remain is an inner "m\x1b[" between two sequences, which the loop turns into ';'.
      sgr.pop_back();
      for (auto at = sgr.find("m\x1b["); at != std::string::npos; at = sgr.find("m\x1b["))
        sgr.replace(at, 3, ";");
      // The origin counts from 0 and r and c from 1, hence the -1: with originRow 3, screen row 1
      // is terminal row 3.
      ASSERT_EQ(t.CharAt(o.originRow + r - 1, o.originColumn + c - 1), ch) << r << "," << c;
      ASSERT_EQ(t.SgrAt(o.originRow + r - 1, o.originColumn + c - 1), sgr) << r << "," << c;
    }
  }
  ASSERT_EQ(t.cursorVisible(), screen.cursorVisible());
  // Where a hidden cursor rests does not matter, so its position is compared only while it is
  // visible.
  if (screen.cursorVisible()) {
    EXPECT_EQ(t.row(), o.originRow + screen.cursorRow() - 1);
    // The screen's cursor column may be 81, just past the last cell. The terminal has no such
    // column in an 80-wide screen, so 80 is expected.
    EXPECT_EQ(t.column(), o.originColumn + std::min(screen.cursorColumn(), 80) - 1);
  }
}

// Compares from the terminals' top-left corner, so both must have been painted with the origin at
// 0, 0.
void ExpectSameScreen(const ReplayTerminal& a, const ReplayTerminal& b) {
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      ASSERT_EQ(a.CharAt(r, c), b.CharAt(r, c)) << r + 1 << "," << c + 1;
      ASSERT_EQ(a.SgrAt(r, c), b.SgrAt(r, c)) << r + 1 << "," << c + 1;
    }
  }
  ASSERT_EQ(a.cursorVisible(), b.cursorVisible());
  if (a.cursorVisible()) {
    EXPECT_EQ(a.row(), b.row());
    EXPECT_EQ(a.column(), b.column());
  }
}

// Two blank bars in black on light grey around 23 rows of shade in blue on light grey. Few colour
// changes and many non-ASCII cells make it a good measure for the size of a full paint.
TextScreen Desktop() {
  TextScreen s;
  s.ShowCursor(false);
  s.FillBlank(1, 1, 1, 80, 0x70);
  for (int r = 2; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) s.Put(r, c, Cell{0xB0, 0x71});
  s.FillBlank(25, 1, 25, 80, 0x70);
  s.MoveCursor(25, 2);
  s.SetColours(0, 7);
  s.Write("Preparing for work ...");
  return s;
}

// The hidden cursor keeps show and move sequences out of the expected bytes of tests that change
// cells only.
TextScreen Blank() {
  TextScreen s;
  s.ShowCursor(false);
  return s;
}

TEST(TerminalWriter, FirstPaintShowsEveryCellWithinTheByteBudget) {
  const TextScreen desktop = Desktop();
  for (const WriterOptions& o :
       {WriterOptions{}, WriterOptions{ColourMode::k16, 3, 10},
        WriterOptions{ColourMode::kLinux8, 0, 0}, WriterOptions{ColourMode::k256, 2, 5},
        WriterOptions{ColourMode::kTrueColour, 1, 1}}) {
    std::string bytes = RenderFrame(nullptr, desktop, o);
    // The terminal is as wide as origin plus screen, so a column too many is an error, but it has
    // two spare rows below.
    ReplayTerminal t(o.originRow + 27, o.originColumn + 80);
    ASSERT_EQ(t.Feed(bytes), "");
    ExpectShows(t, desktop, o);
  }
  std::string bytes = RenderFrame(nullptr, desktop, WriterOptions{});
  // A full paint hides the cursor, goes home and sets the first colours. Attribute 0x70 is black
  // on light grey, hence 30 and 47.
  EXPECT_TRUE(bytes.starts_with("\x1b[?25l\x1b[H\x1b[0;30;47m")) << bytes.substr(0, 20);
  // Three bytes of UTF-8 for each desktop cell, a row change in two bytes, three SGRs.
  EXPECT_LE(bytes.size(), 6500u);
}

TEST(TerminalWriter, ChangesAreWrittenWithFewBytes) {
  struct Case {
    const char* name;
    void (*change)(TextScreen&);
    std::string bytes;
  };
  const Case cases[] = {
      {"one cell",
       [](TextScreen& s) {
         // Positions are sent counted from 1. Attribute 0x1F is bright white on blue, giving 97
         // and 44.
         s.Put(3, 5, Cell{'A', 0x1F});
       },
       "\x1b[3;5H\x1b[0;97;44mA"},
      {"a highlight in a row",
       [](TextScreen& s) {
         // Column 1 is the default and is left out of the position, and one SGR serves all twenty
         // cells.
         for (int c = 1; c <= 20; ++c) s.Put(10, c, Cell{'x', 0x20});
       },
       "\x1b[10H\x1b[0;30;42mxxxxxxxxxxxxxxxxxxxx"},
      {"a short gap in the same colour is rewritten",
       [](TextScreen& s) {
         // Rewriting the two unchanged blanks costs two bytes, while the jump "\x1b[2C" would cost
         // four.
         s.Put(1, 5, Cell{'A', 0x07});
         s.Put(1, 8, Cell{'B', 0x07});
       },
       "\x1b[1;5H\x1b[0;37;40mA  B"},
      {"a gap in another colour is skipped",
       [](TextScreen& s) {
         // Rewriting the gap here would need its own SGR and another to return to blue. Writing A
         // leaves the cursor in column 6, and two to the right is column 8.
         s.Put(1, 5, Cell{'A', 0x1F});
         s.Put(1, 8, Cell{'B', 0x1F});
       },
       "\x1b[1;5H\x1b[0;97;44mA\x1b[2CB"},
      {"the next row from the last column",
       [](TextScreen& s) {
         // The carriage return and line feed take two bytes where "\x1b[4H" takes four, and they
         // also clear the wrap pending after column 80.
         s.Put(3, 80, Cell{'a', 0x07});
         s.Put(4, 1, Cell{'b', 0x07});
       },
       "\x1b[3;80H\x1b[0;37;40ma\r\nb"},
      {"the bottom-right cell never scrolls",
       [](TextScreen& s) {
         // Auto-wrap is off just for this character and is switched on again at once, since later
         // output relies on it.
         s.Put(25, 80, Cell{0xDB, 0x4E});
       },
       "\x1b[25;80H\x1b[0;93;41m\x1b[?7l\xE2\x96\x88\x1b[?7h"},
      {"code 0 is a blank",
       [](TextScreen& s) {
         s.Put(2, 2, Cell{0, 0x70});
       },
       "\x1b[2;2H\x1b[0;30;47m "},
      {"the cursor is shown where the screen has it",
       [](TextScreen& s) {
         // The cursor is moved first and shown afterwards, so it does not appear at its old place.
         s.MoveCursor(5, 10);
         s.ShowCursor(true);
       },
       "\x1b[5;10H\x1b[?25h"},
      {"nothing changed", [](TextScreen&) {}, ""},
  };
  for (const Case& c : cases) {
    TextScreen last = Blank();
    TextScreen next = last;
    c.change(next);
    std::string bytes = RenderFrame(&last, next, WriterOptions{});
    EXPECT_EQ(bytes, c.bytes) << c.name;
    ReplayTerminal t(25, 80);
    // The terminal is brought to the previous screen first, because the frame of changes assumes
    // that those cells are already there.
    ASSERT_EQ(t.Feed(RenderFrame(nullptr, last, WriterOptions{})), "");
    ASSERT_EQ(t.Feed(bytes), "") << c.name;
    ExpectShows(t, next, WriterOptions{});
  }
}

TEST(TerminalWriter, VisibleCursorReturnsAfterChangesAndHides) {
  TextScreen last = Blank();
  last.MoveCursor(5, 10);
  last.ShowCursor(true);
  TextScreen next = last;
  next.Put(1, 1, Cell{'Z', 0x07});
  // Writing Z moves the terminal's cursor, so it must be put back at 5, 10 although the screen's
  // cursor did not move. It was visible already, so no show sequence follows.
  EXPECT_EQ(RenderFrame(&last, next, WriterOptions{}), "\x1b[H\x1b[0;37;40mZ\x1b[5;10H");
  next = last;
  next.ShowCursor(false);
  EXPECT_EQ(RenderFrame(&last, next, WriterOptions{}), "\x1b[?25l");
}

TEST(TerminalWriter, OriginPlacesTheScreenInsideALargerTerminal) {
  TextScreen last = Blank();
  TextScreen next = last;
  next.Put(1, 1, Cell{'A', 0x07});
  // Origin 2, 10 counts from 0, so screen cell 1, 1 is sent as row 3, column 11.
  EXPECT_EQ(RenderFrame(&last, next, WriterOptions{ColourMode::k16, 2, 10}),
            "\x1b[3;11H\x1b[0;37;40mA");
}

// The low four bits of an attribute are the foreground and bits 4-6 the background. PC colours
// have blue in bit 0 and red in bit 2, SGR numbers the reverse, so PC blue 1 becomes 34 and PC red
// 4 becomes 41. Bright foregrounds use 90-97, or bold plus 30-37 in kLinux8.
TEST(TerminalWriter, ColourModes) {
  struct Case {
    std::uint8_t attr;
    ColourMode mode;
    std::string sgr;
  };
  const Case cases[] = {
      {0x71, ColourMode::k16, "\x1b[0;34;47m"},  // blue on light grey
      {0x1E, ColourMode::k16, "\x1b[0;93;44m"},  // yellow is bright brown
      {0x4C, ColourMode::k16, "\x1b[0;91;41m"},  // light red on red
      {0x36, ColourMode::k16, "\x1b[0;33;46m"},  // brown on cyan
      {0xF8, ColourMode::k16, "\x1b[0;90;47m"},  // blink bit ignored, dark grey
      {0x1E, ColourMode::kLinux8, "\x1b[0;1;33;44m"},
      {0x07, ColourMode::kLinux8, "\x1b[0;37;40m"},
      {0x71, ColourMode::kTrueColour, "\x1b[0;38;2;0;0;170m\x1b[48;2;170;170;170m"},
      {0x6E, ColourMode::kTrueColour, "\x1b[0;38;2;255;255;85m\x1b[48;2;170;85;0m"},
      {0x71, ColourMode::k256, "\x1b[0;38;5;19;48;5;248m"},
      {0x6E, ColourMode::k256, "\x1b[0;38;5;227;48;5;130m"},
      {0xF8, ColourMode::k256, "\x1b[0;38;5;240;48;5;248m"},
  };
  for (const Case& c : cases) EXPECT_EQ(AttributeSgr(c.attr, c.mode), c.sgr) << int(c.attr);

  // The terminal name "linux" outranks an announcement of true colour. A null pointer stands for a
  // variable that is not set.
  EXPECT_EQ(ColourModeFor("linux", "truecolor"), ColourMode::kLinux8);
  EXPECT_EQ(ColourModeFor("xterm-256color", "truecolor"), ColourMode::kTrueColour);
  EXPECT_EQ(ColourModeFor("xterm-256color", "24bit"), ColourMode::kTrueColour);
  EXPECT_EQ(ColourModeFor("xterm", nullptr), ColourMode::k16);
  EXPECT_EQ(ColourModeFor(nullptr, nullptr), ColourMode::k16);
}

TEST(TerminalWriter, HighlightMovingAlongARowStaysSmall) {
  TextScreen last = Desktop();
  for (int c = 1; c <= 20; ++c) last.Put(1, c, Cell{'a', 0x20});
  TextScreen next = Desktop();
  for (int c = 21; c <= 40; ++c) next.Put(1, c, Cell{'a', 0x20});
  std::string bytes = RenderFrame(&last, next, WriterOptions{});
  // Forty cells change in two neighbouring runs: 40 characters, two SGRs of ten bytes and a
  // three-byte home come to 63. Repainting the row from its start to column 80 or repeating
  // colours per cell would soon use up the limit.
  EXPECT_LE(bytes.size(), 100u);
  ReplayTerminal t(25, 80);
  ASSERT_EQ(t.Feed(RenderFrame(nullptr, last, WriterOptions{})), "");
  ASSERT_EQ(t.Feed(bytes), "");
  ExpectShows(t, next, WriterOptions{});
}

// Many random frames in a row: after each the terminal shows exactly that frame.
TEST(TerminalWriter, ReplayedFramesMatchTheScreens) {
  std::uint32_t seed = 12345;
  auto random = [&seed](int n) {
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same frames on
    // each run. The upper bits are used because the low bits of such a generator repeat after
    // short periods.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
  };
  for (const WriterOptions& o :
       {WriterOptions{}, WriterOptions{ColourMode::kLinux8, 1, 7},
        WriterOptions{ColourMode::kTrueColour, 2, 3}, WriterOptions{ColourMode::k256, 0, 0, false},
        WriterOptions{ColourMode::kTrueColour, 0, 0, false}}) {
    // No spare rows or columns here, so running over the bottom or right edge is reported. The
    // same terminal takes all 200 frames, and a cell once left wrong shows up in a later
    // comparison too.
    ReplayTerminal t(o.originRow + 25, o.originColumn + 80, !o.utf8);
    TextScreen last = Blank();
    ASSERT_EQ(t.Feed(RenderFrame(nullptr, last, o)), "");
    for (int frame = 0; frame < 200; ++frame) {
      TextScreen next = last;
      int changes = random(40);
      for (int k = 0; k < changes; ++k) {
        int r = 1 + random(25), c = 1 + random(80), length = 1 + random(6);
        for (int d = 0; d < length && c + d <= 80; ++d) {
          // About two cells in three share the attribute 0x71, so equal-coloured runs and gaps
          // occur next to random colours. Character codes cover 0-255, including those that are
          // control bytes on a terminal.
          next.Put(r, c + d,
                   Cell{static_cast<std::uint8_t>(random(256)),
                        static_cast<std::uint8_t>(random(3) == 0 ? random(256) : 0x71)});
        }
      }
      next.ShowCursor(random(2) == 0);
      // Columns run from 1 to 81 to include the cursor position past the last cell.
      next.MoveCursor(1 + random(25), 1 + random(81));
      ASSERT_EQ(t.Feed(RenderFrame(&last, next, o)), "") << "frame " << frame;
      if (o.utf8) {
        ExpectShows(t, next, o);
      } else {
        // Without UTF-8 the changes must come out as a full paint of the same frame does.
        ReplayTerminal full(o.originRow + 25, o.originColumn + 80, true);
        ASSERT_EQ(full.Feed(RenderFrame(nullptr, next, o)), "");
        ExpectSameScreen(t, full);
        ASSERT_FALSE(t.lineDrawing()) << "frame " << frame;
      }
      last = next;
    }
  }
}

// A terminal smaller than the screen shows the cells of the rows and columns the fit keeps,
// side by side, frame after frame, and never scrolls at its last cell; with every row and
// column kept the bytes are the same as without a fit.
TEST(TerminalWriter, FittedFramesShowTheRowsAndColumnsKept) {
  const ScreenFit whole;
  const TextScreen desktop = Desktop();
  WriterOptions plain, all;
  all.fit = &whole;
  EXPECT_EQ(RenderFrame(nullptr, desktop, all), RenderFrame(nullptr, desktop, plain));

  ScreenFit fit;
  for (int r : {2, 24}) fit.LeaveOutRow(r);
  for (int c : {1, 40, 41, 80}) fit.LeaveOutColumn(c);
  std::uint32_t seed = 777;
  auto random = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
  };
  for (bool utf8 : {true, false}) {
    WriterOptions o;
    o.utf8 = utf8;
    o.fit = &fit;
    ReplayTerminal t(fit.rows(), fit.columns(), !utf8);
    TextScreen last = Blank();
    ASSERT_EQ(t.Feed(RenderFrame(nullptr, last, o)), "");
    for (int frame = 0; frame < 200; ++frame) {
      TextScreen next = last;
      for (int k = random(40); k > 0; --k) {
        const int r = 1 + random(25), c = 1 + random(80);
        next.Put(r, c,
                 Cell{static_cast<std::uint8_t>(random(256)),
                      static_cast<std::uint8_t>(random(3) == 0 ? random(256) : 0x71)});
      }
      // The bottom-right cell shown, so the last cell is written often.
      if (random(4) == 0) next.Put(25, 79, Cell{static_cast<std::uint8_t>('a' + random(26)), 0x1F});
      next.ShowCursor(random(2) == 0);
      next.MoveCursor(1 + random(25), 1 + random(80));
      ASSERT_EQ(t.Feed(RenderFrame(&last, next, o)), "") << "frame " << frame;
      // The changes come out as a full paint of the same frame does.
      ReplayTerminal full(fit.rows(), fit.columns(), !utf8);
      ASSERT_EQ(full.Feed(RenderFrame(nullptr, next, o)), "");
      for (int r = 1; r <= fit.rows(); ++r) {
        for (int c = 1; c <= fit.columns(); ++c) {
          const Cell& cell = next.At(fit.ScreenRow(r), fit.ScreenColumn(c));
          const std::string ch = cell.ch == 0 ? " " : cp437::ToUtf8(cell.ch);
          if (utf8) {
            ASSERT_EQ(t.CharAt(r - 1, c - 1), ch) << frame << ": " << r << "," << c;
          }
          ASSERT_EQ(t.SgrAt(r - 1, c - 1), full.SgrAt(r - 1, c - 1)) << r << "," << c;
          ASSERT_EQ(t.CharAt(r - 1, c - 1), full.CharAt(r - 1, c - 1)) << r << "," << c;
        }
      }
      ASSERT_EQ(t.cursorVisible(), next.cursorVisible());
      if (next.cursorVisible() && fit.RowShown(next.cursorRow()) &&
          fit.ColumnShown(next.cursorColumn())) {
        EXPECT_EQ(t.row(), fit.ShownRow(next.cursorRow()) - 1);
        EXPECT_EQ(t.column(), fit.ShownColumn(next.cursorColumn()) - 1);
      }
      last = next;
    }
  }
}

// The environment as a table, for the colour-mode choice.
GetEnv Environment(std::map<std::string, std::string> vars) {
  // The closure owns the map, and the returned pointers point into it, so they are good only as
  // long as that closure lives. A missing name gives null, as getenv does for an unset variable.
  return [vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

TEST(ColourModeChoice, FollowsWhatTheEnvironmentSaysOfTheTerminal) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    ColourMode mode;
  };
  const std::string xterm = "XTerm(379)";
  // The rows also fix which clue wins. COLORTERM counts for "truecolor" or "24bit" but not for a
  // program's name; XTERM_VERSION counts with an xterm TERM but not with rxvt's; version numbers
  // have a lower limit, 278 being too old and 379 new enough. Inside GNU screen the inherited
  // variables are disregarded and TERM alone separates 16 from 256 colours, even when tmux runs
  // within it.
  const Case cases[] = {
      {"nothing known", {}, ColourMode::k16},
      {"dumb", {{"TERM", "dumb"}}, ColourMode::k16},
      {"plain xterm name, no xterm", {{"TERM", "xterm"}}, ColourMode::k16},
      {"the Linux console keeps its own mapping",
       {{"TERM", "linux"}, {"COLORTERM", "truecolor"}},
       ColourMode::kLinux8},
      {"announced truecolor",
       {{"TERM", "xterm"}, {"COLORTERM", "truecolor"}},
       ColourMode::kTrueColour},
      {"announced 24bit",
       {{"TERM", "xterm-256color"}, {"COLORTERM", "24bit"}},
       ColourMode::kTrueColour},
      {"COLORTERM naming a program",
       {{"TERM", "xterm"}, {"COLORTERM", "rxvt-xpm"}},
       ColourMode::k16},
      {"xterm with TERM=xterm",
       {{"TERM", "xterm"}, {"XTERM_VERSION", xterm}},
       ColourMode::kTrueColour},
      {"xterm-256color without XTERM_VERSION (ssh, sudo)",
       {{"TERM", "xterm-256color"}},
       ColourMode::k256},
      {"an xterm before 24-bit SGR",
       {{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(278)"}},
       ColourMode::k16},
      {"urxvt started from xterm keeps XTERM_VERSION",
       {{"TERM", "rxvt-unicode-256color"}, {"XTERM_VERSION", xterm}},
       ColourMode::k256},
      {"konsole",
       {{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "230805"}},
       ColourMode::kTrueColour},
      {"VTE", {{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}}, ColourMode::kTrueColour},
      {"VTE before 0.36", {{"TERM", "xterm-256color"}, {"VTE_VERSION", "3405"}}, ColourMode::k256},
      {"kitty by TERM", {{"TERM", "xterm-kitty"}}, ColourMode::kTrueColour},
      {"kitty by its window",
       {{"TERM", "xterm-256color"}, {"KITTY_WINDOW_ID", "1"}},
       ColourMode::kTrueColour},
      {"mlterm", {{"TERM", "xterm"}, {"MLTERM", "3.9.3"}}, ColourMode::kTrueColour},
      {"WezTerm",
       {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}},
       ColourMode::kTrueColour},
      {"foot", {{"TERM", "foot"}}, ColourMode::kTrueColour},
      {"foot-extra", {{"TERM", "foot-extra"}}, ColourMode::kTrueColour},
      {"iTerm2",
       {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "iTerm.app"}},
       ColourMode::kTrueColour},
      {"Apple's Terminal has 256 colours only",
       {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "Apple_Terminal"}},
       ColourMode::k256},
      {"a direct-colour terminfo name", {{"TERM", "xterm-direct"}}, ColourMode::kTrueColour},
      {"tmux translates 24-bit for its terminal",
       {{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       ColourMode::kTrueColour},
      {"tmux with default-terminal screen",
       {{"TERM", "screen"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       ColourMode::kTrueColour},
      {"tmux over ssh", {{"TERM", "tmux-256color"}}, ColourMode::kTrueColour},
      {"GNU screen ignores the outer terminal's variables",
       {{"TERM", "screen"},
        {"STY", "1234.pts-0.host"},
        {"XTERM_VERSION", xterm},
        {"COLORTERM", "truecolor"}},
       ColourMode::k16},
      {"GNU screen with 256 colours",
       {{"TERM", "screen.xterm-256color"}, {"STY", "1234.pts-0.host"}, {"XTERM_VERSION", xterm}},
       ColourMode::k256},
      {"tmux inside GNU screen",
       {{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}, {"STY", "1.pts-0.h"}},
       ColourMode::k256},
      {"a screen TERM without TMUX (over ssh)",
       {{"TERM", "screen-256color"}, {"COLORTERM", "truecolor"}},
       ColourMode::k256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColourMode(Environment(c.env)), c.mode) << c.name;
  }
}

TEST(ColourModeChoice, PcColoursTakeSixteenDistinctFixedEntriesOfThe256Palette) {
  const std::array<std::uint8_t, 16>& entries = Palette256OfPc();
  const std::array<int, 16> expected = {16,  19, 34, 37, 124, 127, 130, 248,
                                        240, 63, 83, 87, 203, 207, 227, 231};
  std::set<int> distinct;
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(entries[pc], expected[pc]) << "PC colour " << pc;
    // Entries 0-15 are the terminal's configurable colours, the very colours to avoid.
    EXPECT_GE(entries[pc], 16) << "PC colour " << pc;
    distinct.insert(entries[pc]);
  }
  EXPECT_EQ(distinct.size(), 16u);
  // Light grey, the dialogs' background, on the grey ramp at 168 rather than xterm's 229.
  EXPECT_EQ(Palette256Colour(entries[7]), (Rgb{168, 168, 168}));

  // The rule: each PC colour in turn takes the nearest entry by squared RGB distance among the
  // entries the lower PC colours left.
  auto distance = [](const Rgb& a, const Rgb& b) {
    // The square root is left out, as it would not change which entry is nearest. For PC blue 0,
    // 0, 170 entry 19 (0, 0, 175) is 25 away, while the cube's next lower blue, 135, is 1225 away.
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
  };
  std::set<int> taken;
  for (int pc = 0; pc < 16; ++pc) {
    const Rgb& want = VgaPalette()[pc];
    const int chosen = distance(want, Palette256Colour(entries[pc]));
    for (int entry = 16; entry < 256; ++entry) {
      // Entries held by lower PC colours are out of the running, so the order of this loop is part
      // of the rule. An equally near free entry is accepted by the comparison below.
      if (taken.count(entry) == 0) {
        EXPECT_LE(chosen, distance(want, Palette256Colour(entry))) << pc << " vs " << entry;
      }
    }
    taken.insert(entries[pc]);
  }

  // The palette itself: the cube's corners and the ends of the grey ramp.
  EXPECT_EQ(Palette256Colour(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(Palette256Colour(196), (Rgb{255, 0, 0}));
  // Cube entries are 16 + 36r + 6g + b with the levels 0, 95, 135, 175, 215, 255. 67 - 16 = 51 =
  // 36 + 12 + 3, levels 1, 2 and 3.
  EXPECT_EQ(Palette256Colour(67), (Rgb{95, 135, 175}));
  EXPECT_EQ(Palette256Colour(231), (Rgb{255, 255, 255}));
  // The grey ramp rises by 10 from 8: entry 248 is 8 + 16 * 10 = 168 and entry 255 is 8 + 23 * 10
  // = 238.
  EXPECT_EQ(Palette256Colour(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(Palette256Colour(255), (Rgb{238, 238, 238}));
}

TEST(TerminalWriter, SmallFrameInEachMode) {
  // White on blue, then a line in black on light grey, then a lower-case letter.
  TextScreen last = Blank();
  TextScreen next = last;
  next.Put(1, 1, Cell{'A', 0x1F});
  next.Put(1, 2, Cell{0xC4, 0x70});
  // In the line-drawing set the byte 'q' is the horizontal line. A letter q right after a line
  // therefore shows whether the switch back to ASCII was sent.
  next.Put(1, 3, Cell{'q', 0x70});
  struct Case {
    WriterOptions options;
    std::string bytes;
  };
  const Case cases[] = {
      {{ColourMode::k16, 0, 0}, "\x1b[H\x1b[0;97;44mA\x1b[0;30;47m\xE2\x94\x80q"},
      {{ColourMode::kLinux8, 0, 0}, "\x1b[H\x1b[0;1;37;44mA\x1b[0;30;47m\xE2\x94\x80q"},
      {{ColourMode::k256, 0, 0},
       "\x1b[H\x1b[0;38;5;231;48;5;19mA\x1b[0;38;5;16;48;5;248m\xE2\x94\x80q"},
      {{ColourMode::kTrueColour, 0, 0},
       "\x1b[H\x1b[0;38;2;255;255;255m\x1b[48;2;0;0;170mA"
       "\x1b[0;38;2;0;0;0m\x1b[48;2;170;170;170m\xE2\x94\x80q"},
      // G0 made ASCII before the first character, the line in DEC line drawing, the letter in
      // ASCII again, which it stays in.
      {{ColourMode::k16, 0, 0, false}, "\x1b[H\x1b[0;97;44m\x1b(BA\x1b[0;30;47m\x1b(0q\x1b(Bq"},
      {{ColourMode::k256, 0, 0, false},
       "\x1b[H\x1b[0;38;5;231;48;5;19m\x1b(BA\x1b[0;38;5;16;48;5;248m\x1b(0q\x1b(Bq"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderFrame(&last, next, c.options), c.bytes)
        << static_cast<int>(c.options.colours) << " utf8 " << c.options.utf8;
  }
  // A frame that ends in line drawing switches back at its end.
  next.Put(1, 3, Cell{0xB3, 0x70});
  // The two line characters go out as "qx" after a single switch. The closing "\x1b(B" keeps
  // whatever is printed after the frame from turning into lines.
  EXPECT_EQ(RenderFrame(&last, next, WriterOptions{ColourMode::k16, 0, 0, false}),
            "\x1b[H\x1b[0;97;44m\x1b(BA\x1b[0;30;47m\x1b(0qx\x1b(B");
}

// A dialog as the program draws one: a double frame with a title, text with an accent, a
// progress bar and a button shadow, over the shaded desktop.
TextScreen Dialog() {
  TextScreen s = Desktop();
  s.FillBlank(5, 20, 12, 60, 0x7F);
  s.Put(5, 20, Cell{0xC9, 0x7F});
  s.Put(5, 60, Cell{0xBB, 0x7F});
  s.Put(12, 20, Cell{0xC8, 0x7F});
  s.Put(12, 60, Cell{0xBC, 0x7F});
  for (int c = 21; c < 60; ++c) s.Put(5, c, Cell{0xCD, 0x7F}), s.Put(12, c, Cell{0xCD, 0x7F});
  for (int r = 6; r < 12; ++r) s.Put(r, 20, Cell{0xBA, 0x7F}), s.Put(r, 60, Cell{0xBA, 0x7F});
  s.Put(7, 20, Cell{0xC7, 0x7F});
  s.Put(7, 60, Cell{0xB6, 0x7F});
  for (int c = 21; c < 60; ++c) s.Put(7, c, Cell{0xC4, 0x7F});
  s.SetColours(15, 7);
  s.MoveCursor(6, 34);
  s.Write(" About ");
  s.MoveCursor(8, 22);
  // 0x18, 0x19 and 0x10 are arrows on the PC screen but control bytes on a terminal, where the
  // replay would refuse them. The final q follows text, to be seen as a letter.
  s.Write("Caf\x82 na\xA4o: 20\xF8 \xF1 1, \x9C 3, \xE3, \x18\x19 \x10 line q");
  for (int c = 22; c < 32; ++c) s.Put(9, c, Cell{0xDB, 0x7E});
  for (int c = 32; c < 40; ++c) s.Put(9, c, Cell{0xB1, 0x78});
  s.Put(10, 30, Cell{0xDC, 0x70});
  for (int c = 23; c <= 30; ++c) s.Put(11, c, Cell{0xDF, 0x70});
  return s;
}

// Row and columns count from 1 and both ends are included, matching the coordinates used in
// Dialog.
std::string RowShown(const ReplayTerminal& t, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += t.CharAt(row - 1, c - 1);
  return out;
}

TEST(TerminalWriter, EightBitFrameDecodesToLineDrawingAndAscii) {
  const TextScreen dialog = Dialog();
  const WriterOptions options{ColourMode::k16, 0, 0, false};
  const std::string bytes = RenderFrame(nullptr, dialog, options);
  ReplayTerminal t(25, 80, true);
  // Whatever a child left in G0 before, as the terminal shows after it.
  t.LeaveLineDrawingOn();
  ASSERT_EQ(t.Feed(bytes), "");
  EXPECT_FALSE(t.lineDrawing()) << "G0 is left in line drawing";
  // One byte a cell: the shaded desktop costs hardly more than its 2000 characters.
  EXPECT_LE(bytes.size(), 2600u);

  // The double frame comes out in the single lines of the line-drawing set.
  EXPECT_EQ(RowShown(t, 5, 20, 23), "┌───");
  EXPECT_EQ(RowShown(t, 5, 58, 60), "──┐");
  EXPECT_EQ(RowShown(t, 6, 20, 21), "│ ");
  EXPECT_EQ(RowShown(t, 6, 34, 40), " About ");
  EXPECT_EQ(RowShown(t, 7, 19, 22), "▒├──");
  EXPECT_EQ(RowShown(t, 7, 59, 61), "─┤▒");
  EXPECT_EQ(RowShown(t, 12, 20, 21), "└─");
  EXPECT_EQ(RowShown(t, 12, 59, 60), "─┘");
  // The desktop's light shade becomes the set's checkerboard.
  EXPECT_EQ(RowShown(t, 2, 1, 3), "▒▒▒");
  // Accents dropped; degree, plus-minus, pound and pi as the set has them; arrows in ASCII; and
  // the letter q after the lines is a letter again.
  EXPECT_EQ(RowShown(t, 8, 22, 60), "Cafe nano: 20° ± 1, £ 3, π, ^v > line q");
  // The full block is a space in reverse video, the medium shade the checkerboard.
  EXPECT_EQ(RowShown(t, 9, 22, 23), "  ");
  // Zero-based 8, 21 is row 9, column 22, the start of the progress bar. Parameter 7 swaps the
  // colours, so the space is filled with the yellow foreground of 0x7E.
  EXPECT_EQ(t.SgrAt(8, 21), "0;7;93;47");
  EXPECT_EQ(RowShown(t, 9, 32, 33), "▒▒");
  EXPECT_EQ(t.SgrAt(8, 32), "0;90;47");
  // The button shadow's halves as the top and bottom scan lines.
  EXPECT_EQ(RowShown(t, 10, 30, 30), "⎽");
  EXPECT_EQ(RowShown(t, 11, 23, 24), "⎺⎺");
}

TEST(TerminalWriter, EightBitChangesNeverAssumeTheCharacterSet) {
  const TextScreen before = Dialog();
  TextScreen after = before;
  after.MoveCursor(8, 22);
  after.SetColours(15, 7);
  // Text on both sides of two line characters makes the frame switch G0 in the middle of a row and
  // back again.
  after.Write("plain text, then \xC4\xC4 and more");
  const WriterOptions options{ColourMode::k16, 0, 0, false};
  ReplayTerminal changed(25, 80, true);
  ASSERT_EQ(changed.Feed(RenderFrame(nullptr, before, options)), "");
  // A child ran meanwhile and left the line-drawing set on.
  changed.LeaveLineDrawingOn();
  // The previous screen says nothing about the G0 set the terminal is in now. Had the frame taken
  // ASCII for granted, the 'p' of "plain" would come out as a scan line.
  ASSERT_EQ(changed.Feed(RenderFrame(&before, after, options)), "");
  ReplayTerminal full(25, 80, true);
  ASSERT_EQ(full.Feed(RenderFrame(nullptr, after, options)), "");
  ExpectSameScreen(changed, full);
  EXPECT_EQ(RowShown(changed, 8, 22, 49), "plain text, then ── and more");
  EXPECT_FALSE(changed.lineDrawing());
}

}  // namespace
}  // namespace olma
