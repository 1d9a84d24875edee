/*
 * Keeps a graphics picture in memory, one colour number per pixel, row after row, in one of five
 * fixed modes. A successful SetMode must come first, since Line and FillRectangle return at once
 * without a mode. Those two mask the colour to the mode and raise version_, which Console::Flush
 * compares with the version last shown to skip an unchanged picture.
 */
#include "console/graphics_screen.h"

#include <algorithm>
#include <cstdlib>

namespace olma {

const std::array<GraphicsMode, 5>& KnownGraphicsModes() {
  static const std::array<GraphicsMode, 5> modes = {{
      {2, 640, 200, 2, 8, "CGA [640 x 200 x 2]"},
      {8, 640, 200, 16, 8, "EGA [640 x 200 x 16]"},
      {9, 640, 350, 16, 14, "EGA [640 x 350 x 16]"},
      {11, 640, 480, 2, 14, "VGA [640 x 480 x 2]"},
      {12, 640, 480, 16, 14, "VGA [640 x 480 x 16]"},
  }};
  return modes;
}

// The result points into a static table, so mode_ can keep it for the rest of the run.
const GraphicsMode* FindGraphicsMode(int number) {
  for (const auto& m : KnownGraphicsModes())
    if (m.number == number) return &m;
  return nullptr;
}

const std::array<Rgb, 16>& VgaPalette() {
  static const std::array<Rgb, 16> palette = {{
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  }};
  return palette;
}

bool GraphicsScreen::SetMode(int number) {
  const GraphicsMode* m = FindGraphicsMode(number);
  // An unknown number leaves the current mode and picture untouched.
  if (!m) return false;
  mode_ = m;
  width_ = m->width;
  height_ = m->height;
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
  // Both values come out of ColourOf as white.
  textColour_ = m->colours == 2 ? 1 : 15;
  textRow_ = 1;
  textColumn_ = 1;
  ++version_;
  return true;
}

Rgb GraphicsScreen::ColourOf(int colour) const {
  // Two-colour modes bypass the palette, where colour 1 would be blue.
  if (mode_ && mode_->colours == 2) return (colour & 1) ? Rgb{0xFF, 0xFF, 0xFF} : Rgb{0, 0, 0};
  return VgaPalette()[colour & 15];
}

void GraphicsScreen::Clear() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  ++version_;
}

// Neither masks the colour nor raises version_; Line does both, once for the whole line.
void GraphicsScreen::Plot(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = static_cast<std::uint8_t>(colour);
}

void GraphicsScreen::Line(int x1, int y1, int x2, int y2, int colour) {
  if (!mode_) return;
  // The mask works because the colour counts are powers of two: 17 becomes 1 with 16 colours, 14
  // becomes 0 with two.
  colour &= (mode_->colours - 1);
  // Bresenham over the whole line; points off the screen are dropped, so clipping never fails.
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  // Far-away end points: skip straight to the screen where the line is axis-parallel.
  if (y1 == y2) {
    if (y1 < 0 || y1 >= height_) return;
    // A span wholly off one side gives a > b and draws nothing: x 700 to 800 at width 640 gives
    // 700 and 639.
    int a = std::max(std::min(x1, x2), 0), b = std::min(std::max(x1, x2), width_ - 1);
    for (int x = a; x <= b; ++x) pixels_[static_cast<std::size_t>(y1) * width_ + x] = colour;
    ++version_;
    return;
  }
  if (x1 == x2) {
    if (x1 < 0 || x1 >= width_) return;
    int a = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), height_ - 1);
    for (int y = a; y <= b; ++y) pixels_[static_cast<std::size_t>(y) * width_ + x1] = colour;
    ++version_;
    return;
  }
  // dy is negative, so err balances the two axes. From (0,0) to (4,2) err starts at 2 and the
  // points are (0,0), (1,1), (2,1), (3,2), (4,2).
  int err = dx + dy;
  while (true) {
    Plot(x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
  ++version_;
}

void GraphicsScreen::Rectangle(int x1, int y1, int x2, int y2, int colour) {
  Line(x1, y1, x2, y1, colour);
  Line(x2, y1, x2, y2, colour);
  Line(x2, y2, x1, y2, colour);
  Line(x1, y2, x1, y1, colour);
}

void GraphicsScreen::FillRectangle(int x1, int y1, int x2, int y2, int colour) {
  if (!mode_) return;
  colour &= (mode_->colours - 1);
  // Corners may come in either order and both are included, hence r + 1 as the exclusive end of
  // the fill.
  int l = std::max(std::min(x1, x2), 0), r = std::min(std::max(x1, x2), width_ - 1);
  int t = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), height_ - 1);
  for (int y = t; y <= b; ++y)
    std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + l,
              pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + r + 1,
              static_cast<std::uint8_t>(colour));
  ++version_;
}

// Rows and columns count from 1, so 0 is free to mean "keep the current one".
void GraphicsScreen::MoveTextCursor(int row, int column) {
  if (row != 0) textRow_ = row;
  if (column != 0) textColumn_ = column;
}

void GraphicsScreen::WriteText(int row, int column, std::string_view text) {
  MoveTextCursor(row, column);
  WriteTextAtCursor(text);
}

}  // namespace olma
