#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/fonts.h"
#include "console/graphics_screen.h"
#include "console/text_screen.h"
#include "window/cell_renderer.h"
#include "window/child_terminal.h"
#include "window/layout.h"

namespace olma::window {
namespace {

std::uint32_t Vga(int colour) {
  return Argb(VgaPalette()[colour]);
}

std::uint32_t PixelAt(const std::vector<std::uint32_t>& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * kTextWidth + x];
}

// The 9 x 16 cell at 1-based row and column is the glyph's bits in the two colours, with the
// ninth column as the VGA shows it.
void ExpectCell(const std::vector<std::uint32_t>& pixels, int row, int column, std::uint8_t code,
                std::uint32_t fg, std::uint32_t bg) {
  const auto& glyph = TextModeFont().glyphs[code];
  const int x0 = (column - 1) * kCellWidth, y0 = (row - 1) * kCellHeight;
  for (int r = 0; r < kCellHeight; ++r) {
    for (int c = 0; c < kCellWidth; ++c) {
      const int bitColumn = c < 8 ? c : (code >= 192 && code <= 223 ? 7 : -1);
      const bool lit = bitColumn >= 0 && (glyph[r] & (0x80 >> bitColumn));
      ASSERT_EQ(PixelAt(pixels, x0 + c, y0 + r), lit ? fg : bg)
          << "code " << int{code} << " pixel " << c << "," << r;
    }
  }
}

TEST(WindowTextMode, TheFontIsTheVgaSixteenLineOne) {
  const ConsoleFont& font = TextModeFont();
  ASSERT_TRUE(font.loaded);
  EXPECT_EQ(font.height, 16);
  // The block characters: the full one lit on every row, the half ones splitting the cell.
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(font.glyphs[219][r], 0xFF);
    EXPECT_EQ(font.glyphs[220][r] | font.glyphs[223][r], 0xFF) << r;
    EXPECT_EQ(font.glyphs[220][r] & font.glyphs[223][r], 0) << r;
    EXPECT_EQ(font.glyphs[221][r], 0xF0);
    EXPECT_EQ(font.glyphs[222][r], 0x0F);
  }
  EXPECT_EQ(font.glyphs[223][0], 0xFF);
  EXPECT_EQ(font.glyphs[220][15], 0xFF);
  // Every visible character of the code page has a glyph of its own: the single and double
  // lines, the shading and the PC's symbols 1 to 31 are all different.
  for (int a = 1; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      if (a == 32 || b == 255) continue;  // the blanks
      EXPECT_NE(font.glyphs[a], font.glyphs[b]) << a << " and " << b;
    }
  }
  // Glyphs differ from one another (not the outline stand-in).
  EXPECT_NE(font.glyphs['A'], font.glyphs['B']);
  EXPECT_NE(font.glyphs[196], font.glyphs[205]);
}

TEST(WindowTextMode, CellsShowGlyphNinthColumnAndColours) {
  TextScreen screen;
  struct Case {
    std::uint8_t code;
    std::uint8_t attr;
    int fg, bg;
  };
  // The line characters 192 to 223 carry their eighth column into the ninth, nothing else does;
  // the attribute's background is taken modulo 8 (bit 7, blink, is never shown as a colour).
  const Case cases[] = {
      {'A', 0x1E, 14, 1}, {'g', 0x07, 7, 0},  {191, 0x70, 0, 7},  {192, 0x4F, 15, 4},
      {196, 0x17, 7, 1},  {205, 0x2A, 10, 2}, {219, 0x0C, 12, 0}, {223, 0x3B, 11, 3},
      {224, 0x5D, 13, 5}, {176, 0x6E, 14, 6}, {'x', 0x9E, 14, 1}, {179, 0x08, 8, 0},
  };
  int column = 1;
  for (const Case& c : cases) screen.Put(3, column++, Cell{c.code, c.attr});
  screen.ShowCursor(false);
  std::vector<std::uint32_t> pixels;
  RenderTextScreen(TextModeFont(), screen, true, pixels);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(720 * 400));
  column = 1;
  for (const Case& c : cases) ExpectCell(pixels, 3, column++, c.code, Vga(c.fg), Vga(c.bg));
  // A horizontal line joins its neighbour across the ninth column.
  ASSERT_TRUE(TextModeFont().glyphs[196][7] & 1);
  EXPECT_EQ(PixelAt(pixels, 4 * 9 + 8, 2 * 16 + 7), Vga(7));
  // The cell around the cases keeps the default attribute.
  ExpectCell(pixels, 4, 1, ' ', Vga(7), Vga(0));
}

