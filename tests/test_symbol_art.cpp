// Symbol art of the graphics screen: the text layer the screen keeps, braille dots for the
// pixels, palette colours, the text cells as terminal text, placement and frames that send only
// what changed. The bytes are read back through a small terminal model.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "draw/data_files.h"
#include "draw/drawing.h"
#include "draw/field_reader.h"
#include "screen/cp437.h"
#include "support/harness.h"
#include "terminal/graphics_encoders.h"
#include "terminal/symbol_art.h"
#include "ui/numbers.h"

namespace olma::test {
namespace {

// ---- a terminal that understands what the encoder sends ----------------------------------

struct TermCell {
  char32_t ch = U' ';
  int fg = 7, bg = 0;  // PC colour numbers; -1 for a colour outside the palette
  bool operator==(const TermCell&) const = default;
};

class TermModel {
 public:
  TermModel(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns) * rows) {}

  // Applies bytes; returns the number of characters written. Fails the test on anything the
  // encoder should never send (line feeds, writes off the screen, unknown sequences).
  int Feed(const std::string& bytes) {
    int written = 0;
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char b = bytes[i];
      if (b == 0x1b) {
        EXPECT_LT(i + 1, bytes.size());
        EXPECT_EQ(bytes[i + 1], '[') << "only CSI sequences";
        std::size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
        Csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
        continue;
      }
      EXPECT_GE(b, 0x20) << "control byte " << static_cast<int>(b) << " at " << i;
      const char32_t cp = NextCodePoint(bytes, i);
      EXPECT_TRUE(row_ >= 1 && row_ <= rows_ && column_ >= 1 && column_ <= columns_)
          << "write at " << row_ << ";" << column_;
      if (row_ >= 1 && row_ <= rows_ && column_ >= 1 && column_ <= columns_) {
        TermCell& c = At(row_, column_);
        c.ch = cp;
        c.fg = fg_;
        c.bg = bg_;
      }
      ++written;
      if (column_ < columns_) ++column_;
    }
    return written;
  }
  const TermCell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
  }
  TermCell& At(int row, int column) {
    return cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
  }
  // The characters of a row from a column on, as UTF-8.
  std::string Text(int row, int column, int count) const {
    std::string out;
    for (int c = column; c < column + count; ++c) cp437::AppendUtf8(out, At(row, c).ch);
    return out;
  }
  bool operator==(const TermModel& o) const { return cells_ == o.cells_; }
  std::vector<std::string> sgr;  // every SGR parameter list seen

 private:
  void Csi(const std::string& params, char final) {
    std::vector<int> n;
    std::size_t pos = 0;
    const bool privateMode = !params.empty() && params[0] == '?';
    while (pos <= params.size()) {
      std::size_t semi = params.find(';', pos);
      if (semi == std::string::npos) semi = params.size();
      const std::string part = params.substr(pos + (privateMode && pos == 0 ? 1 : 0),
                                             semi - pos - (privateMode && pos == 0 ? 1 : 0));
      n.push_back(part.empty() ? 0 : std::stoi(part));
      pos = semi + 1;
    }
    switch (final) {
      case 'H':
        row_ = n.size() > 0 && n[0] > 0 ? n[0] : 1;
        column_ = n.size() > 1 && n[1] > 0 ? n[1] : 1;
        break;
      case 'J':
        EXPECT_EQ(n[0], 2);
        for (TermCell& c : cells_) c = TermCell{U' ', fg_, bg_};
        break;
      case 'm':
        sgr.push_back(params);
        Sgr(n);
        break;
      case 'h':
      case 'l':
        EXPECT_TRUE(privateMode && n[0] == 7) << "only auto-wrap is switched";
        break;
      default:
        ADD_FAILURE() << "unexpected CSI " << params << final;
    }
  }
  static int PcOfAnsi(int ansi) {
    static constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPcOfAnsi[ansi];
  }
  static int PaletteIndex(int r, int g, int b) {
    for (int c = 0; c < 16; ++c)
      if (VgaPalette()[c] == Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(b)})
        return c;
    return -1;
  }
  void Sgr(const std::vector<int>& n) {
    for (std::size_t i = 0; i < n.size(); ++i) {
      const int v = n[i];
      if (v == 0) {
        fg_ = 7;
        bg_ = 0;
      } else if (v >= 30 && v <= 37) {
        fg_ = PcOfAnsi(v - 30);
      } else if (v >= 90 && v <= 97) {
        fg_ = PcOfAnsi(v - 90) + 8;
      } else if (v >= 40 && v <= 47) {
        bg_ = PcOfAnsi(v - 40);
      } else if ((v == 38 || v == 48) && i + 4 < n.size() && n[i + 1] == 2) {
        (v == 38 ? fg_ : bg_) = PaletteIndex(n[i + 2], n[i + 3], n[i + 4]);
        i += 4;
      } else {
        fg_ = bg_ = -1;  // anything else is outside what the art may use
      }
    }
  }

  int columns_, rows_;
  std::vector<TermCell> cells_;
  int row_ = 1, column_ = 1, fg_ = 7, bg_ = 0;
};

bool IsBraille(char32_t ch) {
  return ch >= 0x2800 && ch <= 0x28FF;
}

// The same characters everywhere, in the same colours where they are not blank.
bool SameScreen(const TermModel& a, const TermModel& b, int columns, int rows) {
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) {
      const TermCell &x = a.At(r, c), &y = b.At(r, c);
      if (x.ch != y.ch || x.bg != y.bg || (x.ch != U' ' && x.fg != y.fg)) return false;
    }
  return true;
}

// ---- pictures ------------------------------------------------------------------------------

