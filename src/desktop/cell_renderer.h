#pragma once
// The PC text mode in pixels: 80 x 25 cells of 9 x 16 pixels, the 8-pixel font with the ninth
// column the VGA adds, and the 16 VGA colours. Pixels are 0xAARRGGBB, row after row.

#include <array>
#include <cstdint>
#include <vector>

#include "screen/fonts.h"
#include "screen/graphics_screen.h"
#include "screen/text_screen.h"

namespace olma::window {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kTextWidth = kScreenColumns * kCellWidth;  // 720
constexpr int kTextHeight = kScreenRows * kCellHeight;   // 400

// The cursor's pixel rows in a cell: the VGA's underline in the 16-line cell.
constexpr int kCursorTop = 13;
constexpr int kCursorBottom = 14;

std::uint32_t Argb(Rgb colour);

// Whether the ninth pixel column repeats the eighth: for the line-drawing characters 192 to 223,
// so that their lines join; every other character has the background there.
constexpr bool ExtendsNinthColumn(std::uint8_t code) {
  return code >= 192 && code <= 223;
}

// Paints one cell of `code` in the two colours at pixel (x, y) of a picture `pitch` pixels wide.
void PaintCell(const ConsoleFont& font, std::uint8_t code, std::uint32_t foreground,
               std::uint32_t background, std::uint32_t* pixels, int pitch, int x, int y);

// Paints 16 rows of glyph bits the same way, the ninth column repeating the eighth when asked.
void PaintGlyph(const std::array<std::uint8_t, 16>& glyph, bool ninth, std::uint32_t foreground,
                std::uint32_t background, std::uint32_t* pixels, int pitch, int x, int y);

// Paints the underline cursor in the colour into the cell at 1-based row and column.
void PaintCursor(std::uint32_t colour, std::uint32_t* pixels, int pitch, int row, int column);

// The whole text screen as a 720 x 400 picture; the cursor drawn when `cursorOn` and the screen
// shows it (the caller blinks it).
void RenderTextScreen(const ConsoleFont& font, const TextScreen& screen, bool cursorOn,
                      std::vector<std::uint32_t>& pixels);

// Cells of the text screen, 1-based and inclusive; empty when top > bottom.
struct CellRange {
  int top = 1, left = 1, bottom = 0, right = 0;
  bool empty() const { return top > bottom; }
};

// Changes a picture of `last` (with its cursor as it was drawn) into one of `next`, painting only
// the cells that differ and those the cursor leaves or enters (the clock's second repaints a few
// cells, not the screen). Returns the cells painted.
CellRange UpdateTextScreen(const ConsoleFont& font, const TextScreen& last, bool lastCursorOn,
                           const TextScreen& next, bool cursorOn,
                           std::vector<std::uint32_t>& pixels);

// A graphics screen's pixels in its mode's colours, at its own size.
void RenderGraphicsScreen(const GraphicsScreen& screen, std::vector<std::uint32_t>& pixels);

}  // namespace olma::window
