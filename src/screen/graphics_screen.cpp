#include "screen/graphics_screen.h"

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

namespace {
// The pixels of the largest known mode.
constexpr std::size_t kMaxPixels = 640 * 480;
}  // namespace

const GraphicsMode* FindGraphicsMode(int number) {
  for (const auto& m : KnownGraphicsModes())
    if (m.number == number) return &m;
  return nullptr;
}

const std::array<Rgb, 16>& VgaPalette() {
  static const std::array<Rgb, 16> palette = {{
      {0x00, 0x00, 0x00},
      {0x00, 0x00, 0xAA},
      {0x00, 0xAA, 0x00},
      {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00},
      {0xAA, 0x00, 0xAA},
      {0xAA, 0x55, 0x00},
      {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55},
      {0x55, 0x55, 0xFF},
      {0x55, 0xFF, 0x55},
      {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55},
      {0xFF, 0x55, 0xFF},
      {0xFF, 0xFF, 0x55},
      {0xFF, 0xFF, 0xFF},
  }};
  return palette;
}

bool GraphicsScreen::SetMode(int number) {
  const GraphicsMode* m = FindGraphicsMode(number);
  if (!m) return false;
  mode_ = m;
  width_ = m->width;
  height_ = m->height;
  // Room for the largest mode from the first, so that going through the modes (as the start-up
  // probe does) clears one buffer in place rather than allocating, and faulting in, one for each.
  // Where nothing was drawn since the pixels were last cleared (every drawing counts in
  // version_), only pixels the new mode adds need clearing.
  if (pixels_.capacity() < kMaxPixels) pixels_.reserve(kMaxPixels);
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  if (version_ == clearedAt_) {
    pixels_.resize(count);
  } else {
    pixels_.assign(count, 0);
  }
  textColour_ = m->colours == 2 ? 1 : 15;
  textRow_ = 1;
  textColumn_ = 1;
  // A last, partly visible text row still counts: its top pixel rows show.
  textRows_ = (height_ + m->textHeight - 1) / m->textHeight;
  textCells_.assign(static_cast<std::size_t>(textRows_) * kTextColumns, GraphicsTextCell{});
  textBandTop_ = 1;
  textBandBottom_ = 0;
  DropDots();
  clearedAt_ = ++version_;
  return true;
}

DotRect DotsInside(int width, int height, DotGrid grid, int pixelLeft, int pixelTop, int pixelRight,
                   int pixelBottom) {
  // Dot d holds the pixels p with p * n / size == d: from ceil(d * size / n) on.
  auto first = [](int d, int size, int n) {
    return static_cast<int>((static_cast<long long>(d) * size + n - 1) / n);
  };
  auto range = [&](int low, int high, int size, int n, int& a, int& b) {
    a = 0;
    while (a < n && first(a, size, n) < low) ++a;
    b = n - 1;
    while (b >= a && first(b + 1, size, n) - 1 > high) --b;
  };
  DotRect r{0, 0, -1, -1};
  if (width <= 0 || height <= 0 || grid.columns <= 0 || grid.rows <= 0) return r;
  range(pixelLeft, pixelRight, width, grid.columns, r.left, r.right);
  range(pixelTop, pixelBottom, height, grid.rows, r.top, r.bottom);
  if (r.bottom < r.top) r.right = r.left - 1;
  return r;
}

void GraphicsScreen::BeginDots(DotGrid grid, int pixelLeft, int pixelTop, int pixelRight,
                               int pixelBottom) {
  ++version_;
  if (!mode_ || grid.columns <= 0 || grid.rows <= 0) {
    DropDots();
    return;
  }
  dots_.grid = grid;
  dots_.pixelLeft = pixelLeft;
  dots_.pixelTop = pixelTop;
  dots_.pixelRight = pixelRight;
  dots_.pixelBottom = pixelBottom;
  const DotRect r = DotsInside(width_, height_, grid, pixelLeft, pixelTop, pixelRight, pixelBottom);
  dots_.left = r.left;
  dots_.top = r.top;
  dots_.right = r.right;
  dots_.bottom = r.bottom;
  dots_.colours.assign(static_cast<std::size_t>(grid.columns) * grid.rows, 0);
}