TEST(WindowTextMode, TheCursorIsAnUnderlineInTheCellsForegroundWhileShownAndOn) {
  TextScreen screen;
  screen.Put(10, 20, Cell{'A', 0x1E});
  screen.MoveCursor(10, 20);
  screen.ShowCursor(true);
  std::vector<std::uint32_t> on, off, hidden;
  RenderTextScreen(TextModeFont(), screen, true, on);
  RenderTextScreen(TextModeFont(), screen, false, off);
  screen.ShowCursor(false);
  RenderTextScreen(TextModeFont(), screen, true, hidden);
  EXPECT_EQ(off, hidden);
  const int x0 = 19 * 9, y0 = 9 * 16;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < on.size(); ++i) {
    if (on[i] == off[i]) continue;
    ++differing;
    const int x = static_cast<int>(i % 720), y = static_cast<int>(i / 720);
    EXPECT_TRUE(x >= x0 && x < x0 + 8 && y >= y0 + kCursorTop && y <= y0 + kCursorBottom)
        << x << "," << y;
  }
  EXPECT_GT(differing, 0u);
  for (int y = y0 + kCursorTop; y <= y0 + kCursorBottom; ++y)
    for (int x = x0; x < x0 + 8; ++x) EXPECT_EQ(PixelAt(on, x, y), Vga(14));
  EXPECT_EQ(PixelAt(on, x0 + 8, y0 + kCursorTop), Vga(1));
}

TEST(WindowTextMode, AnUpdatePaintsWhatAWholeRenderWould) {
  TextScreen first;
  first.Clear();
  first.Write("12:00:00");
  first.MoveCursor(5, 10);
  first.ShowCursor(true);
  struct Step {
    const char* name;
    void (*change)(TextScreen&);
    bool cursorOn;
    int changedRows;  // rows of cells repainted
  };
  // The clock's second, a blink, the cursor moving and going, a box of colour.
  const Step steps[] = {
      {"a second of the clock",
       [](TextScreen& s) {
         s.Put(1, 8, Cell{'1', 0x07});
       },
       true, 1},
      {"the cursor blinks off", [](TextScreen&) {}, false, 1},
      {"the cursor blinks on", [](TextScreen&) {}, true, 1},
      {"the cursor moves", [](TextScreen& s) { s.MoveCursor(20, 70); }, true, 16},
      {"the cursor is hidden", [](TextScreen& s) { s.ShowCursor(false); }, true, 1},
      {"a box", [](TextScreen& s) { s.FillBlank(10, 30, 14, 50, 0x4F); }, true, 5},
      {"nothing", [](TextScreen&) {}, true, 0},
  };
  TextScreen last = first;
  bool lastOn = true;
  std::vector<std::uint32_t> updated;
  RenderTextScreen(TextModeFont(), last, lastOn, updated);
  for (const Step& step : steps) {
    TextScreen next = last;
    step.change(next);
    const CellRange range =
        UpdateTextScreen(TextModeFont(), last, lastOn, next, step.cursorOn, updated);
    std::vector<std::uint32_t> whole;
    RenderTextScreen(TextModeFont(), next, step.cursorOn, whole);
    EXPECT_EQ(updated, whole) << step.name;
    EXPECT_EQ(range.empty() ? 0 : range.bottom - range.top + 1, step.changedRows) << step.name;
    last = next;
    lastOn = step.cursorOn;
  }
}

