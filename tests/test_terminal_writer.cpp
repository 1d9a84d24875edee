#include <gtest/gtest.h>

#include <map>
#include <string>

#include "console/cp437.h"
#include "console/terminal_writer.h"

namespace olma {
namespace {

// A small terminal that understands exactly the sequences the writer may send, so a frame's
// bytes can be replayed and compared with the screen they were meant to show.
class ReplayTerminal {
 public:
  ReplayTerminal(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(rows * columns, Shown{"?", "unset"}) {}

  // Feeds bytes; returns an error text for anything the writer should not send.
  std::string Feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = bytes[i];
      if (b == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return "bare ESC";
        std::size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
        if (j >= bytes.size()) return "unfinished CSI";
        std::string body = bytes.substr(i + 2, j - i - 2);
        std::string error = Csi(body, bytes[j]);
        if (!error.empty()) return error;
        i = j + 1;
      } else if (b == '\r') {
        column_ = 0, pendingWrap_ = false, ++i;
      } else if (b == '\n') {
        if (row_ + 1 >= rows_) return "line feed on the last row scrolls";
        ++row_, pendingWrap_ = false, ++i;
      } else if (b == '\b') {
        if (column_ > 0) --column_;
        pendingWrap_ = false, ++i;
      } else if (b < 0x20) {
        return "control byte " + std::to_string(b);
      } else {
        std::size_t size = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        std::string error = Print(bytes.substr(i, size));
        if (!error.empty()) return error;
        i += size;
      }
    }
    return "";
  }

  std::string CharAt(int row, int column) const { return cells_[row * columns_ + column].ch; }
  std::string SgrAt(int row, int column) const { return cells_[row * columns_ + column].sgr; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  struct Shown {
    std::string ch, sgr;
  };

  std::string Print(const std::string& ch) {
    if (pendingWrap_) {
      if (!autoWrap_) return "printed past the last column";
      if (row_ + 1 >= rows_) return "wrapped on the last row: the screen scrolls";
      ++row_, column_ = 0, pendingWrap_ = false;
    }
    cells_[row_ * columns_ + column_] = Shown{ch, sgr_};
    if (column_ + 1 < columns_) {
      ++column_;
    } else if (autoWrap_) {
      pendingWrap_ = true;  // the terminal waits to wrap until the next character
    }
    return "";
  }

  std::string Csi(const std::string& body, char final) {
    auto number = [](const std::string& s, int fallback) {
      return s.empty() ? fallback : std::stoi(s);
    };
    pendingWrap_ = pendingWrap_ && final == 'm';
    switch (final) {
      case 'H': {
        auto semi = body.find(';');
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
        if (body.rfind("0;", 0) != 0) return "SGR that is not absolute: " + body;
        sgr_ = body;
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
    if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_) return "cursor off screen";
    return "";
  }

  int rows_, columns_;
  std::vector<Shown> cells_;
  int row_ = 0, column_ = 0;
  bool pendingWrap_ = false;
  bool autoWrap_ = true;
  bool cursorVisible_ = true;
  std::string sgr_ = "none";
};

// The terminal shows `screen` at the origin, cell by cell, with the writer's SGR for each
// attribute and the cursor as the screen has it.
void ExpectShows(const ReplayTerminal& t, const TextScreen& screen, const WriterOptions& o) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell& cell = screen.At(r, c);
      std::string ch = cell.ch == 0 ? " " : cp437::ToUtf8(cell.ch);
      std::string sgr = AttributeSgr(cell.attr, o.colours).substr(2);
      sgr.pop_back();
      ASSERT_EQ(t.CharAt(o.originRow + r - 1, o.originColumn + c - 1), ch) << r << "," << c;
      ASSERT_EQ(t.SgrAt(o.originRow + r - 1, o.originColumn + c - 1), sgr) << r << "," << c;
    }
  }
  ASSERT_EQ(t.cursorVisible(), screen.cursorVisible());
  if (screen.cursorVisible()) {
    EXPECT_EQ(t.row(), o.originRow + screen.cursorRow() - 1);
    EXPECT_EQ(t.column(), o.originColumn + std::min(screen.cursorColumn(), 80) - 1);
  }
}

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

TextScreen Blank() {
  TextScreen s;
  s.ShowCursor(false);
  return s;
}

