#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "desktop/cell_renderer.h"
#include "desktop/child_terminal.h"
#include "desktop/layout.h"
#include "desktop/unicode_font.h"
#include "screen/fonts.h"
#include "screen/graphics_screen.h"
#include "screen/text_screen.h"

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

TEST(WindowLayout, WholeMultiplesPerAxisNearTheMonitorsShapeCentredWithBorders) {
  struct Case {
    const char* name;
    Picture picture;
    int windowWidth, windowHeight;
    Rect expected;
  };
  const Picture text = TextModePicture();
  const Picture vga = GraphicsModePicture(640, 480);
  const Picture ega = GraphicsModePicture(640, 350);
  const Picture cga = GraphicsModePicture(640, 200);
  const Case cases[] = {
      {"text at its size", text, 720, 400, {0, 0, 720, 400}},
      {"text twice", text, 1440, 800, {0, 0, 1440, 800}},
      {"text once in a larger window", text, 1000, 700, {140, 150, 720, 400}},
      {"text twice, limited by the width", text, 1600, 1200, {80, 200, 1440, 800}},
      {"text in a narrow small window", text, 360, 300, {0, 50, 360, 200}},
      {"text in a low small window", text, 700, 200, {170, 0, 360, 200}},
      {"mode 12 at its size", vga, 640, 480, {0, 0, 640, 480}},
      {"mode 12 reduced in the text window", vga, 720, 400, {93, 0, 533, 400}},
      {"mode 12 once in twice the text window", vga, 1440, 800, {400, 160, 640, 480}},
      {"mode 12 three times", vga, 1920, 1440, {0, 0, 1920, 1440}},
      {"mode 12 full screen", vga, 1920, 1080, {320, 60, 1280, 960}},
      {"mode 9 once", ega, 720, 400, {40, 25, 640, 350}},
      {"mode 9 twice", ega, 1440, 800, {80, 50, 1280, 700}},
      {"mode 9 at 2 x 3, nearer 4:3", ega, 1400, 1050, {60, 0, 1280, 1050}},
      {"mode 9 at 3 x 4", ega, 1920, 1400, {0, 0, 1920, 1400}},
      {"mode 2 rows doubled", cga, 720, 400, {40, 0, 640, 400}},
      {"mode 2 at 2 x 4", cga, 1440, 800, {80, 0, 1280, 800}},
      {"mode 2 at 2 x 5", cga, 1440, 1000, {80, 0, 1280, 1000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPicture(c.picture, c.windowWidth, c.windowHeight), c.expected) << c.name;
  }
  // Wherever a mode fits once, every source row and column is equally high and wide on the
  // glass, and the picture stays inside the window.
  for (const GraphicsMode& m : KnownGraphicsModes()) {
    const Picture p = GraphicsModePicture(m.width, m.height);
    for (int w = m.width; w <= 2600; w += 37) {
      for (int h = m.height; h <= 1700; h += 29) {
        const Rect r = FitPicture(p, w, h);
        ASSERT_EQ(r.width % m.width, 0) << m.name << " in " << w << "x" << h;
        ASSERT_EQ(r.height % m.height, 0) << m.name << " in " << w << "x" << h;
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= w && r.y + r.height <= h);
        // Never further from 4:3 than the mode's own pixels are.
        const double off = std::fabs(std::log(static_cast<double>(r.width) / r.height * 0.75));
        const double own = std::fabs(std::log(static_cast<double>(m.width) / m.height * 0.75));
        ASSERT_LE(off, own + 1e-9) << m.name << " in " << w << "x" << h;
      }
    }
  }
  EXPECT_EQ(WholeScale(text, 719, 400), Scale{});
  EXPECT_EQ(WholeScale(cga, 1440, 800), (Scale{2, 4}));
  EXPECT_EQ(FitPicture(text, 0, 0), Rect{});
}

TEST(WindowLayout, AReducedPictureAveragesEverySourcePixel) {
  // A uniform picture stays uniform; half the size averages each 2 x 2 block.
  std::vector<std::uint32_t> grey(720 * 400, 0xFF555555u), out;
  ScaleDown(grey, 720, 400, 533, 400, out);
  ASSERT_EQ(out.size(), 533u * 400u);
  EXPECT_TRUE(
      std::all_of(out.begin(), out.end(), [](std::uint32_t p) { return p == 0xFF555555u; }));
  const std::vector<std::uint32_t> block = {0xFF000000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFFFF0000u,
                                            0xFF000000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFFFF0000u};
  ScaleDown(block, 4, 2, 2, 1, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0xFF808080u, 0xFF800080u}));
  // A line of text one pixel thin, at any place, is still seen after a reduction to a third,
  // and the light it gives is kept.
  for (int column = 0; column < 30; ++column) {
    std::vector<std::uint32_t> line(30 * 12, 0xFF000000u);
    for (int y = 0; y < 12; ++y) line[static_cast<std::size_t>(y) * 30 + column] = 0xFFFFFFFFu;
    ScaleDown(line, 30, 12, 10, 4, out);
    long long light = 0;
    for (std::uint32_t p : out) light += p & 0xFF;
    EXPECT_NEAR(static_cast<double>(light), 255.0 * 12 / 9, 4.0) << column;
  }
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