const GraphicsTextCell& GraphicsScreen::TextCell(int row, int column) const {
  static const GraphicsTextCell unused;
  if (row < 1 || row > textRows_ || column < 1 || column > kTextColumns) return unused;
  return textCells_[static_cast<std::size_t>(row - 1) * kTextColumns + (column - 1)];
}

void GraphicsScreen::ResetTextLayer() {
  if (!HasText()) return;
  std::fill(textCells_.begin(), textCells_.end(), GraphicsTextCell{});
  textBandTop_ = 1;
  textBandBottom_ = 0;
}

void GraphicsScreen::ForgetText(int left, int top, int right, int bottom) {
  top = std::max(top, textBandTop_);
  bottom = std::min(bottom, textBandBottom_);
  if (top > bottom || left > right || !mode_) return;
  const int h = mode_->textHeight;
  const int lastColumn = std::min(right / 8, kTextColumns - 1);
  for (int row = top / h; row <= bottom / h && row < textRows_; ++row)
    for (int column = left / 8; column <= lastColumn; ++column)
      textCells_[static_cast<std::size_t>(row) * kTextColumns + column].used = false;
}

namespace {

// A line from (x1, y1) to (x2, y2) seen along its major axis: the coordinate a that steps by one
// pixel and the minor coordinate b. Drawing and the text layer both use it, so they agree on
// which pixels a line lights.
struct LineAxes {
  LineAxes(int x1, int y1, int x2, int y2)
      : xMajor(std::abs(static_cast<std::int64_t>(x2) - x1) >=
               std::abs(static_cast<std::int64_t>(y2) - y1)),
        major(xMajor ? std::abs(static_cast<std::int64_t>(x2) - x1)
                     : std::abs(static_cast<std::int64_t>(y2) - y1)),
        minor(xMajor ? std::abs(static_cast<std::int64_t>(y2) - y1)
                     : std::abs(static_cast<std::int64_t>(x2) - x1)),
        a0(xMajor ? x1 : y1),
        b0(xMajor ? y1 : x1),
        sa((xMajor ? x2 > x1 : y2 > y1) ? 1 : -1),
        sb((xMajor ? y2 > y1 : x2 > x1) ? 1 : -1) {}
  bool xMajor;
  std::int64_t major, minor;
  int a0, b0;
  int sa, sb;
};

}  // namespace

// The pixels of a line follow from its step along the major axis alone (see Line), so each
// text cell the line's box touches is tested at its own few columns or rows.
void GraphicsScreen::ForgetTextOnLine(int x1, int y1, int x2, int y2) {
  const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), width_ - 1);
  const int top = std::max({std::min(y1, y2), 0, textBandTop_});
  const int bottom = std::min({std::max(y1, y2), height_ - 1, textBandBottom_});
  if (left > right || top > bottom) return;
  if (x1 == x2 || y1 == y2) {
    ForgetText(left, top, right, bottom);
    return;
  }
  const LineAxes axes(x1, y1, x2, y2);
  const bool xMajor = axes.xMajor;
  const std::int64_t major = axes.major, minor = axes.minor;
  const int a0 = axes.a0, b0 = axes.b0, sb = axes.sb;
  // Minor coordinate of the line at major coordinate a.
  auto minorAt = [&](int a) {
    const std::int64_t i = std::abs(static_cast<std::int64_t>(a) - a0);
    return b0 + sb * ((2 * i * minor + major) / (2 * major));
  };
  const int h = mode_->textHeight;
  for (int row = top / h; row <= bottom / h && row < textRows_; ++row) {
    for (int column = left / 8; column <= std::min(right / 8, kTextColumns - 1); ++column) {
      GraphicsTextCell& cell = textCells_[static_cast<std::size_t>(row) * kTextColumns + column];
      if (!cell.used) continue;
      const int cx0 = column * 8, cx1 = cx0 + 7, cy0 = row * h, cy1 = cy0 + h - 1;
      const int lo = std::max(xMajor ? cx0 : cy0, xMajor ? left : std::max(std::min(y1, y2), 0));
      const int hi =
          std::min(xMajor ? cx1 : cy1, xMajor ? right : std::min(std::max(y1, y2), height_ - 1));
      for (int a = lo; a <= hi && cell.used; ++a) {
        const std::int64_t b = minorAt(a);
        if (xMajor ? (b >= cy0 && b <= cy1) : (b >= cx0 && b <= cx1)) cell.used = false;
      }
    }
  }
}