// A golden picture as a screen of the mode it was drawn in, pixel by pixel.
GraphicsScreen GoldenScreen(const std::string& name, int mode) {
  GraphicsScreen s;
  s.SetMode(mode);
  const std::string path = std::string(OLMA_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(static_cast<int>(image.width), s.width());
  EXPECT_EQ(static_cast<int>(image.height), s.height());
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * s.width() + x) * 3;
      const Rgb c{rgb[at], rgb[at + 1], rgb[at + 2]};
      for (int k = 1; k < s.mode()->colours; ++k)
        if (s.ColourOf(k) == c) s.FillRectangle(x, y, x, y, k);
    }
  return s;
}

// Lit pixels of the screen outside the cells its text layer shows as text.
std::vector<std::pair<int, int>> LitOutsideText(const GraphicsScreen& s, const SymbolArt& art) {
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      if (s.Pixel(x, y) == 0) continue;
      const int row = y * art.rows / s.height(), column = x * art.columns / s.width();
      if (!art.At(row, column).text) lit.emplace_back(x, y);
    }
  return lit;
}

// Braille dot bit of the pixel (x, y) in its cell of art of that size.
std::uint8_t DotOf(const GraphicsScreen& s, int x, int y, SymbolSize size = {}) {
  const int dotRow = (y * 4 * size.rows / s.height()) % 4;
  const int dotColumn = (x * 2 * size.columns / s.width()) % 2;
  static constexpr std::uint8_t kBits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  return kBits[dotColumn][dotRow];
}

// Checks the wireframe of a screen without dots of its own: every lit pixel outside text
// lights its own dot in its cell, in a palette colour, and every lit dot has a lit pixel under
// it.
void ExpectWireframeKept(const GraphicsScreen& s, const std::string& bytes, int top, int left,
                         SymbolSize size = {}) {
  const SymbolArt art = DrawSymbolArt(s, size);
  TermModel term(left + size.columns - 1, top + size.rows - 1);
  term.Feed(bytes);
  std::map<std::pair<int, int>, std::uint8_t> wanted;
  for (auto [x, y] : LitOutsideText(s, art)) {
    const int row = y * size.rows / s.height(), column = x * size.columns / s.width();
    wanted[{row, column}] |= DotOf(s, x, y, size);
  }
  int braille = 0;
  for (int row = 0; row < size.rows; ++row)
    for (int column = 0; column < size.columns; ++column) {
      const TermCell& c = term.At(top + row, left + column);
      if (art.At(row, column).text) continue;
      auto it = wanted.find({row, column});
      if (it == wanted.end()) {
        EXPECT_EQ(c.ch, U' ') << "cell " << row << "," << column << " has no lit pixel";
        continue;
      }
      ++braille;
      ASSERT_TRUE(IsBraille(c.ch)) << "cell " << row << "," << column;
      EXPECT_EQ(c.ch - 0x2800, it->second) << "dots of cell " << row << "," << column;
      EXPECT_GE(c.fg, 1) << "a lit cell in a palette colour";
      EXPECT_EQ(c.bg, 0);
    }
  EXPECT_GT(braille, 100);
}

// ---- the text layer ------------------------------------------------------------------------

TEST(GraphicsTextLayer, KeepsCharactersAndColoursOfWrittenCells) {
  for (int mode : {2, 9, 12}) {
    GraphicsScreen s;
    s.SetMode(mode);
    SCOPED_TRACE(mode);
    EXPECT_FALSE(s.HasText());
    EXPECT_EQ(s.textRows(), (s.height() + s.textCellHeight() - 1) / s.textCellHeight());
    s.SetTextColour(mode == 2 ? 1 : 14);
    s.WriteText(2, 79, "AB");  // the third character would be off the screen
    s.WriteTextAtCursor("C");
    EXPECT_TRUE(s.HasText());
    const auto colour = static_cast<std::uint8_t>(mode == 2 ? 1 : 14);
    EXPECT_EQ(s.TextCell(2, 79), (GraphicsTextCell{'A', colour, true}));
    EXPECT_EQ(s.TextCell(2, 80).code, 'B');
    EXPECT_FALSE(s.TextCell(2, 81).used);
    EXPECT_FALSE(s.TextCell(1, 79).used);
    EXPECT_FALSE(s.TextCell(s.textRows() + 1, 1).used);
  }
}

TEST(GraphicsTextLayer, DrawingForgetsTheCellsItPaintsInto) {
  struct Case {
    const char* what;
    std::function<void(GraphicsScreen&)> draw;
    std::vector<int> forgotten;  // columns of text row 2 (mode 9: pixel rows 14 to 27)
  };
  const std::vector<Case> cases = {
      {"clear", [](GraphicsScreen& s) { s.Clear(); }, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"mode switch", [](GraphicsScreen& s) { s.SetMode(9); }, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"fill over columns 3 and 4",
       [](GraphicsScreen& s) { s.FillRectangle(23, 27, 24, 40, 0); },
       {3, 4}},
      {"fill below the row", [](GraphicsScreen& s) { s.FillRectangle(0, 28, 639, 40, 5); }, {}},
      {"level line through row 2", [](GraphicsScreen& s) { s.Line(40, 20, 55, 20, 7); }, {6, 7}},
      {"upright line", [](GraphicsScreen& s) { s.Line(8, 0, 8, 100, 7); }, {2}},
      // Its upright edges cross row 2; the level ones lie in rows 1 and 3.
      {"outline", [](GraphicsScreen& s) { s.Rectangle(16, 10, 71, 30, 7); }, {3, 9}},
      // Its box covers columns 1 to 10, but it leaves row 2 after column 2.
      {"steep line", [](GraphicsScreen& s) { s.Line(0, 14, 79, 100, 7); }, {1, 2}},
      {"line in black", [](GraphicsScreen& s) { s.Line(0, 21, 7, 21, 0); }, {1}},
      {"line beside the text", [](GraphicsScreen& s) { s.Line(100, 0, 200, 13, 7); }, {}},
  };
  for (const Case& c : cases) {
    GraphicsScreen s;
    s.SetMode(9);
    s.WriteText(2, 1, "0123456789");
    c.draw(s);
    std::vector<int> forgotten;
    for (int column = 1; column <= 10; ++column)
      if (!s.TextCell(2, column).used) forgotten.push_back(column);
    EXPECT_EQ(forgotten, c.forgotten) << c.what;
  }
}