TEST(WindowChildTerminal, WhatTheCodePageLacksIsDrawnFromTheUnicodeFont) {
  const UnicodeFont& font = ChildFont();
  // The euro, a Greek and a Cyrillic letter and an arrow, none of them in code page 437.
  for (char32_t c : {U'\u20AC', U'\u03A9', U'\u0416', U'\u2192'}) {
    const Glyph16* glyph = font.Find(c);
    ASSERT_NE(glyph, nullptr) << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_NE(*glyph, TextModeFont().glyphs['?']);
  }
  ChildTerminal t([](std::string_view) {});
  t.Feed("\x1b[2;8H\x1b[33;44m\xe2\x82\xac\x1b[0m");
  std::vector<std::uint32_t> pixels;
  t.Render(TextModeFont(), false, pixels);
  const Glyph16& euro = *font.Find(U'\u20AC');
  for (int r = 0; r < kCellHeight; ++r) {
    for (int c = 0; c < kCellWidth; ++c) {
      const bool lit = c < 8 && (euro[static_cast<std::size_t>(r)] & (0x80 >> c));
      ASSERT_EQ(PixelAt(pixels, 7 * kCellWidth + c, kCellHeight + r), lit ? Vga(6) : Vga(1))
          << c << "," << r;
    }
  }
  // Nothing has a private-use character: the question mark, as before.
  t.Feed("\x1b[3;1H\xee\x80\x80");
  t.Render(TextModeFont(), false, pixels);
  ExpectCell(pixels, 3, 1, '?', Vga(7), Vga(0));
}

TEST(WindowChildTerminal, TheAlternateScreenGivesTheEarlierOutputBack) {
  ChildTerminal t([](std::string_view) {});
  t.Feed("$ ls\r\nfile-one\r\n$ ");
  // What vi and less do (tput smcup; ...; tput rmcup with TERM=xterm-256color).
  t.Feed("\x1b[?1049h\x1b[22;0;0t\x1b[H\x1b[2Jfull-screen program");
  EXPECT_TRUE(t.onAlternateScreen());
  EXPECT_EQ(t.RowText(1).substr(0, 19), "full-screen program");
  EXPECT_FALSE(t.ScrollBack(5)) << "the alternate screen has no scrollback";
  t.Feed("\x1b[?1049l\x1b[23;0;0t");
  EXPECT_FALSE(t.onAlternateScreen());
  EXPECT_EQ(t.RowText(1).substr(0, 4), "$ ls");
  EXPECT_EQ(t.RowText(2).substr(0, 8), "file-one");
  EXPECT_EQ(t.cursorRow(), 3);
  EXPECT_EQ(t.cursorColumn(), 3);
}

TEST(WindowChildTerminal, LinesScrolledOffStayInTheScrollback) {
  ChildTerminal t([](std::string_view) {});
  for (int i = 1; i <= 60; ++i) t.Feed("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(t.RowText(1).substr(0, 7), "line 37");
  EXPECT_EQ(t.scrollbackLines(), 36u);
  EXPECT_TRUE(t.ScrollBack(5));
  EXPECT_EQ(t.RowText(1).substr(0, 7), "line 32");
  // Output meanwhile leaves the view where it is.
  t.Feed("line 61\r\n");
  EXPECT_EQ(t.RowText(1).substr(0, 7), "line 32");
  EXPECT_TRUE(t.ScrollBack(1000));
  EXPECT_EQ(t.RowText(1).substr(0, 7), "line 1 ");
  EXPECT_EQ(t.RowText(25).substr(0, 8), "line 25 ");
  EXPECT_FALSE(t.ScrollBack(1));
  // No cursor drawn while scrolled back; the end of the scrollback is the live screen again.
  std::vector<std::uint32_t> on, off;
  t.Render(TextModeFont(), true, on);
  t.Render(TextModeFont(), false, off);
  EXPECT_EQ(on, off);
  EXPECT_TRUE(t.ScrollBack(-1000));
  EXPECT_EQ(t.RowText(1).substr(0, 7), "line 38");
  EXPECT_FALSE(t.ScrollBack(-1));
  // A long run keeps the last lines that fit.
  for (int i = 0; i < 3000; ++i) t.Feed("more\r\n");
  EXPECT_EQ(t.scrollbackLines(), ChildTerminal::kScrollbackLines);
  EXPECT_GE(ChildTerminal::kScrollbackLines, 1000u);
}

TEST(WindowChildTerminal, TheWheelGoesToAChildThatAskedForTheMouse) {
  Sent sent;
  ChildTerminal t([&](std::string_view b) { sent.bytes += b; });
  EXPECT_FALSE(t.wantsMouse());
  t.Feed("\x1b[?1000h\x1b[?1006h");
  EXPECT_TRUE(t.wantsMouse());
  t.Wheel(true, 3, 10);
  EXPECT_EQ(sent.bytes, "\x1b[<64;10;3M");
}

}  // namespace
}  // namespace olma::window