TEST(WindowGraphics, PixelsInTheModesColours) {
  for (int mode : {2, 9, 12}) {
    GraphicsScreen g;
    ASSERT_TRUE(g.SetMode(mode));
    g.Line(0, 0, 10, 0, 1);
    g.FillRectangle(20, 5, 22, 6, 14);
    std::vector<std::uint32_t> pixels;
    RenderGraphicsScreen(g, pixels);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(g.width() * g.height())) << mode;
    for (int y = 0; y < g.height(); y += 7) {
      for (int x = 0; x < g.width(); x += 3) {
        ASSERT_EQ(pixels[static_cast<std::size_t>(y) * g.width() + x],
                  Argb(g.ColourOf(g.Pixel(x, y))))
            << "mode " << mode << " at " << x << "," << y;
      }
    }
    // Two-colour modes show white, sixteen-colour ones the palette's blue.
    EXPECT_EQ(pixels[5], g.mode()->colours == 2 ? 0xFFFFFFFFu : Vga(1)) << mode;
    EXPECT_EQ(pixels[5 * g.width() + 21], g.mode()->colours == 2 ? 0xFF000000u : Vga(14));
  }
}

TEST(WindowLayout, AspectKeptWholeMultiplesWhereTheyFitCentredWithBorders) {
  struct Case {
    const char* name;
    ShownSize shown;
    int windowWidth, windowHeight;
    Rect expected;
  };
  const ShownSize text = TextModeSize();
  const ShownSize vga = GraphicsModeSize(640);
  const Case cases[] = {
      {"text at its size", text, 720, 400, {0, 0, 720, 400}},
      {"text twice", text, 1440, 800, {0, 0, 1440, 800}},
      {"text once in a larger window", text, 1000, 700, {140, 150, 720, 400}},
      {"text twice, limited by the width", text, 1600, 1200, {80, 200, 1440, 800}},
      {"text in a narrow small window", text, 360, 300, {0, 50, 360, 200}},
      {"text in a low small window", text, 700, 200, {170, 0, 360, 200}},
      {"graphics at 4:3", vga, 640, 480, {0, 0, 640, 480}},
      {"graphics in the text window", vga, 720, 400, {93, 0, 533, 400}},
      {"graphics three times", vga, 1920, 1440, {0, 0, 1920, 1440}},
      {"graphics full screen", vga, 1920, 1080, {320, 60, 1280, 960}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPicture(c.shown, c.windowWidth, c.windowHeight), c.expected) << c.name;
  }
  // Every mode is shown 4:3, the 200- and 350-line ones stretched.
  for (const GraphicsMode& m : KnownGraphicsModes()) {
    const ShownSize s = GraphicsModeSize(m.width);
    EXPECT_EQ(s.width * 3, s.height * 4) << m.name;
  }
  EXPECT_EQ(text.width, 720);
  EXPECT_EQ(text.height, 400);
  EXPECT_EQ(IntegerScale(text, 719, 400), 0);
  EXPECT_EQ(FitPicture(text, 0, 0), Rect{});
}