// A line forgets exactly the cells that received one of its pixels, wherever it runs.
TEST(GraphicsTextLayer, LinesForgetExactlyTheCellsTheyCross) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> x(-300, 940), y(-300, 500);
  for (int mode : {2, 12}) {
    for (int n = 0; n < 300; ++n) {
      GraphicsScreen s, plain;
      s.SetMode(mode);
      plain.SetMode(mode);
      const std::string row(80, 'x');
      for (int r = 1; r <= 3; ++r) s.WriteText(r, 1, row);
      const int x1 = x(random), y1 = y(random), x2 = x(random), y2 = y(random);
      s.Line(x1, y1, x2, y2, 1);
      plain.Line(x1, y1, x2, y2, 1);
      const int h = s.textCellHeight();
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 80; ++c) {
          bool crossed = false;
          for (int py = (r - 1) * h; py < r * h && !crossed; ++py)
            for (int px = (c - 1) * 8; px < c * 8 && !crossed; ++px) crossed = plain.Pixel(px, py);
          ASSERT_EQ(s.TextCell(r, c).used, !crossed)
              << "mode " << mode << " line " << x1 << "," << y1 << " " << x2 << "," << y2
              << " cell " << r << "," << c;
        }
    }
  }
}

// ---- the art -------------------------------------------------------------------------------

TEST(SymbolArt, TextRowsLieAtTheNearestArtRow) {
  struct Row {
    int mode, textRow, artRow;
  };
  const Row rows[] = {{2, 1, 0},  {2, 25, 24},  {9, 1, 0},   {9, 2, 1},   {9, 25, 24},
                      {12, 1, 0}, {12, 2, 1},   {12, 3, 1},  {12, 4, 2},  {12, 34, 24},
                      {11, 1, 0}, {12, 35, 24}, {8, 13, 12}, {12, 20, 14}};
  for (const Row& r : rows) {
    GraphicsScreen s;
    s.SetMode(r.mode);
    EXPECT_EQ(SymbolRowOfTextRow(s, r.textRow), r.artRow) << r.mode << " row " << r.textRow;
  }
  // Text rows 2 and 3 of mode 12 share art row 1; row 3's middle is nearer, so it wins there,
  // and row 2 shows where row 3 has nothing.
  GraphicsScreen s;
  s.SetMode(12);
  s.WriteText(2, 1, "AB");
  s.WriteText(3, 2, "C");
  const SymbolArt art = DrawSymbolArt(s);
  EXPECT_EQ(art.At(1, 0).ch, U'A');
  EXPECT_EQ(art.At(1, 1).ch, U'C');
}

TEST(SymbolArt, EachCellTakesItsMostCommonColourOnBlack) {
  struct Case {
    int mode;
    std::vector<std::pair<int, int>> pixels;  // colour, count in cell (0, 0)
    std::uint8_t attr;
  };
  const Case cases[] = {
      {12, {{4, 3}, {9, 2}}, 4}, {12, {{4, 2}, {9, 2}}, 9},    {12, {{7, 1}}, 7},
      {12, {{8, 1}, {1, 1}}, 8}, {12, {{15, 1}, {14, 3}}, 14}, {2, {{1, 1}}, 0x0F},
      {11, {{1, 5}}, 0x0F},
  };
  for (const Case& c : cases) {
    GraphicsScreen s;
    s.SetMode(c.mode);
    int x = 0;
    for (auto [colour, count] : c.pixels)
      for (int k = 0; k < count; ++k, ++x) s.FillRectangle(x % 8, x / 8, x % 8, x / 8, colour);
    const SymbolArt art = DrawSymbolArt(s);
    EXPECT_EQ(art.At(0, 0).attr, c.attr) << "mode " << c.mode << ", " << c.pixels.size();
    EXPECT_TRUE(IsBraille(art.At(0, 0).ch));
  }
}

TEST(SymbolArt, GoldenPicturesKeepEveryLineInPaletteColours) {
  const std::pair<const char*, int> pictures[] = {{"drawing_framed_vga16", 12},
                                                  {"drawing_full_vga16", 12},
                                                  {"drawing_framed_cga2", 2},
                                                  {"drawing_full_cga2", 2}};
  for (auto [name, mode] : pictures) {
    SCOPED_TRACE(name);
    const GraphicsScreen s = GoldenScreen(name, mode);
    for (ColourMode colours : {ColourMode::k16, ColourMode::kTrueColour}) {
      EncoderSettings settings;
      settings.colours = colours;
      auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols, settings);
      const std::string bytes = encoder->Show(s, TerminalGeometry{80, 25, 0, 0});
      ExpectWireframeKept(s, bytes, 1, 1);
      TermModel term(80, 25);
      term.Feed(bytes);
      for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
          EXPECT_GE(term.At(r, c).fg, 0) << "a palette foreground at " << r << "," << c;
          EXPECT_EQ(term.At(r, c).bg, 0);
        }
      if (mode == 2) {
        // Two colours: lines are white.
        for (int c = 1; c <= 80; ++c)
          if (IsBraille(term.At(24, c).ch)) {
            EXPECT_EQ(term.At(24, c).fg, 15);
          }
      }
    }
  }
}

