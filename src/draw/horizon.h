#pragma once
// Hidden-line removal with an upper floating horizon: one height per pixel column, the highest
// drawn so far. A line is visible where it is at or above the horizon.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pictures/svg.h"
#include "screen/graphics_screen.h"
#include "ui/numbers.h"

namespace olma {

// Nearest integer with halves to the even neighbour, in one instruction where there is one (the
// processor's default rounding), for values known to be well inside the int range or checked
// afterwards: a value that does not fit gives one far off the screen.
inline int RoundToInt(double value) {
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(value));
#else
  const double r = RoundHalfEvenFast(value);
  return r > -2147483648.0 && r < 2147483647.0 ? static_cast<int>(r)
                                               : std::numeric_limits<int>::min();
#endif
}

// Draws on the screen and keeps every line it drew, for pictures made of vectors.
class RecordingCanvas {
 public:
  RecordingCanvas(GraphicsScreen& screen, std::vector<VectorLine>& lines)
      : screen_(screen), lines_(lines) {}
  void VerticalLine(int x, int y1, int y2, int colour) { Line(x, y1, x, y2, colour); }
  void Line(int x1, int y1, int x2, int y2, int colour) {
    screen_.Line(x1, y1, x2, y2, colour);
    const VectorLine line{static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                          static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2),
                          static_cast<std::uint8_t>(colour)};
    // A dense grid gives mostly lines of no length on the last line's end, or the last line
    // again: they add no pixel, and keeping them would hold ten times the picture's lines.
    if (!lines_.empty()) {
      const VectorLine& last = lines_.back();
      if (line == last) return;
      if (x1 == x2 && y1 == y2 && last.x2 == line.x1 && last.y2 == line.y1 &&
          last.colour == line.colour)
        return;
    }
    lines_.push_back(line);
  }

 private:
  GraphicsScreen& screen_;
  std::vector<VectorLine>& lines_;
};

// Writes lines straight into the screen's pixels, for segments checked beforehand to lie on the
// screen and clear of text: the same pixels as the screen's own lines without a call and the
// clipping apiece. Lines wider than one column, rare in the drawing, go to the screen's Line.
class DirectCanvas {
 public:
  DirectCanvas(GraphicsScreen& screen, int colour)
      : screen_(screen),
        pixels_(screen.PixelsToDraw()),
        width_(screen.width()),
        colour_(static_cast<std::uint8_t>(colour & (screen.mode()->colours - 1))) {}
  void VerticalLine(int x, int y1, int y2, int) const {
    if (y1 > y2) std::swap(y1, y2);
    std::uint8_t* p = pixels_ + static_cast<std::ptrdiff_t>(y1) * width_ + x;
    for (int y = y1; y <= y2; ++y, p += width_) *p = colour_;
  }
  void Line(int x1, int y1, int x2, int y2, int colour) const {
    if (x2 != x1 + 1) {
      screen_.Line(x1, y1, x2, y2, colour);
      return;
    }
    // Neighbouring columns: the nearest pixel with ties rounded up puts the first half of the
    // rows (rounded up) in the left column and the rest in the right one.
    const int rise = y2 > y1 ? y2 - y1 : y1 - y2;
    if (rise <= 1) {
      pixels_[static_cast<std::ptrdiff_t>(y1) * width_ + x1] = colour_;
      pixels_[static_cast<std::ptrdiff_t>(y2) * width_ + x2] = colour_;
      return;
    }
    const int step = y2 > y1 ? 1 : -1, left = (rise + 1) / 2;
    VerticalLine(x1, y1, y1 + step * (left - 1), colour);
    VerticalLine(x2, y1 + step * left, y2, colour);
  }

 private:
  GraphicsScreen& screen_;
  std::uint8_t* pixels_;
  int width_;
  std::uint8_t colour_;
};

