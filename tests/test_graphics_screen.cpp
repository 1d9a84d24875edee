// The graphics screen: modes, clipped lines, rectangles and text cells in the VGA fonts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pictures/picture_placement.h"
#include "screen/console.h"
#include "screen/fonts.h"
#include "screen/graphics_screen.h"
#include "screen/headless.h"

namespace olma::test {
namespace {

using Points = std::set<std::pair<int, int>>;

// Collects where pixels are set but not in which colour. Colour 0 counts as unlit, so a test must
// draw in another colour for its pixels to be found here.
Points Lit(const GraphicsScreen& s) {
  Points p;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.Pixel(x, y) != 0) p.insert({x, y});
  return p;
}

// The line every pixel of which the screen must show: one pixel per step along the longer axis,
// the other coordinate the nearest to the ideal line (a half rounds up), both end points in.
// Walks every step with no clipping at all, so it checks the clipped drawing step for step.
Points Reference(int x1, int y1, int x2, int y2, int w, int h) {
  Points p;
  const long long dx = std::llabs(static_cast<long long>(x2) - x1);
  const long long dy = std::llabs(static_cast<long long>(y2) - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const long long major = std::max(dx, dy), minor = std::min(dx, dy);
  for (long long i = 0; i <= major; ++i) {
    // Rounds i * minor / major to the nearest whole number in integers only. From 0,0 to 3,11
    // major is 11 and minor 3: step 1 gives 17 / 22 = 0 and step 2 gives 23 / 22 = 1. A single
    // point has major 0 and must not reach the division.
    const long long k = major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
    // k counts away from the start, so a half rounds away from the first end point and the
    // direction matters: 0,0 to 2,1 passes through 1,1, but 2,1 to 0,0 passes through 1,0. With dx
    // equal to dy, k equals i and either branch gives the same points.
    const long long x = x1 + sx * (dx >= dy ? i : k);
    const long long y = y1 + sy * (dx >= dy ? k : i);
    if (x >= 0 && y >= 0 && x < w && y < h) p.insert({static_cast<int>(x), static_cast<int>(y)});
  }
  return p;
}

class GraphicsScreenTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh screen of 640 x 480 in 16 colours. If the mode cannot be set,
  // the test body does not run.
  void SetUp() override { ASSERT_TRUE(s.SetMode(12)); }
  GraphicsScreen s;
};

TEST(GraphicsModes, FiveModesWithSizesColoursAndTextHeights) {
  struct Row {
    int number, width, height, colours, textHeight;
  };
  const Row rows[] = {{2, 640, 200, 2, 8},
                      {8, 640, 200, 16, 8},
                      {9, 640, 350, 16, 14},
                      {11, 640, 480, 2, 14},
                      {12, 640, 480, 16, 14}};
  // ASSERT, since the loop below indexes five entries and would run past the end of a shorter
  // table.
  ASSERT_EQ(KnownGraphicsModes().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const GraphicsMode& m = KnownGraphicsModes()[i];
    EXPECT_EQ(m.number, rows[i].number);
    EXPECT_EQ(m.width, rows[i].width);
    EXPECT_EQ(m.height, rows[i].height);
    EXPECT_EQ(m.colours, rows[i].colours);
    EXPECT_EQ(m.textHeight, rows[i].textHeight);
    GraphicsScreen s;
    s.SetMode(1);  // unknown: stays inactive
    EXPECT_FALSE(s.active());
    ASSERT_TRUE(s.SetMode(m.number));
    EXPECT_EQ(s.width(), m.width);
    EXPECT_EQ(s.height(), m.height);
    EXPECT_EQ(s.pixels().size(), static_cast<std::size_t>(m.width * m.height));
  }
  EXPECT_EQ(std::string(KnownGraphicsModes()[0].name), "CGA [640 x 200 x 2]");
  EXPECT_EQ(std::string(KnownGraphicsModes()[4].name), "VGA [640 x 480 x 16]");
}

TEST(GraphicsModes, PalettesAndModeSwitchClears) {
  GraphicsScreen s;
  ASSERT_TRUE(s.SetMode(12));
  EXPECT_EQ(s.ColourOf(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(s.ColourOf(7), (Rgb{0xAA, 0xAA, 0xAA}));
  // Colour 6 is brown: its green part is 0x55, where the pattern of the other dark colours would
  // give 0xAA.
  EXPECT_EQ(s.ColourOf(6), (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(s.ColourOf(15), (Rgb{0xFF, 0xFF, 0xFF}));
  // Mode 11 has the same 640 x 480 size as mode 12, so any pixel of this full fill that survived
  // the switch would be seen by Lit.
  s.FillRectangle(0, 0, 639, 479, 9);
  ASSERT_TRUE(s.SetMode(11));
  EXPECT_TRUE(Lit(s).empty());
  EXPECT_EQ(s.ColourOf(1), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(s.ColourOf(0), (Rgb{0, 0, 0}));
  s.Line(0, 0, 5, 0, 1);
  EXPECT_EQ(s.Pixel(5, 0), 1);
  s.Clear();
  EXPECT_TRUE(Lit(s).empty());
}

// Every way of drawing, then switches through smaller and larger modes with nothing drawn in
// between: every mode starts clear, also where a larger mode's old pixels lay beyond a smaller
// one's.
TEST(GraphicsModes, EverySwitchStartsClearWhateverWasDrawnBefore) {
  const std::vector<std::pair<const char*, std::function<void(GraphicsScreen&)>>> drawings = {
      {"filled", [](GraphicsScreen& s) { s.FillRectangle(0, 0, 639, 479, 15); }},
      {"line", [](GraphicsScreen& s) { s.Line(0, 479, 639, 0, 9); }},
      {"vertical", [](GraphicsScreen& s) { s.VerticalLine(600, 0, 479, 3); }},
      {"own line code",
       [](GraphicsScreen& s) { s.PixelsToDraw()[s.width() * s.height() - 1] = 5; }},
      {"text", [](GraphicsScreen& s) { s.WriteText(s.textRows(), 70, "\xDB\xDB\xDB"); }},
  };
  const std::vector<std::vector<int>> switches = {{12, 12},       {12, 2},       {12, 2, 12},
                                                  {12, 9, 8, 11}, {9, 2, 8, 12}, {11, 2, 2, 9, 12}};
  for (const auto& [name, draw] : drawings) {
    for (const std::vector<int>& modes : switches) {
      SCOPED_TRACE(std::string(name) + " in mode " + std::to_string(modes[0]));
      GraphicsScreen s;
      ASSERT_TRUE(s.SetMode(modes[0]));
      draw(s);
      ASSERT_FALSE(Lit(s).empty());
      for (std::size_t k = 1; k < modes.size(); ++k) {
        ASSERT_TRUE(s.SetMode(modes[k]));
        ASSERT_EQ(s.pixels().size(), static_cast<std::size_t>(s.width()) * s.height());
        EXPECT_TRUE(Lit(s).empty()) << "after switching to mode " << modes[k];
      }
    }
  }
}

TEST_F(GraphicsScreenTest, AxisParallelAndSteepLinesIncludeBothEndPoints) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {
      {10, 10, 20, 10}, {20, 10, 10, 10}, {7, 3, 7, 40},    {7, 40, 7, 3},      {0, 0, 3, 11},
      {3, 11, 0, 0},    {5, 5, 5, 5},     {100, 50, 1, 49}, {630, 470, 639, 0}, {0, 479, 639, 0},
  };
  for (const Case& c : cases) {
    s.Clear();
    s.Line(c.x1, c.y1, c.x2, c.y2, 7);
    Points lit = Lit(s);
    EXPECT_EQ(lit, Reference(c.x1, c.y1, c.x2, c.y2, 640, 480))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_TRUE(lit.count({c.x1, c.y1}) && lit.count({c.x2, c.y2}));
    // One pixel per step of the longer axis plus the starting one: 0,0 to 3,11 lights 12 and the
    // single point 5,5 lights 1. This holds because none of these cases leaves the screen.
    const std::size_t expected = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1;
    EXPECT_EQ(lit.size(), expected);
    EXPECT_EQ(s.Pixel(c.x1, c.y1), 7);
  }
  // A horizontal line covers exactly its span and nothing beside it.
  s.Clear();
  s.Line(10, 10, 20, 10, 7);
  EXPECT_EQ(s.Pixel(9, 10), 0);
  EXPECT_EQ(s.Pixel(21, 10), 0);
}

TEST_F(GraphicsScreenTest, LinesAreClippedAtEveryEdgeAndFarOutside) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // The lines at x = -1, x = 640 and y = 480 lie one pixel outside and must light nothing. The
  // line from -20000,100 to 20000,101 changes row at step 20000, which is x = 0, so its whole
  // visible part lies in row 101. Clipping must therefore keep the rounding of the full line and
  // not start a new one at the screen edge.
  const Case cases[] = {
      {-5, 5, 5, 5},
      {630, 5, 700, 5},
      {5, -9, 5, 9},
      {5, 470, 5, 600},
      {-50, -20, 50, 30},
      {600, 400, 700, 520},
      {-30000, 240, 30000, 240},
      {320, -30000, 320, 30000},
      {-30000, -30000, 30000, 30000},
      {30000, -29000, -31000, 29500},
      {-1, -1, -1, 500},
      {640, 0, 640, 479},
      {0, 480, 639, 480},
      {-20000, 100, 20000, 101},
      {-10, 500, 700, -30},
      {100, 100, 30000, 200},
      {-30000, -30000, -29000, 30000},
  };
  for (const Case& c : cases) {
    s.Clear();
    s.Line(c.x1, c.y1, c.x2, c.y2, 15);
    EXPECT_EQ(Lit(s), Reference(c.x1, c.y1, c.x2, c.y2, 640, 480))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  // The long diagonal lands on x == y exactly.
  s.Clear();
  s.Line(-30000, -30000, 30000, 30000, 15);
  for (int i = 0; i < 480; ++i) EXPECT_EQ(s.Pixel(i, i), 15) << i;
}

TEST_F(GraphicsScreenTest, RandomLinesMatchTheUnclippedLine) {
  std::mt19937 rng(505);
  std::uniform_int_distribution<int> near(-200, 840), far(-3000, 3000);
  for (int n = 0; n < 400; ++n) {
    // Odd rounds use end points within 200 pixels of the screen's width range, even rounds use
    // distant ones that often cross or miss the screen. The fixed seed gives the same lines on
    // every run.
    auto& d = n % 2 ? near : far;
    int x1 = d(rng), y1 = d(rng), x2 = d(rng), y2 = d(rng);
    s.Clear();
    s.Line(x1, y1, x2, y2, 3);
    ASSERT_EQ(Lit(s), Reference(x1, y1, x2, y2, 640, 480))
        << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

TEST_F(GraphicsScreenTest, RectangleOutlineAndFilledRectangleWithClipping) {
  s.Rectangle(30, 20, 10, 5, 7);  // corners in either order
  Points lit = Lit(s);
  // Columns 10 to 30 make 21 pixels for the top and the bottom side. Rows 5 to 20 are 16, less the
  // two corner rows already counted, so 14 for each upright side: 70 in all.
  EXPECT_EQ(lit.size(), 2u * 21 + 2u * 14);
  for (auto [x, y] : lit) EXPECT_TRUE(x == 10 || x == 30 || y == 5 || y == 20) << x << "," << y;
  EXPECT_EQ(s.Pixel(20, 12), 0);

  s.Clear();
  // Both corners belong to the rectangle, so after clipping columns 635 to 639 and rows 475 to 479
  // remain.
  s.FillRectangle(635, 475, 700, 900, 4);
  EXPECT_EQ(Lit(s).size(), 5u * 5u);
  EXPECT_EQ(s.Pixel(639, 479), 4);
  s.FillRectangle(-10, -10, 2, 1, 5);
  EXPECT_EQ(s.Pixel(0, 0), 5);
  EXPECT_EQ(s.Pixel(2, 1), 5);
  EXPECT_EQ(s.Pixel(3, 1), 0);
  EXPECT_EQ(s.Pixel(2, 2), 0);
}

TEST(GraphicsFonts, EmbeddedFontsRenderBlocksAndLetters) {
  for (int h : {8, 14}) {
    const ConsoleFont& f = FontForHeight(h);
    EXPECT_TRUE(f.loaded) << h;
    EXPECT_EQ(f.height, h);
    for (int r = 0; r < h; ++r) EXPECT_EQ(f.glyphs[219][r], 0xFF) << "full block row " << r;
    for (int r = 0; r < h; ++r) EXPECT_EQ(f.glyphs[32][r], 0x00);
    // The shaded block alternates pixels: neither empty nor full, and rows differ.
    int ones = 0;
    // Each row byte holds 8 pixels, so the bounds demand that between a quarter and three quarters
    // of the cell is set: for height 8, more than 16 and fewer than 48 of 64.
    for (int r = 0; r < h; ++r) ones += __builtin_popcount(f.glyphs[177][r]);
    EXPECT_GT(ones, h * 2);
    EXPECT_LT(ones, h * 6);
    EXPECT_NE(f.glyphs[177][0], f.glyphs[177][1]);
    int a = 0;
    for (int r = 0; r < h; ++r) a += f.glyphs['A'][r] != 0;
    EXPECT_GT(a, h / 2);
    // Box drawing lines reach the cell edges so frames join up.
    EXPECT_EQ(f.glyphs[196][h / 2] | f.glyphs[196][h / 2 - 1], 0xFF);
  }
}

TEST(GraphicsFonts, BrokenFontBytesAreRejected) {
  ConsoleFont f;
  const std::uint8_t junk[] = {0x36, 0x04, 0x02};
  EXPECT_FALSE(fonts::ParsePsf(junk, sizeof junk, 8, f));
  const std::uint8_t gz[] = {0x1F, 0x8B, 0x08, 0x00, 0x01, 0x02};
  EXPECT_FALSE(fonts::ParsePsf(gz, sizeof gz, 8, f));
}

// Cells of both text-line heights: the glyph in the text colour, the rest of the cell colour 0.
TEST(GraphicsText, CellsArePaintedWholeInBothHeights) {
  struct Case {
    int mode, height, colour, ink;
  };
  for (const Case c : {Case{2, 8, 1, 1}, Case{8, 8, 14, 14}, Case{9, 14, 7, 7}, Case{11, 14, 1, 1},
                       Case{12, 14, 7, 7}}) {
    GraphicsScreen s;
    ASSERT_TRUE(s.SetMode(c.mode));
    // Puts a colour other than 0 behind the text, so that cell pixels painted 0 differ from
    // untouched ones. The cases with text colour 1 are the two-colour modes, where 1 is the only
    // such colour.
    s.FillRectangle(0, 0, 639, 40, c.colour == 1 ? 1 : 3);
    s.SetTextColour(c.colour);
    s.WriteText(2, 3, "\xDB \xB1");
    EXPECT_EQ(s.textColumn(), 6);
    EXPECT_EQ(s.textRow(), 2);
    // Text rows and columns count from 1 and a cell is 8 pixels wide: column 3 starts at x = 2 * 8
    // = 16, and row 2 starts one cell height down, at y = 8 or 14.
    const int top = c.height, left = 16;
    for (int y = top; y < top + c.height; ++y) {
      for (int x = left; x < left + 8; ++x) {
        EXPECT_EQ(s.Pixel(x, y), c.ink) << "full block " << c.mode << " " << x << "," << y;
        EXPECT_EQ(s.Pixel(x + 8, y), 0) << "blank " << c.mode << " " << x << "," << y;
        const int shade = s.Pixel(x + 16, y);
        EXPECT_TRUE(shade == 0 || shade == c.ink);
      }
    }
    // Outside the three cells the background is untouched.
    EXPECT_NE(s.Pixel(left - 1, top), 0);
    EXPECT_NE(s.Pixel(left + 24, top), 0);
    EXPECT_NE(s.Pixel(left, top - 1), 0);
    if (top + c.height <= 40) {
      EXPECT_NE(s.Pixel(left, top + c.height), 0);
    }
  }
}

TEST(GraphicsText, CursorMovesPastTextAndCellsOffTheScreenAreSkipped) {
  GraphicsScreen s;
  ASSERT_TRUE(s.SetMode(9));
  s.SetTextColour(7);
  s.WriteText(1, 2, "<Esc>");
  EXPECT_EQ(s.textColumn(), 7);
  s.WriteTextAtCursor("\xB1\xB1");
  EXPECT_EQ(s.textColumn(), 9);
  // Row 0 leaves the cursor in row 1, as the lit pixel at y = 0 below shows. Column 80 covers x =
  // 632 to 639; the third block falls off the edge, yet the cursor still moves on to 82 and does
  // not wrap.
  s.MoveTextCursor(0, 79);
  s.WriteTextAtCursor("\xDB\xDB\xDB");  // columns 79, 80 and one past the edge
  EXPECT_EQ(s.textColumn(), 82);
  EXPECT_EQ(s.Pixel(639, 0), 7);
  s.WriteText(25, 1, "\xDB");  // the last text row ends on the last pixel row
  EXPECT_EQ(s.Pixel(0, 349), 7);
  EXPECT_EQ(s.Pixel(0, 335), 0);
  const auto before = s.pixels();
  s.WriteText(26, 1, "\xDB\xDB");  // below the screen: nothing drawn, no failure
  EXPECT_EQ(s.pixels(), before);
  // The cursor advances by the two characters even though neither was drawn.
  EXPECT_EQ(s.textColumn(), 3);
}

TEST(GraphicsConsole, ModeSwitchFailsWhenTheDisplayLacksTheMode) {
  HeadlessDisplay display(std::set<int>{2, 9});
  ScriptKeyboard keys;
  Console console(display, keys);
  EXPECT_FALSE(console.EnterGraphics(12));
  EXPECT_FALSE(console.inGraphics());
  EXPECT_TRUE(console.EnterGraphics(9));
  EXPECT_EQ(console.graphics().height(), 350);
  // A mode the display lacks is refused from within graphics too, and mode 2 is then entered
  // straight from mode 9. Neither the refusals nor that switch count as leaving, so `graphicsLeft`
  // is 1 after the single LeaveGraphics.
  EXPECT_FALSE(console.EnterGraphics(8));
  EXPECT_TRUE(console.EnterGraphics(2));
  EXPECT_EQ(console.graphics().mode()->colours, 2);
  console.LeaveGraphics();
  EXPECT_FALSE(console.inGraphics());
  EXPECT_EQ(display.graphicsLeft, 1);
}

// Whether a shown text cell (rows of lit pixels) is the glyph drawn from `font`, centred in the
// cell's rows and with some of its eight columns left out.
bool IsGlyphOf(const std::vector<std::vector<bool>>& cell, const ConsoleFont& font,
               unsigned char c) {
  const int rows = static_cast<int>(cell.size()), columns = static_cast<int>(cell[0].size());
  if (rows < font.height) return false;
  const int pad = (rows - font.height) / 2;
  for (int subset = 0; subset < 256; ++subset) {
    if (__builtin_popcount(static_cast<unsigned>(subset)) != columns) continue;
    bool same = true;
    for (int r = 0; r < rows && same; ++r) {
      const int g = r - pad;
      for (int b = 0, x = 0; b < 8 && same; ++b) {
        if (!(subset & (0x80 >> b))) continue;
        const bool ink = g >= 0 && g < font.height && (font.glyphs[c][g] & (0x80 >> b));
        same = cell[r][x++] == ink;
      }
    }
    if (same) return true;
  }
  return false;
}

// Text on a picture shown with fewer rows than its font has is drawn from the console font
// nearest the rows there are: at xterm's 6 x 13 font (640 x 480 in 416 x 312, text rows of 14
// pixels in 9 or 10) the 8 x 8 face, whole in its rows, so that 0 keeps its dot and O stays O.
TEST(GraphicsScaling, ReducedTextIsDrawnFromTheNearestConsoleFont) {
  const std::string text = "Drawing (003) ... 0O8B Field was drawn !";
  GraphicsScreen s;
  s.SetMode(12);
  s.SetTextColour(15);
  s.WriteText(1, 2, text);
  const int w = 416, h = 312;
  const std::vector<std::uint8_t> scaled = ScalePicture(s, w, h);
  const ConsoleFont& small = FontForHeight(8);
  ASSERT_TRUE(small.loaded);
  const int rows = (14 * h + 479) / 480;
  std::map<char, std::vector<std::vector<bool>>> shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int column = static_cast<int>(i) + 1;  // 0-based text column of the character
    const int x0 = (column * 8 * w + 639) / 640, x1 = ((column + 1) * 8 * w + 639) / 640;
    std::vector<std::vector<bool>> cell(static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y)
      for (int x = x0; x < x1; ++x)
        cell[y].push_back(scaled[static_cast<std::size_t>(y) * w + x] != 0);
    const auto c = static_cast<unsigned char>(text[i]);
    EXPECT_TRUE(IsGlyphOf(cell, small, c)) << "'" << text[i] << "' at text column " << column + 1;
    shown[text[i]] = cell;
  }
  // Read back by the font: the digit is no letter O, nor the letter a digit 0.
  EXPECT_FALSE(IsGlyphOf(shown['0'], small, 'O'));
  EXPECT_FALSE(IsGlyphOf(shown['O'], small, '0'));

  // The nearest face: 14 rows of EGA text in 12 or 13 keep the screen's own 8 x 14 font, with
  // a blank row or two left out; in 7 rows the 8 x 8 face loses one.
  GraphicsScreen ega;
  ega.SetMode(9);
  ega.SetTextColour(15);
  ega.WriteText(1, 1, "0O");
  const std::vector<std::uint8_t> egaScaled = ScalePicture(ega, 416, 312);
  const int egaRows = (14 * 312 + 349) / 350;
  std::vector<std::vector<bool>> zero(static_cast<std::size_t>(egaRows));
  for (int y = 0; y < egaRows; ++y)
    for (int x = 0; x < 6; ++x)
      zero[y].push_back(egaScaled[static_cast<std::size_t>(y) * 416 + x] != 0);
  EXPECT_FALSE(IsGlyphOf(zero, small, '0'));
  int lit = 0;
  for (const auto& r : zero) lit += static_cast<int>(std::count(r.begin(), r.end(), true));
  EXPECT_GT(lit, 20) << "the 8 x 14 zero, thinned by blank rows only";
}

}  // namespace
}  // namespace olma::test