// ---- drawings made by the program ----------------------------------------------------------

class SymbolArtDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Prepare();
    // A wavy surface on an uneven 9 x 7 grid, so that lines hide and reappear.
    for (int n = 201; n <= 202; ++n) {
      const std::string name = "d505_" + FormatNumber(n, 3);
      rig.dir.Write(name + ".0", "9\r\nx\r\n1 1 2 1 1 0.5 1 1 0\r\n");
      rig.dir.Write(name + ".1", "7\r\ny\r\n1 2 1 1 1 1 0\r\n");
      std::string f;
      for (int k = 1; k <= 11; ++k) f += "header\r\n";
      for (int i = 1; i <= 7; ++i) {
        for (int j = 1; j <= 9; ++j) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.6E", std::sin(j * 0.8 + n) * std::cos(i * 0.6) + i);
          f += buf;
          f += j < 9 ? " " : "\r\n";
        }
        f += "\r\n";
      }
      rig.dir.Write(name + ".2", f);
    }
  }
  // Draws both sets framed in display slot `slot` and returns the final picture.
  const GraphicsScreen& Draw(int slot) {
    rig.p().working().BeginNumber = "201";
    rig.p().working().EndNumber = "202";
    EXPECT_TRUE(rig.p().data().FindDataFiles());
    EXPECT_TRUE(rig.p().data().ScanDataFiles());
    rig.p().working().WindowAnswer = " 0";
    rig.p().working().DisplayChoice = NumberToText(static_cast<long long>(slot));
    rig.keys.Text("x");
    rig.p().drawing().DrawFields();
    EXPECT_EQ(rig.p().drawing().failureNumber, 0);
    return rig.display.lastGraphics;
  }
  Rig rig;
};

TEST_F(SymbolArtDrawing, StripIsTextAndTheFrameAndMeshStayWhole) {
  // The art takes the terminal's cells in the text screen's shape, centred: larger terminals
  // get more cells, smaller ones fewer, and the strip stays text in all of them.
  struct Terminal {
    int columns, rows;
    SymbolSize art;
    int top, left;
  };
  const Terminal terminals[] = {{80, 25, {80, 25}, 1, 1},    {120, 40, {120, 39}, 1, 1},
                                {200, 50, {160, 50}, 1, 21}, {80, 24, {80, 24}, 1, 1},
                                {72, 23, {72, 23}, 1, 1},    {100, 25, {84, 25}, 1, 9}};
  // Slots 0, 2 and 4 are modes 2, 9 and 12: text rows of 8 and 14 pixel rows.
  for (int slot : {0, 2, 4}) {
    const GraphicsScreen shown = Draw(slot);
    ASSERT_TRUE(StripShows(shown, "Field was drawn !             "));
    for (const Terminal& t : terminals) {
      SCOPED_TRACE(std::string(shown.mode()->name) + " in " + std::to_string(t.columns) + "x" +
                   std::to_string(t.rows));
      const TerminalGeometry geometry{t.columns, t.rows, 0, 0};
      EXPECT_EQ(PlaceSymbolArt(geometry).size, t.art);
      auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
      const std::string bytes = encoder->Show(shown, geometry);
      EXPECT_EQ(bytes.find('\n'), std::string::npos);
      EXPECT_EQ(bytes.substr(bytes.size() - 4), "\x1b[0m");
      TermModel term(t.columns, t.rows);
      term.Feed(bytes);
      // Text column 2 at its scaled place, all its characters side by side.
      const int strip = t.left + t.art.columns / 80;
      const int row = t.top + SymbolRowOfTextRow(shown, 1, t.art.rows);
      EXPECT_EQ(term.Text(row, strip, 19), "Field was drawn !  ");
      if (strip > t.left) {
        EXPECT_EQ(term.At(row, strip - 1).ch, U' ');
      }
      const int ink = shown.mode()->colours == 2 ? 15 : 7;
      for (int c = strip; c < strip + 17; ++c) EXPECT_EQ(term.At(row, c).fg, ink) << c;
      ExpectWireframeKept(shown, bytes, t.top, t.left, t.art);
      // The frame's top edge: one unbroken row of dots across the whole width.
      const int areaTop = 10 + shown.mode()->textHeight;
      const int artRow = areaTop * t.art.rows / shown.height();
      const std::uint8_t bit = DotOf(shown, 0, areaTop, t.art) | DotOf(shown, 639, areaTop, t.art);
      for (int c = 0; c < t.art.columns; ++c) {
        const char32_t ch = term.At(t.top + artRow, t.left + c).ch;
        ASSERT_TRUE(IsBraille(ch)) << "column " << c;
        EXPECT_NE((ch - 0x2800) & bit, 0u) << "column " << c;
      }
      // Nothing outside the art.
      for (int r = 1; r <= t.rows; ++r)
        for (int c = 1; c <= t.columns; ++c)
          if (r < t.top || r >= t.top + t.art.rows || c < t.left || c >= t.left + t.art.columns) {
            EXPECT_EQ(term.At(r, c).ch, U' ') << r << "," << c;
          }
    }
  }
}