TEST(TerminalWriter, FirstPaintShowsEveryCellWithinTheByteBudget) {
  const TextScreen desktop = Desktop();
  for (const WriterOptions& o :
       {WriterOptions{}, WriterOptions{ColourMode::k16, 3, 10},
        WriterOptions{ColourMode::kLinux8, 0, 0}, WriterOptions{ColourMode::kTrueColour, 1, 1}}) {
    std::string bytes = RenderFrame(nullptr, desktop, o);
    ReplayTerminal t(o.originRow + 27, o.originColumn + 80);
    ASSERT_EQ(t.Feed(bytes), "");
    ExpectShows(t, desktop, o);
  }
  std::string bytes = RenderFrame(nullptr, desktop, WriterOptions{});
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
         s.Put(3, 5, Cell{'A', 0x1F});
       },
       "\x1b[3;5H\x1b[0;97;44mA"},
      {"a highlight in a row",
       [](TextScreen& s) {
         for (int c = 1; c <= 20; ++c) s.Put(10, c, Cell{'x', 0x20});
       },
       "\x1b[10H\x1b[0;30;42mxxxxxxxxxxxxxxxxxxxx"},
      {"a short gap in the same colour is rewritten",
       [](TextScreen& s) {
         s.Put(1, 5, Cell{'A', 0x07});
         s.Put(1, 8, Cell{'B', 0x07});
       },
       "\x1b[1;5H\x1b[0;37;40mA  B"},
      {"a gap in another colour is skipped",
       [](TextScreen& s) {
         s.Put(1, 5, Cell{'A', 0x1F});
         s.Put(1, 8, Cell{'B', 0x1F});
       },
       "\x1b[1;5H\x1b[0;97;44mA\x1b[2CB"},
      {"the next row from the last column",
       [](TextScreen& s) {
         s.Put(3, 80, Cell{'a', 0x07});
         s.Put(4, 1, Cell{'b', 0x07});
       },
       "\x1b[3;80H\x1b[0;37;40ma\r\nb"},
      {"the bottom-right cell never scrolls",
       [](TextScreen& s) {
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
  EXPECT_EQ(RenderFrame(&last, next, WriterOptions{}), "\x1b[H\x1b[0;37;40mZ\x1b[5;10H");
  next = last;
  next.ShowCursor(false);
  EXPECT_EQ(RenderFrame(&last, next, WriterOptions{}), "\x1b[?25l");
}

TEST(TerminalWriter, OriginPlacesTheScreenInsideALargerTerminal) {
  TextScreen last = Blank();
  TextScreen next = last;
  next.Put(1, 1, Cell{'A', 0x07});
  EXPECT_EQ(RenderFrame(&last, next, WriterOptions{ColourMode::k16, 2, 10}),
            "\x1b[3;11H\x1b[0;37;40mA");
}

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
      {0x71, ColourMode::kTrueColour, "\x1b[0;38;2;0;0;170;48;2;170;170;170m"},
      {0x6E, ColourMode::kTrueColour, "\x1b[0;38;2;255;255;85;48;2;170;85;0m"},
  };
  for (const Case& c : cases) EXPECT_EQ(AttributeSgr(c.attr, c.mode), c.sgr) << int(c.attr);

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
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
  };
  for (const WriterOptions& o : {WriterOptions{}, WriterOptions{ColourMode::kLinux8, 1, 7}}) {
    ReplayTerminal t(o.originRow + 25, o.originColumn + 80);
    TextScreen last = Blank();
    ASSERT_EQ(t.Feed(RenderFrame(nullptr, last, o)), "");
    for (int frame = 0; frame < 200; ++frame) {
      TextScreen next = last;
      int changes = random(40);
      for (int k = 0; k < changes; ++k) {
        int r = 1 + random(25), c = 1 + random(80), length = 1 + random(6);
        for (int d = 0; d < length && c + d <= 80; ++d) {
          next.Put(r, c + d,
                   Cell{static_cast<std::uint8_t>(random(256)),
                        static_cast<std::uint8_t>(random(3) == 0 ? random(256) : 0x71)});
        }
      }
      next.ShowCursor(random(2) == 0);
      next.MoveCursor(1 + random(25), 1 + random(81));
      ASSERT_EQ(t.Feed(RenderFrame(&last, next, o)), "") << "frame " << frame;
      ExpectShows(t, next, o);
      last = next;
    }
  }
}

}  // namespace
}  // namespace olma
