// A minimal purpose-built renderer of one surface: the yardstick the benchmarks hold the
// program's drawing kernel against. It does the same work as the full-screen drawing (scale to
// the picture area, the slanted projection, rows drawn front to back, an upper floating horizon
// per pixel column, segments into a two-colour bitmap) the plain fast way: no error reports, no
// colours, no text layer, no recording, no tables kept between the steps.
//
// Its picture follows the same rules (heights rounded half to even, lines with the nearest
// pixel and ties rounded up, the pen carried over a hidden stretch), so it comes out close to
// the program's; the benchmark counts the pixels that differ instead of relying on that.
// Header-only and independent of the program's sources.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace floor_pipeline {

struct Bitmap {
  int width = 640, height = 480;
  std::vector<std::uint8_t> pixels;  // 0 or 1 per pixel, row-major
};

namespace detail {

// Nearest integer, halves to the even neighbour (the processor's default rounding).
inline int Round(double v) {
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(v));
#else
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
  return static_cast<int>((v + kShift) - kShift);
#endif
}

struct Raster {
  std::uint8_t* px;
  std::int16_t* horizon;
  int width;
  int columns;  // pixel columns with a horizon
  int bottom;   // screen row of height 0

  // Screen rows y0..y1 of column x, either order.
  void Span(int x, int y0, int y1) const {
    if (y0 > y1) std::swap(y0, y1);
    std::uint8_t* p = px + static_cast<std::ptrdiff_t>(y0) * width + x;
    for (int y = y0; y <= y1; ++y, p += width) *p = 1;
  }

  // Line from (x0, y0) to (x1, y1) with x0 < x1: at each step along the major axis the nearest
  // pixel of the minor one, ties rounded up.
  void Line(int x0, int y0, int x1, int y1) const {
    const int dx = x1 - x0, dy = std::abs(y1 - y0);
    if (dx == 1) {
      // Neighbouring columns, nearly every line of a dense grid: the first half of the rows in
      // the left column, the rest in the right one.
      if (dy <= 1) {
        px[static_cast<std::ptrdiff_t>(y0) * width + x0] = 1;
        px[static_cast<std::ptrdiff_t>(y1) * width + x1] = 1;
        return;
      }
      const int s = y1 > y0 ? 1 : -1;
      const int k = (dy + 1) / 2;
      Span(x0, y0, y0 + s * (k - 1));
      Span(x1, y0 + s * k, y1);
      return;
    }
    const int stepY = y1 > y0 ? width : -width;
    std::uint8_t* p = px + static_cast<std::ptrdiff_t>(y0) * width + x0;
    if (dx >= dy) {
      int e = dx;
      for (int i = 0;; ++i) {
        *p = 1;
        if (i == dx) break;
        p += 1;
        e += 2 * dy;
        if (e >= 2 * dx) {
          e -= 2 * dx;
          p += stepY;
        }
      }
    } else {
      int e = dy;
      for (int i = 0;; ++i) {
        *p = 1;
        if (i == dy) break;
        p += stepY;
        e += 2 * dx;
        if (e >= 2 * dy) {
          e -= 2 * dy;
          p += 1;
        }
      }
    }
  }

  // The visible parts of the segment from column xa at height ha to xb at hb; raises the
  // horizon where it drew. A stretch below the horizon is bridged from the horizon where the
  // line comes out again, or from the last drawn point over columns never drawn.
  [[gnu::always_inline]] void Segment(int xa, int ha, int xb, int hb) const {
    if (xa > xb) {
      std::swap(xa, xb);
      std::swap(ha, hb);
    }
    if (xa < 0 || xa >= columns) return;
    if (xa == xb) {
      const int high = std::max(ha, hb), low = std::min(ha, hb);
      const int top = horizon[xa];
      if (high >= top) {
        Span(xa, bottom - high, bottom - std::max(low, top));
        horizon[xa] = static_cast<std::int16_t>(high);
      }
      return;
    }
    bool hidden = false;
    int penX = xa, penY = bottom - ha;
    if (ha >= horizon[xa]) {
      px[static_cast<std::ptrdiff_t>(penY) * width + xa] = 1;
      horizon[xa] = static_cast<std::int16_t>(ha);
    } else {
      hidden = true;
    }
    if (xb == xa + 1) {
      // One column on: the end height is exact, no slope needed.
      if (xb >= columns) return;
      const int top = horizon[xb];
      if (hb < top) return;
      if (hidden && top != 0)
        Span(xb, bottom - top, bottom - hb);
      else
        Line(xa, penY, xb, bottom - hb);
      horizon[xb] = static_cast<std::int16_t>(hb);
      return;
    }
    const int last = std::min(xb, columns - 1);
    const double slope = static_cast<double>(hb - ha) / static_cast<double>(xb - xa);
    for (int x = xa + 1; x <= last; ++x) {
      const int h = x == xb ? hb : Round((x - xa) * slope + ha);
      const int top = horizon[x];
      if (h < top) {
        hidden = true;
        continue;
      }
      const int y = bottom - h;
      if (hidden && top != 0) {
        Span(x, bottom - top, y);
        hidden = false;
      } else {
        Line(penX, penY, x, y);
      }
      penX = x;
      penY = y;
      horizon[x] = static_cast<std::int16_t>(h);
    }
  }
};

}  // namespace detail