TEST_F(SymbolArtDrawing, LaterFramesSendOnlyTheCellsThatChanged) {
  GraphicsScreen s = Draw(4);
  const TerminalGeometry geometry{80, 25, 0, 0};
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
  TermModel term(80, 25);
  term.Feed(encoder->Show(s, geometry));
  EXPECT_EQ(encoder->Show(s, geometry), "") << "an unchanged frame sends nothing";

  // The strip changes (a progress step) and one line is drawn at the bottom.
  const SymbolArt before = DrawSymbolArt(s);
  s.WriteText(1, 40, "\xDB\xDB 10 %");
  s.FillRectangle(100, 440, 200, 445, 12);
  const SymbolArt after = DrawSymbolArt(s);
  int changed = 0;
  for (std::size_t i = 0; i < after.cells.size(); ++i)
    changed += !(after.cells[i] == before.cells[i]);
  ASSERT_GT(changed, 10);
  const std::string diff = encoder->Show(s, geometry);
  EXPECT_EQ(term.Feed(diff), changed) << "only the changed cells are written";
  TermModel full(80, 25);
  auto fresh = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
  full.Feed(fresh->Show(s, geometry));
  EXPECT_TRUE(SameScreen(term, full, 80, 25)) << "the diff leaves the same screen as a full frame";
  EXPECT_EQ(term.Text(1, 40, 7), "██ 10 %");
  EXPECT_EQ(term.At(1, 40).fg, 7);
  EXPECT_EQ(term.At(23, 14).fg, 12);

  // After Hide the next frame is painted whole; so it is after the terminal was resized.
  encoder->Hide(geometry);
  TermModel again(80, 25);
  EXPECT_EQ(again.Feed(encoder->Show(s, geometry)), 80 * 25);
  TermModel wider(100, 25);
  EXPECT_EQ(wider.Feed(encoder->Show(s, TerminalGeometry{100, 25, 0, 0})), 84 * 25);
  EXPECT_EQ(wider.Text(1, 9, 5), " Fiel");
}

TEST_F(SymbolArtDrawing, ErrorExitAndCancelReadAsText) {
  // The drawing's own messages on the strip, as the error exit and Esc leave them.
  GraphicsScreen s = Draw(2);
  const std::string messages[] = {"Cancelled !",
                                  "There was error 6 at address 1234 while drawing !"};
  for (const std::string& m : messages) {
    s.FillRectangle(0, 0, 639, 2 + s.mode()->textHeight, 0);
    s.WriteText(1, 2, m);
    auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
    TermModel term(80, 25);
    term.Feed(encoder->Show(s, TerminalGeometry{80, 25, 0, 0}));
    EXPECT_EQ(term.Text(1, 2, static_cast<int>(m.size())), m);
    EXPECT_EQ(term.At(1, 2 + static_cast<int>(m.size())).ch, U' ');
  }
}

TEST(SymbolArt, SmallTerminalsAndTheLastCellNeverScroll) {
  GraphicsScreen s;
  s.SetMode(9);
  s.FillRectangle(0, 0, 639, 349, 3);
  s.WriteText(25, 75, "end");
  // Exactly 80 x 25: the bottom-right cell is written with auto-wrap off.
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
  const std::string exact = encoder->Show(s, TerminalGeometry{80, 25, 0, 0});
  const std::size_t last = exact.rfind("\x1b[?7l");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(exact.find("\x1b[?7h", last), std::string::npos);
  TermModel term(80, 25);
  term.Feed(exact);
  EXPECT_EQ(term.Text(25, 75, 3), "end");
  EXPECT_EQ(term.At(25, 80).ch, U'⣿');
  EXPECT_EQ(term.At(25, 80).fg, 3);
  // Smaller: the art shrinks into the cells there are, in its shape, and the text stays text
  // (the model fails on any write off its screen).
  auto small = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
  TermModel tiny(60, 20);
  EXPECT_EQ(tiny.Feed(small->Show(s, TerminalGeometry{60, 20, 0, 0})), 60 * 19);
  EXPECT_EQ(tiny.Text(19, 56, 3), "end");
}

TEST(SymbolArt, WithoutUtf8EverythingIsAscii) {
  GraphicsScreen s;
  s.SetMode(12);
  s.Line(0, 100, 639, 100, 7);
  s.Line(320, 30, 320, 470, 7);
  s.Line(0, 470, 400, 30, 7);
  s.WriteText(1, 2, "<Esc> - Quit;   Drawing (201) ...   \xB1\xB1\xDB 5 %");
  EncoderSettings settings;
  settings.utf8 = false;
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols, settings);
  const std::string bytes = encoder->Show(s, TerminalGeometry{80, 25, 0, 0});
  for (unsigned char b : bytes) ASSERT_LT(b, 0x80);
  TermModel term(80, 25);
  term.Feed(bytes);
  EXPECT_EQ(term.Text(1, 2, 43), "<Esc> - Quit;   Drawing (201) ...   ### 5 %");
  const int row = 100 * 25 / 480 + 1;
  EXPECT_EQ(term.At(row, 10).ch, U'-');
  EXPECT_EQ(term.At(12, 41).ch, U'|');
  EXPECT_EQ(AsciiOfDots(0), ' ');
  EXPECT_EQ(AsciiOfDots(0xFF), '#');
  EXPECT_EQ(AsciiOfDots(0x01 | 0x08), '-');
  EXPECT_EQ(AsciiOfDots(0x01 | 0x02 | 0x04 | 0x40), '|');
  EXPECT_EQ(AsciiOfDots(0x08 | 0x10 | 0x04 | 0x40), '/');
  EXPECT_EQ(AsciiOfDots(0x01 | 0x02 | 0x20 | 0x80), '\\');
}

