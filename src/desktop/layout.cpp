/*
 * Works out which rectangle of a window shows a picture, how its pixels are reduced when it must
 * shrink, and which text cell lies under a point. FitPicture asks WholeScale for integer multiples
 * and falls back to a fractional fit when there are none; CellAt takes such a rectangle to turn
 * points back into cells. ScaleDown stands apart and works on pixel arrays, in integer arithmetic
 * so that its weights add up exactly. No state is kept between calls.
 */
#include "desktop/layout.h"

#include <algorithm>
#include <cmath>

namespace olma::window {

Picture TextModePicture() {
  return {720, 400, 720.0 / 400.0};
}

Picture GraphicsModePicture(int width, int height) {
  return {width, height, 4.0 / 3.0};
}

// Tries every pair of multiples that fits. A 640 x 200 picture at 4:3 in a 1280 x 1000 window
// allows x up to 2 and y up to 5; 2 x 5 wins with a shape of 1.28, ahead of 1 x 2 with 1.6.
Scale WholeScale(const Picture& picture, int windowWidth, int windowHeight) {
  if (picture.width <= 0 || picture.height <= 0) return {};
  const int mostX = windowWidth / picture.width, mostY = windowHeight / picture.height;
  Scale best;
  double bestError = 0;
  long long bestArea = 0;
  for (int x = 1; x <= mostX; ++x) {
    for (int y = 1; y <= mostY; ++y) {
      const double shape =
          static_cast<double>(x) * picture.width / (static_cast<double>(y) * picture.height);
      // The logarithm makes too wide and too narrow by the same factor equally bad. Pairs such as
      // 1 x 1 and 2 x 2 have the same shape, so errors within 1e-9 count as equal and the area
      // decides.
      const double error = std::fabs(std::log(shape / picture.aspect));
      const long long area = static_cast<long long>(x) * y;
      // The truer shape first; between equally true ones the larger.
      if (best.x == 0 || error < bestError - 1e-9 ||
          (error < bestError + 1e-9 && area > bestArea)) {
        best = {x, y};
        bestError = error;
        bestArea = area;
      }
    }
  }
  return best;
}

Rect FitPicture(const Picture& picture, int windowWidth, int windowHeight) {
  if (picture.width <= 0 || picture.height <= 0 || windowWidth <= 0 || windowHeight <= 0) return {};
  Rect r;
  if (const Scale s = WholeScale(picture, windowWidth, windowHeight); s.x >= 1) {
    r.width = picture.width * s.x;
    r.height = picture.height * s.y;
  } else if (windowWidth <= windowHeight * picture.aspect) {
    // Narrower than the picture's shape: full width, borders above and below.
    r.width = windowWidth;
    // A 720 x 400 text picture in a 360 x 300 window gets 360 x 200 here and, once centred, y =
    // 50. The lower bound of 1 keeps a very flat result from rounding to nothing.
    r.height = std::max(1, static_cast<int>(std::lround(windowWidth / picture.aspect)));
  } else {
    r.height = windowHeight;
    r.width = std::max(1, static_cast<int>(std::lround(windowHeight * picture.aspect)));
  }
  r.width = std::min(r.width, windowWidth);
  r.height = std::min(r.height, windowHeight);
  r.x = (windowWidth - r.width) / 2;
  r.y = (windowHeight - r.height) / 2;
  return r;
}

// `source` must hold sourceWidth * sourceHeight pixels and be another vector than `target`, which
// is overwritten with opaque black before the first read.
void ScaleDown(const std::vector<std::uint32_t>& source, int sourceWidth, int sourceHeight,
               int width, int height, std::vector<std::uint32_t>& target) {
  target.assign(static_cast<std::size_t>(std::max(0, width)) * std::max(0, height), 0xFF000000u);
  if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  // Each target pixel covers [x * sw / w, (x + 1) * sw / w) of the source in each axis; the
  // source pixels at its edges count with the part of them it covers (in 1 / (w * h) units).
  struct Span {
    int first, last;
    long long firstWeight, lastWeight;
  };
  const auto spans = [](int from, int to) {
    std::vector<Span> out(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
      // Reducing 5 pixels to 2 gives the spans 0..2 with weights 2, 2, 1 and 2..4 with weights 1,
      // 2, 2: the middle pixel is split between both, and each span's weights sum to `from`.
      const long long begin = static_cast<long long>(i) * from;  // in units of 1 / to
      const long long end = static_cast<long long>(i + 1) * from;
      Span s;
      s.first = static_cast<int>(begin / to);
      // `end` is exclusive; without the - 1 a span ending on a pixel boundary would take in the
      // next pixel, past the source for the last span.
      s.last = static_cast<int>((end - 1) / to);
      s.firstWeight = std::min(end, static_cast<long long>(s.first + 1) * to) - begin;
      s.lastWeight = end - static_cast<long long>(s.last) * to;
      if (s.first == s.last) s.lastWeight = s.firstWeight;
      out[static_cast<std::size_t>(i)] = s;
    }
    return out;
  };
  const std::vector<Span> columns = spans(sourceWidth, width);
  const std::vector<Span> rows = spans(sourceHeight, height);
  const auto weight = [](const Span& s, int i, int unit) -> long long {
    if (i == s.first) return s.firstWeight;
    if (i == s.last) return s.lastWeight;
    return unit;
  };
  for (int y = 0; y < height; ++y) {
    const Span& rs = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const Span& cs = columns[static_cast<std::size_t>(x)];
      long long r = 0, g = 0, b = 0, total = 0;
      for (int sy = rs.first; sy <= rs.last; ++sy) {
        const long long wy = weight(rs, sy, height);
        const std::uint32_t* line = source.data() + static_cast<std::size_t>(sy) * sourceWidth;
        for (int sx = cs.first; sx <= cs.last; ++sx) {
          const long long w = wy * weight(cs, sx, width);
          const std::uint32_t p = line[sx];
          r += w * ((p >> 16) & 0xFF);
          g += w * ((p >> 8) & 0xFF);
          b += w * (p & 0xFF);
          total += w;
        }
      }
      // `total` equals sourceWidth * sourceHeight for each target pixel, so it is never zero here;
      // adding half of it rounds to the nearest value.
      const auto channel = [total](long long sum) {
        return static_cast<std::uint32_t>((sum + total / 2) / total);
      };
      target[static_cast<std::size_t>(y) * width + x] =
          0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  }
}

bool CellAt(const Rect& picture, int x, int y, int& column, int& row) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  if (x < picture.x || y < picture.y || x >= picture.x + picture.width ||
      y >= picture.y + picture.height)
    return false;
  // Cells count from 1. In a picture 720 wide, offset 719 gives 719 * 80 / 720 = 79, so column 80;
  // the right and bottom edges were excluded above, so 81 cannot occur.
  column = static_cast<int>(static_cast<long long>(x - picture.x) * 80 / picture.width) + 1;
  row = static_cast<int>(static_cast<long long>(y - picture.y) * 25 / picture.height) + 1;
  return true;
}

}  // namespace olma::window