Rgb GraphicsScreen::ColourOf(int colour) const {
  if (mode_ && mode_->colours == 2) return (colour & 1) ? Rgb{0xFF, 0xFF, 0xFF} : Rgb{0, 0, 0};
  return VgaPalette()[colour & 15];
}

void GraphicsScreen::Clear() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  ResetTextLayer();
  DropDots();
  clearedAt_ = ++version_;
}

namespace {

// Floor division for a positive divisor.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

// A line steps along its major axis; at step i the minor coordinate is offset by
// floor((2 * i * minor + major) / (2 * major)), the nearest pixel with ties rounded up. The
// steps that can touch the screen are computed first, so end points far outside cost nothing,
// and the pixels drawn are exactly those of the unclipped line that lie on the screen.
void GraphicsScreen::Line(int x1, int y1, int x2, int y2, int colour) {
  if (!mode_) return;
  const auto c = static_cast<std::uint8_t>(colour & (mode_->colours - 1));
  ++version_;
  if (HasText()) ForgetTextOnLine(x1, y1, x2, y2);
  const int w = width_, h = height_;
  std::uint8_t* const px = pixels_.data();

  if (y1 == y2) {
    if (y1 < 0 || y1 >= h) return;
    const int a = std::max(std::min(x1, x2), 0), b = std::min(std::max(x1, x2), w - 1);
    if (a <= b)
      std::fill(px + static_cast<std::ptrdiff_t>(y1) * w + a,
                px + static_cast<std::ptrdiff_t>(y1) * w + b + 1, c);
    return;
  }
  if (x1 == x2) {
    if (x1 < 0 || x1 >= w) return;
    const int a = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), h - 1);
    for (int y = a; y <= b; ++y) px[static_cast<std::size_t>(y) * w + x1] = c;
    return;
  }

  // Both end points on the screen, the common case: no clipping arithmetic at all.
  if (static_cast<unsigned>(x1) < static_cast<unsigned>(w) &&
      static_cast<unsigned>(x2) < static_cast<unsigned>(w) &&
      static_cast<unsigned>(y1) < static_cast<unsigned>(h) &&
      static_cast<unsigned>(y2) < static_cast<unsigned>(h)) {
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int stepX = x2 > x1 ? 1 : -1;
    const int stepY = y2 > y1 ? w : -w;
    std::uint8_t* p = px + y1 * w + x1;
    if (dx >= dy) {
      const int twoMinor = 2 * dy, twoMajor = 2 * dx;
      int e = dx;
      for (int i = 0;; ++i) {
        *p = c;
        if (i == dx) break;
        p += stepX;
        e += twoMinor;
        if (e >= twoMajor) {
          e -= twoMajor;
          p += stepY;
        }
      }
    } else {
      const int twoMinor = 2 * dx, twoMajor = 2 * dy;
      int e = dy;
      for (int i = 0;; ++i) {
        *p = c;
        if (i == dy) break;
        p += stepY;
        e += twoMinor;
        if (e >= twoMajor) {
          e -= twoMajor;
          p += stepX;
        }
      }
    }
    return;
  }

  const LineAxes axes(x1, y1, x2, y2);
  const bool xMajor = axes.xMajor;
  const std::int64_t major = axes.major, minor = axes.minor;
  const int a0 = axes.a0, b0 = axes.b0, sa = axes.sa, sb = axes.sb;
  const int aLimit = xMajor ? w : h, bLimit = xMajor ? h : w;

  // Steps whose major coordinate is on the screen.
  std::int64_t lo = 0, hi = major;
  auto clampMajor = [&](std::int64_t first, std::int64_t last) {
    lo = std::max(lo, first);
    hi = std::min(hi, last);
  };
  if (sa > 0) {
    clampMajor(-static_cast<std::int64_t>(a0), static_cast<std::int64_t>(aLimit) - 1 - a0);
  } else {
    clampMajor(static_cast<std::int64_t>(a0) - (aLimit - 1), a0);
  }
  // Steps whose minor offset k lies in [kMin, kMax]; k(i) never decreases with i.
  std::int64_t kMin, kMax;
  if (sb > 0) {
    kMin = -static_cast<std::int64_t>(b0);
    kMax = static_cast<std::int64_t>(bLimit) - 1 - b0;
  } else {
    kMin = static_cast<std::int64_t>(b0) - (bLimit - 1);
    kMax = b0;
  }
  // k(i) >= kMin  <=>  2*i*minor >= 2*major*kMin - major.
  const std::int64_t twoMinor = 2 * minor, twoMajor = 2 * major;
  if (kMin > 0) lo = std::max(lo, FloorDiv(twoMajor * kMin - major + twoMinor - 1, twoMinor));
  // k(i) <= kMax  <=>  2*i*minor < 2*major*(kMax+1) - major.
  if (kMax < 0) return;
  if (minor > 0) hi = std::min(hi, FloorDiv(twoMajor * (kMax + 1) - major - 1, twoMinor));
  if (lo > hi) return;

  // Error term at step lo: e = (2*lo*minor + major) mod (2*major), k = the quotient.
  const std::int64_t t = 2 * lo * minor + major;
  std::int64_t k = t / twoMajor;
  std::int64_t e = t - k * twoMajor;
  int a = a0 + sa * static_cast<int>(lo);
  int b = b0 + sb * static_cast<int>(k);
  const std::ptrdiff_t stepA = xMajor ? sa : static_cast<std::ptrdiff_t>(sa) * w;
  const std::ptrdiff_t stepB = xMajor ? static_cast<std::ptrdiff_t>(sb) * w : sb;
  std::ptrdiff_t pos =
      xMajor ? static_cast<std::ptrdiff_t>(b) * w + a : static_cast<std::ptrdiff_t>(a) * w + b;
  for (std::int64_t i = lo; i <= hi; ++i) {
    // The computed range is exact, but guard the buffer against any rounding slip.
    if (b >= 0 && b < bLimit) px[pos] = c;
    e += twoMinor;
    pos += stepA;
    if (e >= twoMajor) {
      e -= twoMajor;
      b += sb;
      pos += stepB;
    }
  }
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
  int l = std::max(std::min(x1, x2), 0), r = std::min(std::max(x1, x2), width_ - 1);
  int t = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), height_ - 1);
  if (HasText()) ForgetText(l, t, r, b);
  for (int y = t; y <= b; ++y)
    std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + l,
              pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + r + 1,
              static_cast<std::uint8_t>(colour));
  ++version_;
}

void GraphicsScreen::MoveTextCursor(int row, int column) {
  if (row != 0) textRow_ = row;
  if (column != 0) textColumn_ = column;
}

void GraphicsScreen::WriteText(int row, int column, std::string_view text) {
  MoveTextCursor(row, column);
  WriteTextAtCursor(text);
}

}  // namespace olma