TEST(SymbolArt, TheLinuxConsoleGetsHalfBlocksInItsColours) {
  GraphicsScreen s;
  s.SetMode(12);
  s.Line(0, 0, 639, 0, 14);   // top dots of row 0
  s.Line(0, 18, 639, 18, 9);  // bottom dots of row 0 and nothing else in it
  s.Line(0, 30, 639, 30, 2);  // row 1: the lower half
  s.FillRectangle(0, 40, 7, 57, 5);
  s.WriteText(34, 1, "Ok");
  EncoderSettings settings;
  settings.colours = ColourMode::kLinux8;
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols, settings);
  const std::string bytes = encoder->Show(s, TerminalGeometry{80, 25, 0, 0});
  EXPECT_EQ(bytes.find("\xe2\xa0"), std::string::npos) << "no braille";
  EXPECT_NE(bytes.find("\x1b[0;1;33;40m"), std::string::npos) << "yellow as bold brown";
  TermModel term(80, 25);
  term.Feed(bytes);
  EXPECT_EQ(term.At(1, 5).ch, U'█');
  EXPECT_EQ(term.At(2, 5).ch, U'▄');
  EXPECT_EQ(term.At(3, 1).ch, U'█');
  EXPECT_EQ(term.At(3, 2).ch, U' ');
  EXPECT_EQ(term.Text(25, 1, 3), "Ok ");
  EXPECT_EQ(HalfBlockOfDots(0x09), U'▀');
  EXPECT_EQ(HalfBlockOfDots(0x40), U'▄');
  EXPECT_EQ(HalfBlockOfDots(0), U' ');
}

// ---- what a person sees: the dots against the exact picture ---------------------------------

namespace figures {

// The lit dots of art shown in a terminal, decoded back from its braille cells.
struct Dots {
  DotGrid grid;
  std::vector<bool> lit;
  bool At(int column, int row) const {
    return lit[static_cast<std::size_t>(row) * grid.columns + column];
  }
};

Dots DecodeDots(const TermModel& term, int top, int left, SymbolSize size) {
  static constexpr std::uint8_t kBits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  Dots d{SymbolDotGrid(size), {}};
  d.lit.assign(static_cast<std::size_t>(d.grid.columns) * d.grid.rows, false);
  for (int row = 0; row < size.rows; ++row)
    for (int column = 0; column < size.columns; ++column) {
      const char32_t ch = term.At(top + row, left + column).ch;
      if (!IsBraille(ch)) continue;
      for (int dc = 0; dc < 2; ++dc)
        for (int dr = 0; dr < 4; ++dr)
          if ((ch - 0x2800) & kBits[dc][dr])
            d.lit[static_cast<std::size_t>(4 * row + dr) * d.grid.columns + 2 * column + dc] = true;
    }
  return d;
}

// What the targets measure, inside the drawing area (the dots whose pixels all lie
// within the pixel rectangle given, so the frame is left out).
struct DotFigures {
  double litInside = 0;  // share of the dots within the exact picture's outline that are lit
  double meanRun = 0;    // mean length of the vertical runs of lit dots
  double outline = 0;    // share of the outline's columns where the art's top is within a dot
  int columns = 0;       // dot columns the exact picture's outline spans
};

DotFigures Measure(const GraphicsScreen& exact, const Dots& dots, int left, int top, int right,
                   int bottom) {
  const DotRect r = DotsInside(exact.width(), exact.height(), dots.grid, left, top, right, bottom);
  const int w = exact.width(), h = exact.height();
  DotFigures f;
  long long inside = 0, litInside = 0, runs = 0, runDots = 0;
  int near = 0;
  for (int c = r.left; c <= r.right; ++c) {
    // The exact picture's outline in this dot column: its highest and lowest lit pixel.
    int exactTop = -1, exactBottom = -1;
    const int x0 = static_cast<int>((static_cast<long long>(c) * w + dots.grid.columns - 1) /
                                    dots.grid.columns);
    const int x1 = static_cast<int>((static_cast<long long>(c + 1) * w + dots.grid.columns - 1) /
                                    dots.grid.columns);
    for (int d = r.top; d <= r.bottom; ++d) {
      const int y0 =
          static_cast<int>((static_cast<long long>(d) * h + dots.grid.rows - 1) / dots.grid.rows);
      const int y1 = static_cast<int>((static_cast<long long>(d + 1) * h + dots.grid.rows - 1) /
                                      dots.grid.rows);
      bool any = false;
      for (int y = y0; y < y1 && !any; ++y)
        for (int x = x0; x < x1 && !any; ++x) any = exact.Pixel(x, y) != 0;
      if (any) {
        if (exactTop < 0) exactTop = d;
        exactBottom = d;
      }
    }
    int artTop = -1, run = 0;
    for (int d = r.top; d <= r.bottom + 1; ++d) {
      const bool on = d <= r.bottom && dots.At(c, d);
      if (on && artTop < 0) artTop = d;
      if (on) {
        ++run;
      } else if (run > 0) {
        ++runs;
        runDots += run;
        run = 0;
      }
      if (on && d >= exactTop && d <= exactBottom) ++litInside;
    }
    if (exactTop < 0) continue;
    inside += exactBottom - exactTop + 1;
    ++f.columns;
    if (artTop >= 0 && std::abs(artTop - exactTop) <= 1) ++near;
  }
  f.litInside = inside ? static_cast<double>(litInside) / static_cast<double>(inside) : 0;
  f.meanRun = runs ? static_cast<double>(runDots) / static_cast<double>(runs) : 0;
  f.outline = f.columns ? static_cast<double>(near) / f.columns : 0;
  return f;
}

// The decoded dots as a picture of the screen's size beside the exact one, for a person to
// compare (written where OLMA_SYMBOL_ART_DUMP names a folder).
void DumpBeside(const GraphicsScreen& exact, const Dots& dots, const std::string& name) {
  const char* folder = std::getenv("OLMA_SYMBOL_ART_DUMP");
  if (!folder) return;
  const int w = exact.width(), h = exact.height();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(2 * w + 8) * h * 3, 80);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = exact.ColourOf(exact.Pixel(x, y));
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * (2 * w + 8) + x) * 3];
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
      const int dc = x * dots.grid.columns / w, dr = y * dots.grid.rows / h;
      // Each dot as a round-ish spot in the middle of its block, as braille shows it.
      const int bx = x - (dc * w + dots.grid.columns - 1) / dots.grid.columns;
      const int by = y - (dr * h + dots.grid.rows - 1) / dots.grid.rows;
      const bool spot = bx >= 1 && bx <= 2 && by >= 1 && by <= 3;
      std::uint8_t* q = &rgb[(static_cast<std::size_t>(y) * (2 * w + 8) + w + 8 + x) * 3];
      const std::uint8_t v = dots.At(dc, dr) && spot ? 255 : 0;
      q[0] = q[1] = q[2] = v;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(2 * w + 8);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  const std::string path = std::string(folder) + "/" + name + ".png";
  png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
}

}  // namespace figures