// The lowest and highest of count values (count > 0).
inline void ValueRange(const double* values, std::size_t count, double& low, double& high) {
  std::size_t k = 0;
#if defined(__SSE2__)
  // Two pairs of lanes, so that the comparisons do not wait on each other.
  __m128d lo0 = _mm_set1_pd(values[0]), lo1 = lo0, hi0 = lo0, hi1 = lo0;
  for (; k + 4 <= count; k += 4) {
    const __m128d a = _mm_loadu_pd(values + k), b = _mm_loadu_pd(values + k + 2);
    lo0 = _mm_min_pd(lo0, a);
    lo1 = _mm_min_pd(lo1, b);
    hi0 = _mm_max_pd(hi0, a);
    hi1 = _mm_max_pd(hi1, b);
  }
  double l[4], h[4];
  _mm_storeu_pd(l, lo0);
  _mm_storeu_pd(l + 2, lo1);
  _mm_storeu_pd(h, hi0);
  _mm_storeu_pd(h + 2, hi1);
  low = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
  high = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
#else
  low = high = values[0];
#endif
  for (; k < count; ++k) {
    low = std::min(low, values[k]);
    high = std::max(high, values[k]);
  }
}

// values[(i - 1) * nx + (j - 1)] for row i = 1..ny, column j = 1..nx; xsteps has nx - 1
// spacings, ysteps ny - 1; low and high are the lowest and highest value, known from reading
// them. Draws into out.width x out.height pixels (640 x 480 for the 16-colour VGA mode), the
// picture area the whole screen.
inline void DrawSurface(const double* values, int nx, int ny, const double* xsteps,
                        const double* ysteps, double low, double high, Bitmap& out) {
  const int w = out.width, hgt = out.height;
  out.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(hgt), 0);
  if (nx < 1 || ny < 1) return;

  // The picture area: 10-pixel margins, the back row shifted right by a third of the width and
  // raised by half the height, the value range in what is left above it.
  const int x0 = 10, x1 = w - 1 - 10, y0 = 10, y1 = hgt - 1 - 10;
  const int dx = detail::Round((x1 - x0) / 3.0);
  const int dy = detail::Round((y1 - y0) / 2.0);
  const int wX = x1 - dx, wY = dy - y0, hZ = y1 - dy;
  const double zScale = high > low ? hZ / (high - low) : 0.0;

  double spanX = 0, spanY = 0;
  for (int j = 0; j < nx - 1; ++j) spanX += xsteps[j];
  for (int i = 0; i < ny - 1; ++i) spanY += ysteps[i];
  const double sx = spanX > 0 ? wX / spanX : 0.0;
  const double sy = spanY > 0 ? wY / spanY : 0.0;
  const double sk = spanY > 0 ? (dx - x0) / spanY : 0.0;

  // Screen x of every column before the row's slant, and each row's distance from the first.
  std::vector<double> columnX(static_cast<std::size_t>(nx));
  double cx = 0;
  for (int j = 0; j < nx; ++j) {
    columnX[static_cast<std::size_t>(j)] = sx * cx + dx;
    if (j < nx - 1) cx += xsteps[j];
  }
  std::vector<double> rowY(static_cast<std::size_t>(ny));
  double cy = 0;
  for (int i = 0; i < ny; ++i) {
    rowY[static_cast<std::size_t>(i)] = cy;
    if (i < ny - 1) cy += ysteps[i];
  }

  std::vector<std::int16_t> horizon(static_cast<std::size_t>(w), 0);
  const detail::Raster r{out.pixels.data(), horizon.data(), w, w, hgt - 1};
  // Screen x and height of every node of the row being drawn and of the row in front of it.
  std::vector<int> frontX(static_cast<std::size_t>(nx)), frontH(static_cast<std::size_t>(nx));
  std::vector<int> backX(static_cast<std::size_t>(nx)), backH(static_cast<std::size_t>(nx));
  auto project = [&](int i, std::vector<int>& xs, std::vector<int>& hs) {
    const double y = rowY[static_cast<std::size_t>(i - 1)];
    const double slant = sk * y;
    const double base = detail::Round(dy - sy * y);
    const double* row = values + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nx);
    for (int j = 0; j < nx; ++j) {
      xs[static_cast<std::size_t>(j)] = detail::Round(columnX[static_cast<std::size_t>(j)] - slant);
      hs[static_cast<std::size_t>(j)] = detail::Round(zScale * (row[j] - low) + base);
    }
  };

  // The front row, then each row behind it: its lines towards the front, then along it.
  project(ny, frontX, frontH);
  for (int j = 1; j < nx; ++j) r.Segment(frontX[j - 1], frontH[j - 1], frontX[j], frontH[j]);
  for (int i = ny - 1; i >= 1; --i) {
    project(i, backX, backH);
    for (int j = 0; j < nx; ++j) r.Segment(frontX[j], frontH[j], backX[j], backH[j]);
    for (int j = 1; j < nx; ++j) r.Segment(backX[j - 1], backH[j - 1], backX[j], backH[j]);
    frontX.swap(backX);
    frontH.swap(backH);
  }
}

// The same, finding the range of the values first.
inline void DrawSurface(const double* values, int nx, int ny, const double* xsteps,
                        const double* ysteps, Bitmap& out) {
  double low = 0, high = 0;
  if (nx > 0 && ny > 0)
    ValueRange(values, static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), low, high);
  DrawSurface(values, nx, ny, xsteps, ysteps, low, high, out);
}

}  // namespace floor_pipeline