// Segments more than one column wide; Canvas is GraphicsScreen, RecordingCanvas or DirectCanvas.
template <class Canvas>
inline bool DrawVisibleRun(int xa, int ha, int xb, int hb, int bottom, int colour,
                           std::int16_t* horizon, int columns, Canvas& screen) {
  if (xa < 0 || xa >= columns) return false;
  const double slope = static_cast<double>(hb - ha) / static_cast<double>(xb - xa);
  const int last = std::min(xb, columns - 1);
  bool hidden = false;
  int penX = xa, penY = bottom - ha;
  for (int x = xa; x <= last; ++x) {
    const int h = RoundToInt((x - xa) * slope + ha);
    const int top = horizon[x];
    if (h >= top) {
      if (hidden && top != 0) {
        penX = x;
        penY = bottom - top;
        hidden = false;
      }
      // From the pen in this column (the run's start, or where it came out from under the
      // horizon) the line is vertical.
      if (penX == x)
        screen.VerticalLine(x, penY, bottom - h, colour);
      else
        screen.Line(penX, penY, x, bottom - h, colour);
      penX = x;
      penY = bottom - h;
      horizon[x] = static_cast<std::int16_t>(h);
    } else {
      hidden = true;
    }
  }
  return last == xb;
}

// Draws the visible parts of the segment from column xa at height ha to column xb at height hb
// and raises the horizon where it drew. bottom is the screen row of height 0. Returns false when
// the segment reaches a column outside 0 .. columns - 1; it has then drawn the columns before it.
// Dense grids give mostly segments of zero or one column, which are handled here without the
// slope (over one column its heights are exactly ha and hb).
// The same out of line, for loops whose segments are mostly narrower: a run inlined there
// costs them registers.
template <class Canvas>
[[gnu::noinline]] bool DrawVisibleRunApart(int xa, int ha, int xb, int hb, int bottom, int colour,
                                           std::int16_t* horizon, int columns, Canvas& screen) {
  return DrawVisibleRun(xa, ha, xb, hb, bottom, colour, horizon, columns, screen);
}

// kInlineRuns puts the run of a wider segment in line, for rows whose segments are mostly wider
// than a column.
template <bool kInlineRuns = false, class Canvas>
[[gnu::always_inline]] inline bool DrawVisibleSegment(int xa, int ha, int xb, int hb, int bottom,
                                                      int colour, std::int16_t* horizon,
                                                      int columns, Canvas& screen) {
  if (xa > xb) {
    std::swap(xa, xb);
    std::swap(ha, hb);
  }
  if (xa < 0 || xa >= columns) return false;
  if (xa == xb) {
    const int high = std::max(ha, hb), low = std::min(ha, hb);
    const int h = horizon[xa];
    if (low >= h) {
      screen.VerticalLine(xa, bottom - high, bottom - low, colour);
      horizon[xa] = static_cast<std::int16_t>(high);
    } else if (high >= h) {
      screen.VerticalLine(xa, bottom - high, bottom - h, colour);
      horizon[xa] = static_cast<std::int16_t>(high);
    }
    return true;
  }
  if (xb - xa > 1) {
    if constexpr (kInlineRuns)
      return DrawVisibleRun(xa, ha, xb, hb, bottom, colour, horizon, columns, screen);
    else
      return DrawVisibleRunApart(xa, ha, xb, hb, bottom, colour, horizon, columns, screen);
  }
  bool hidden = false;
  if (ha >= horizon[xa]) {
    screen.VerticalLine(xa, bottom - ha, bottom - ha, colour);
    horizon[xa] = static_cast<std::int16_t>(ha);
  } else {
    hidden = true;
  }
  if (xb >= columns) return false;
  const int top = horizon[xb];
  if (hb >= top) {
    if (hidden && top != 0) {
      screen.VerticalLine(xb, bottom - top, bottom - hb, colour);
    } else {
      // From the last drawn point, which is the start even when the start was hidden.
      screen.Line(xa, bottom - ha, xb, bottom - hb, colour);
    }
    horizon[xb] = static_cast<std::int16_t>(hb);
  }
  return true;
}

}  // namespace olma