// The sample algorithm's heat equation, sets 201 to 211 on its 41 x 31 grid, drawn as the
// interactive drawing draws them for a terminal of symbol art.
class SymbolArtSample : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Prepare();
    const std::string exe = rig.dir.str() + "d505_000.exe";
    std::filesystem::copy_file(std::string(OLMA_BUILD_DIR) + "/d505_000.exe", exe);
    rig.dir.Write("d505.wrk", " 201\r\n 211\r\n");
    ASSERT_EQ(std::system(("'" + exe + "' >/dev/null").c_str()), 0);
  }
  // Every set drawn in display slot 4 (640 x 480 x 16), its final graphics screen.
  std::vector<GraphicsScreen> DrawAll(bool framed, DotGrid grid) {
    rig.display.dotGrid = grid;
    rig.p().working().BeginNumber = "201";
    rig.p().working().EndNumber = "211";
    DataFiles& d = rig.p().data();
    EXPECT_TRUE(d.FindDataFiles());
    EXPECT_TRUE(d.ScanDataFiles());
    FieldDrawing& f = rig.p().drawing();
    if (const char* gaps = std::getenv("OLMA_DOT_GAPS"))
      std::sscanf(gaps, "%lf,%lf", &f.surface.dots.rowGap, &f.surface.dots.columnGap);
    std::vector<GraphicsScreen> shown;
    rig.p().errors().BeginDrawing();
    f.StartDrawing(4, framed);
    FieldReader file(rig.p().errors(), rig.p().sys());
    for (int n = 201; n <= 211; ++n) {
      EXPECT_TRUE(f.DrawNumberedSet(file, FormatNumber(n, 3)));
      shown.push_back(rig.p().console().graphics());
    }
    rig.p().errors().EndDrawing();
    return shown;
  }
  Rig rig;
};

TEST_F(SymbolArtSample, DotsShowTheSurfaceAsTheExactPictureDoes) {
  // The targets hold in the 80 x 25 terminal they were set for, and in the smaller
  // and larger ones the art also fits; the strip stays text in all of them.
  const TerminalGeometry terminals[] = {
      {80, 25, 0, 0}, {80, 24, 0, 0}, {80, 23, 0, 0}, {72, 23, 0, 0}, {130, 42, 0, 0}};
  for (const TerminalGeometry& geometry : terminals) {
    const SymbolPlacement at = PlaceSymbolArt(geometry);
    for (bool framed : {true, false}) {
      const std::vector<GraphicsScreen> sets = DrawAll(framed, SymbolDotGrid(at.size));
      for (std::size_t k = 0; k < sets.size(); ++k) {
        const GraphicsScreen& s = sets[k];
        const std::string number = FormatNumber(201 + static_cast<int>(k), 3);
        const std::string name = std::string(framed ? "framed_" : "full_") + number + "_" +
                                 std::to_string(geometry.columns) + "x" +
                                 std::to_string(geometry.rows);
        SCOPED_TRACE(name);
        auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
        TermModel term(geometry.columns, geometry.rows);
        term.Feed(encoder->Show(s, geometry));
        const figures::Dots dots = figures::DecodeDots(term, at.top, at.left, at.size);
        const DrawingLayout& l = rig.p().drawing().surface.layout;
        const int inset = framed ? 1 : 0;
        const figures::DotFigures f =
            figures::Measure(s, dots, l.areaLeft + inset, l.areaTop + inset, l.areaRight - inset,
                             l.areaBottom - inset);
        figures::DumpBeside(s, dots, name);
        std::printf("%s: lit inside %.3f, mean run %.2f, outline %.3f of %d columns\n",
                    name.c_str(), f.litInside, f.meanRun, f.outline, f.columns);
        EXPECT_LE(f.litInside, 0.5);
        EXPECT_LE(f.meanRun, 2.0);
        EXPECT_GE(f.outline, 0.95);
        EXPECT_GT(f.columns, 2 * at.size.columns * 9 / 10);
        if (framed) {
          const std::string strip = "<Esc> - Quit;   Drawing (" + number + ") ...";
          EXPECT_EQ(
              term.Text(at.top, at.left + at.size.columns / 80, static_cast<int>(strip.size())),
              strip);
        }
      }
    }
  }
}

