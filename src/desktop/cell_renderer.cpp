/*
 * Turns text and graphics screens into 32-bit pixels held in a caller's vector. RenderTextScreen
 * paints each cell, while UpdateTextScreen starts from a picture of the last screen and repaints
 * only what changed, so its vector must still hold that picture. Both go through PaintTextCell,
 * which resolves the attribute colours, paints the glyph and then lays the cursor over it.
 * Graphics screens skip the cells and map each pixel through a table of 16 colours.
 */
#include "desktop/cell_renderer.h"

#include <algorithm>
#include <array>

namespace olma::window {

// The top byte is full alpha, so each colour is opaque: red 0, green 170, blue 170 becomes
// 0xFF00AAAA.
std::uint32_t Argb(Rgb colour) {
  return 0xFF000000u | (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) |
         std::uint32_t{colour.b};
}

void PaintCell(const ConsoleFont& font, std::uint8_t code, std::uint32_t foreground,
               std::uint32_t background, std::uint32_t* pixels, int pitch, int x, int y) {
  std::array<std::uint8_t, 16> glyph = font.glyphs[code];
  // A font lower than 16 lines leaves the rest of the cell as background: with height 8, rows 8 to
  // 15 are cleared.
  for (int r = font.height; r < 16; ++r) glyph[static_cast<std::size_t>(r)] = 0;
  PaintGlyph(glyph, ExtendsNinthColumn(code), foreground, background, pixels, pitch, x, y);
}

// Nothing is clipped: the caller must make sure that the whole 9 x 16 cell at (x, y) lies inside
// the picture.
void PaintGlyph(const std::array<std::uint8_t, 16>& glyph, bool ninth, std::uint32_t foreground,
                std::uint32_t background, std::uint32_t* pixels, int pitch, int x, int y) {
  for (int r = 0; r < kCellHeight; ++r) {
    const std::uint8_t bits = glyph[static_cast<std::size_t>(r)];
    std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y + r) * pitch + x;
    // The highest bit is the leftmost pixel: 0x81 sets columns 0 and 7, and column 8 too when
    // `ninth` is true.
    for (int c = 0; c < 8; ++c) row[c] = (bits & (0x80 >> c)) ? foreground : background;
    row[8] = ninth && (bits & 1) ? foreground : background;
  }
}

void PaintCursor(std::uint32_t colour, std::uint32_t* pixels, int pitch, int row, int column) {
  const int x = (column - 1) * kCellWidth;
  const int y = (row - 1) * kCellHeight;
  for (int r = kCursorTop; r <= kCursorBottom; ++r) {
    std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(y + r) * pitch + x;
    // The VGA's cursor covers the eight font columns, not the ninth.
    for (int c = 0; c < 8; ++c) line[c] = colour;
  }
}

namespace {

std::array<std::uint32_t, 16> TextColours() {
  std::array<std::uint32_t, 16> colours;
  for (int i = 0; i < 16; ++i) colours[static_cast<std::size_t>(i)] = Argb(VgaPalette()[i]);
  return colours;
}

bool ShowsCursor(const TextScreen& screen, bool cursorOn) {
  return cursorOn && screen.cursorVisible() &&
         TextScreen::OnScreen(screen.cursorRow(), screen.cursorColumn());
}

void PaintTextCell(const ConsoleFont& font, const TextScreen& screen, bool cursorOn,
                   const std::array<std::uint32_t, 16>& colours, std::uint32_t* pixels, int row,
                   int column) {
  const Cell& cell = screen.At(row, column);
  // The low four bits choose the foreground and bits 4 to 6 the background, so 0x1E is colour 14
  // on colour 1. Bit 7 is masked off, and 0x9E looks the same.
  PaintCell(font, cell.ch, colours[cell.attr & 15], colours[(cell.attr >> 4) & 7], pixels,
            kTextWidth, (column - 1) * kCellWidth, (row - 1) * kCellHeight);
  // The cursor goes on after the glyph, which would otherwise cover it.
  if (ShowsCursor(screen, cursorOn) && row == screen.cursorRow() && column == screen.cursorColumn())
    PaintCursor(colours[cell.attr & 15], pixels, kTextWidth, row, column);
}

}  // namespace

void RenderTextScreen(const ConsoleFont& font, const TextScreen& screen, bool cursorOn,
                      std::vector<std::uint32_t>& pixels) {
  pixels.resize(static_cast<std::size_t>(kTextWidth) * kTextHeight);
  const auto colours = TextColours();
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      PaintTextCell(font, screen, cursorOn, colours, pixels.data(), row, column);
}

CellRange UpdateTextScreen(const ConsoleFont& font, const TextScreen& last, bool lastCursorOn,
                           const TextScreen& next, bool cursorOn,
                           std::vector<std::uint32_t>& pixels) {
  pixels.resize(static_cast<std::size_t>(kTextWidth) * kTextHeight);
  const auto colours = TextColours();
  CellRange painted;
  auto paint = [&](int row, int column) {
    PaintTextCell(font, next, cursorOn, colours, pixels.data(), row, column);
    // The first cell replaces the empty range, whose 1, 1 corner would otherwise stay in the
    // minimum. Cells (3, 10) and (5, 2) give rows 3 to 5 and columns 2 to 10, a rectangle that can
    // include unpainted cells.
    if (painted.empty()) {
      painted = {row, column, row, column};
      return;
    }
    painted.top = std::min(painted.top, row);
    painted.bottom = std::max(painted.bottom, row);
    painted.left = std::min(painted.left, column);
    painted.right = std::max(painted.right, column);
  };
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      if (last.At(row, column) != next.At(row, column)) paint(row, column);
  // ShowsCursor also checks the position, so the cursor cells painted below are on the screen. A
  // cursor that stays put needs no extra step: if its cell changed, the loop above has repainted
  // both.
  const bool wasShown = ShowsCursor(last, lastCursorOn), isShown = ShowsCursor(next, cursorOn);
  const bool moved =
      last.cursorRow() != next.cursorRow() || last.cursorColumn() != next.cursorColumn();
  if (wasShown && (!isShown || moved)) paint(last.cursorRow(), last.cursorColumn());
  if (isShown && (!wasShown || moved)) paint(next.cursorRow(), next.cursorColumn());
  return painted;
}

void RenderGraphicsScreen(const GraphicsScreen& screen, std::vector<std::uint32_t>& pixels) {
  const std::size_t count = static_cast<std::size_t>(screen.width()) * screen.height();
  pixels.resize(count);
  std::array<std::uint32_t, 16> colours;
  for (int i = 0; i < 16; ++i) colours[static_cast<std::size_t>(i)] = Argb(screen.ColourOf(i));
  const std::vector<std::uint8_t>& source = screen.pixels();
  // The mask keeps each index within the 16 colours, and the loop ends at the shorter of the two
  // buffers.
  for (std::size_t i = 0; i < count && i < source.size(); ++i) pixels[i] = colours[source[i] & 15];
}

}  // namespace olma::window