TEST(WindowLayout, APointOverThePictureIsTheCellUnderIt) {
  struct Case {
    Rect picture;
    int x, y;
    bool inside;
    int column, row;
  };
  const Case cases[] = {
      {{0, 0, 720, 400}, 0, 0, true, 1, 1},
      {{0, 0, 720, 400}, 719, 399, true, 80, 25},
      {{0, 0, 720, 400}, 9 * 15 + 8, 16 * 3, true, 16, 4},  // the last pixel column of a cell
      {{140, 150, 720, 400}, 139, 200, false, 0, 0},        // the border left of the picture
      {{140, 150, 720, 400}, 140 + 720, 200, false, 0, 0},  // and right of it
      {{140, 150, 720, 400}, 400, 149, false, 0, 0},
      {{0, 0, 1440, 800}, 18 * 20, 32 * 10, true, 21, 11},         // twice the size
      {{320, 60, 1280, 960}, 320 + 1279, 60 + 959, true, 80, 25},  // graphics, full screen
      {{}, 10, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    int column = 0, row = 0;
    EXPECT_EQ(CellAt(c.picture, c.x, c.y, column, row), c.inside) << c.x << "," << c.y;
    if (c.inside) {
      EXPECT_EQ(column, c.column) << c.x << "," << c.y;
      EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
  }
}

struct Sent {
  std::string bytes;
};

TEST(WindowChildTerminal, ShowsWhatTheChildWritesInThePcFontAndColours) {
  Sent sent;
  ChildTerminal t([&](std::string_view b) { sent.bytes += b; });
  t.Feed("hello\r\nworld \xe2\x94\x80\xe2\x82\xac");
  EXPECT_EQ(t.RowText(1).substr(0, 5), "hello");
  EXPECT_EQ(t.RowText(2).substr(0, 8), std::string("world \xc4?"));
  EXPECT_EQ(t.cursorRow(), 2);
  EXPECT_EQ(t.cursorColumn(), 9);
  // ANSI red on the default background is the PC's red on black; bright blue is the PC's.
  t.Feed("\x1b[3;1H\x1b[31mR\x1b[94;47mB\x1b[0m");
  std::vector<std::uint32_t> pixels;
  t.Render(TextModeFont(), false, pixels);
  ExpectCell(pixels, 3, 1, 'R', Vga(4), Vga(0));
  ExpectCell(pixels, 3, 2, 'B', Vga(9), Vga(7));
  ExpectCell(pixels, 1, 1, 'h', Vga(7), Vga(0));
  // 24-bit colours, as the program paints its own screen for the child, are kept exactly.
  t.Feed("\x1b[4;1H\x1b[38;2;85;255;255;48;2;0;0;170m\xe2\x95\x90");
  t.Render(TextModeFont(), false, pixels);
  ExpectCell(pixels, 4, 1, 205, Vga(11), Vga(1));
  EXPECT_TRUE(sent.bytes.empty());
}

TEST(WindowChildTerminal, KeysReachTheChildAsAnXtermSendsThem) {
  Sent sent;
  ChildTerminal t([&](std::string_view b) { sent.bytes += b; });
  struct Case {
    const char* name;
    SDL_Keycode sym;
    std::uint16_t mods;
    const char* text;  // the text event that follows, if any
    std::string bytes;
  };
  const Case cases[] = {
      {"Enter", SDLK_RETURN, KMOD_NONE, nullptr, "\r"},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, nullptr, "\x7f"},
      {"Up", SDLK_UP, KMOD_NONE, nullptr, "\x1b[A"},
      {"Ctrl+C", SDLK_c, KMOD_LCTRL, nullptr, "\x03"},
      {"Ctrl+D", SDLK_d, KMOD_LCTRL, nullptr, "\x04"},
      {"Alt+X, its text swallowed", SDLK_x, KMOD_LALT, "x", "\x1bx"},
      {"a letter as text", SDLK_e, KMOD_NONE, "e", "e"},
      {"a character beyond ASCII", SDLK_UNKNOWN, KMOD_NONE, "\xc3\xa9", "\xc3\xa9"},
  };
  for (const Case& c : cases) {
    sent.bytes.clear();
    t.KeyDown(c.sym, c.mods);
    if (c.text) t.Text(c.text);
    EXPECT_EQ(sent.bytes, c.bytes) << c.name;
  }
}

TEST(WindowChildTerminal, TheCursorFollowsTheChild) {
  ChildTerminal t([](std::string_view) {});
  t.Feed("\x1b[5;7H");
  EXPECT_EQ(t.cursorRow(), 5);
  EXPECT_EQ(t.cursorColumn(), 7);
  std::vector<std::uint32_t> on, off;
  t.Render(TextModeFont(), true, on);
  t.Render(TextModeFont(), false, off);
  EXPECT_NE(on, off);
  EXPECT_EQ(PixelAt(on, 6 * 9, 4 * 16 + kCursorTop), Vga(7));
  t.Feed("\x1b[?25l");
  EXPECT_FALSE(t.cursorVisible());
  t.Render(TextModeFont(), true, on);
  EXPECT_EQ(on, off);
}

}  // namespace
}  // namespace olma::window