// A terminal resized after the set was drawn shows the dots drawn for the old size, taken dot
// by nearest dot, until the next set: still the surface in its place, not the merged pixels.
TEST_F(SymbolArtSample, DotsDrawnForAnotherSizeStillShowTheSurface) {
  const std::vector<GraphicsScreen> sets = DrawAll(true, {160, 100});
  const GraphicsScreen& s = sets[2];
  const DrawingLayout& l = rig.p().drawing().surface.layout;
  for (const TerminalGeometry& geometry :
       {TerminalGeometry{130, 42, 0, 0}, TerminalGeometry{72, 23, 0, 0}}) {
    SCOPED_TRACE(std::to_string(geometry.columns) + "x" + std::to_string(geometry.rows));
    const SymbolPlacement at = PlaceSymbolArt(geometry);
    auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
    TermModel term(geometry.columns, geometry.rows);
    term.Feed(encoder->Show(s, geometry));
    const figures::Dots dots = figures::DecodeDots(term, at.top, at.left, at.size);
    const figures::DotFigures f =
        figures::Measure(s, dots, l.areaLeft + 1, l.areaTop + 1, l.areaRight - 1, l.areaBottom - 1);
    EXPECT_LE(f.litInside, 0.6);
    EXPECT_GE(f.outline, 0.9);
    // Nothing lit above the surface but the frame: the top of the area is dark inside it.
    const DotRect inside = DotsInside(s.width(), s.height(), dots.grid, l.areaLeft + 1,
                                      l.areaTop + 1, l.areaRight - 1, l.areaBottom - 1);
    for (int c = inside.left; c <= inside.right; ++c)
      for (int r = inside.top; r < inside.top + dots.grid.rows / 3; ++r)
        ASSERT_FALSE(dots.At(c, r)) << c << "," << r;
  }
}

// The committed golden pictures drawn again for a display of symbols: the pixels stay exactly
// the golden ones, the dots meet the same figures against them, and a mesh as coarse as theirs
// keeps every one of its lines.
TEST_F(SymbolArtSample, GoldenPicturesStayExactAndTheirDotsFollowThem) {
  const std::string xs[] = {"1", "1.5", "0.5", "1", "2", "1", "0"};
  const std::string ys[] = {"1", "0.5", "1", "1.5", "1", "0"};
  auto steps = [](const auto& values) {
    std::string f = std::to_string(std::size(values)) + "\r\nspacings\r\n";
    for (std::size_t k = 0; k < std::size(values); ++k)
      f += values[k] + (k + 1 < std::size(values) ? " " : "\r\n");
    return f;
  };
  std::string field;
  for (int k = 1; k <= 10; ++k) field += "Title\r\n";
  field += "values\r\n";
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= 7; ++j) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.6E", 10 * std::sin(j * 0.9) * std::cos(i * 0.7) + i);
      field += buf;
      field += j < 7 ? " " : "\r\n";
    }
    field += "\r\n";
  }
  rig.dir.Write("d505_201.0", steps(xs));
  rig.dir.Write("d505_201.1", steps(ys));
  rig.dir.Write("d505_201.2", field);
  const std::tuple<const char*, int, int, bool> cases[] = {{"drawing_framed_vga16", 4, 12, true},
                                                           {"drawing_full_vga16", 4, 12, false},
                                                           {"drawing_framed_cga2", 0, 2, true},
                                                           {"drawing_full_cga2", 0, 2, false}};
  for (const auto& [name, slot, mode, framed] : cases) {
    SCOPED_TRACE(name);
    rig.display.dotGrid = {160, 100};
    rig.p().working().BeginNumber = rig.p().working().EndNumber = "201";
    ASSERT_TRUE(rig.p().data().FindDataFiles());
    ASSERT_TRUE(rig.p().data().ScanDataFiles());
    rig.p().working().WindowAnswer = framed ? " 0" : " 1";
    rig.p().working().DisplayChoice = NumberToText(static_cast<long long>(slot));
    rig.keys.Text("x");
    rig.p().drawing().DrawFields();
    ASSERT_EQ(rig.p().drawing().failureNumber, 0);
    const GraphicsScreen& shown = rig.display.lastGraphics;
    ASSERT_FALSE(shown.dots().empty()) << "the drawing drew its dots";
    const GraphicsScreen golden = GoldenScreen(name, mode);
    const DrawingLayout& l = rig.p().drawing().surface.layout;
    // Below the strip, whose text depends on the font, the pixels are the golden ones.
    int differing = 0;
    for (int y = framed ? 3 + l.textHeight : 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) differing += shown.Pixel(x, y) != golden.Pixel(x, y);
    EXPECT_EQ(differing, 0);
    // Rows and columns are counted from 1.
    const std::vector<bool>& rows = rig.p().drawing().surface.dots.rowsDrawn();
    const std::vector<bool>& columns = rig.p().drawing().surface.dots.columnsDrawn();
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_EQ(columns.size(), 8u);
    EXPECT_EQ(std::count(rows.begin() + 1, rows.end(), true), 6);
    EXPECT_EQ(std::count(columns.begin() + 1, columns.end(), true), 7);
    auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
    TermModel term(80, 25);
    term.Feed(encoder->Show(shown, TerminalGeometry{80, 25, 0, 0}));
    const figures::Dots dots = figures::DecodeDots(term, 1, 1, {80, 25});
    const int inset = framed ? 1 : 0;
    const figures::DotFigures f =
        figures::Measure(golden, dots, l.areaLeft + inset, l.areaTop + inset, l.areaRight - inset,
                         l.areaBottom - inset);
    figures::DumpBeside(golden, dots, name);
    EXPECT_LE(f.litInside, 0.5);
    EXPECT_LE(f.meanRun, 2.0);
    EXPECT_GE(f.outline, 0.95);
    EXPECT_GT(f.columns, 100);
  }
}

}  // namespace
}  // namespace olma::test
