#include "draw/dot_drawing.h"

#include <algorithm>
#include <cmath>

namespace olma {
namespace {

// Keeps the first and the last of n positions (1-based, in order) and between them every one at
// least `gap` from the last kept; one too near the last position gives way to it.
std::vector<bool> KeepApart(const std::vector<double>& at, double gap) {
  const int n = static_cast<int>(at.size()) - 1;
  std::vector<bool> kept(static_cast<std::size_t>(n) + 1, false);
  if (n < 1) return kept;
  kept[1] = true;
  int last = 1;
  for (int k = 2; k < n; ++k)
    if (std::abs(at[k] - at[last]) >= gap) {
      kept[k] = true;
      last = k;
    }
  if (n > 1) {
    if (last > 1 && std::abs(at[n] - at[last]) < gap) kept[last] = false;
    kept[n] = true;
  }
  return kept;
}

}  // namespace

void DotDrawing::Begin(GraphicsScreen& screen, DotGrid grid, const DrawingLayout& layout,
                       int colour, int nx, int ny, const std::int16_t* baseX,
                       const std::int16_t* baseY, const double* values) {
  screen_ = nullptr;
  if (!screen.active() || grid.columns <= 0 || grid.rows <= 0 || nx < 1 || ny < 1) return;
  // Inside the frame only: the frame itself comes from the pixels.
  const int inset = layout.framed ? 1 : 0;
  screen.BeginDots(grid, layout.areaLeft + inset, layout.areaTop + inset, layout.areaRight - inset,
                   layout.areaBottom - inset);
  const DotLayer& layer = screen.dots();
  if (layer.empty() || layer.right < layer.left) return;
  screen_ = &screen;
  grid_ = grid;
  nx_ = nx;
  ny_ = ny;
  bottom_ = layout.height - 1;
  scaleX_ = static_cast<double>(grid.columns) / screen.width();
  scaleY_ = static_cast<double>(grid.rows) / screen.height();
  colour_ = static_cast<std::uint8_t>(colour & (screen.mode()->colours - 1));
  baseX_ = baseX;
  baseY_ = baseY;
  values_ = values;
  left_ = layer.left;
  top_ = layer.top;
  right_ = layer.right;
  bottomDot_ = layer.bottom;
  dots_ = screen.DotsToDraw();
  horizon_.assign(static_cast<std::size_t>(grid.columns), grid.rows);
  // Rows by their base line's height, columns by their place along the front row.
  std::vector<double> rowAt(static_cast<std::size_t>(ny) + 1),
      columnAt(static_cast<std::size_t>(nx) + 1);
  const std::size_t stride = static_cast<std::size_t>(nx) + 1;
  for (int i = 1; i <= ny; ++i)
    rowAt[i] = baseY[static_cast<std::size_t>(i) * stride + 1] * scaleY_;
  for (int j = 1; j <= nx; ++j) columnAt[j] = Node(ny, j).u;
  rowKept_ = KeepApart(rowAt, rowGap);
  columnKept_ = KeepApart(columnAt, columnGap);
}

DotDrawing::Point DotDrawing::Node(int i, int j) const {
  const std::size_t at = static_cast<std::size_t>(i) * (static_cast<std::size_t>(nx_) + 1) + j;
  const double y = bottom_ - (values_[at] + baseY_[at]);
  return {(baseX_[at] + 0.5) * scaleX_, (y + 0.5) * scaleY_};
}

void DotDrawing::Light(int column, int row) {
  if (column < left_ || column > right_ || row < top_ || row > bottomDot_) return;
  dots_[static_cast<std::size_t>(row) * grid_.columns + column] = colour_;
}

void DotDrawing::Segment(Point a, Point b, bool drawn) {
  if (a.u > b.u) std::swap(a, b);
  const double span = b.u - a.u;
  // A thin line: one dot a column where it runs more across than down, else one a row, so
  // that a slanted line is a chain of single dots rather than a staircase two dots thick.
  const bool across = std::abs(b.v - a.v) <= span;
  const int first = static_cast<int>(std::floor(a.u)), last = static_cast<int>(std::floor(b.u));
  for (int c = std::max(first, 0); c <= last && c < grid_.columns; ++c) {
    // The part of the segment over this dot column.
    double va = a.v, vb = b.v;
    if (span > 1e-9) {
      const double from = std::max(a.u, static_cast<double>(c));
      const double to = std::min(b.u, c + 1.0);
      va = a.v + (b.v - a.v) * (from - a.u) / span;
      vb = a.v + (b.v - a.v) * (to - a.u) / span;
    }
    int high, low;
    if (across) {
      const double middle = std::clamp(c + 0.5, a.u, b.u);
      high = low = static_cast<int>(
          std::floor(span > 1e-9 ? a.v + (b.v - a.v) * (middle - a.u) / span : a.v));
    } else {
      // The rows whose middles the part passes, at least the one it starts in.
      const double up = std::min(va, vb), down = std::max(va, vb);
      high = static_cast<int>(std::ceil(up - 0.5));
      low = static_cast<int>(std::floor(down - 0.5));
      if (low < high) high = low = static_cast<int>(std::floor((up + down) / 2));
    }
    // Visible at and above the horizon, as in the pixel drawing; the horizon rises for the
    // next row.
    const int top = horizon_[static_cast<std::size_t>(c)];
    if (high > top) continue;
    if (drawn)
      for (int r = high; r <= std::min(low, top); ++r) Light(c, r);
    int& next = rising_[static_cast<std::size_t>(c)];
    next = std::min(next, high);
  }
}

void DotDrawing::Row(int i) {
  if (!screen_ || i < 1 || i > ny_) return;
  // Everything of one row is seen against the horizon of the rows in front of it: at this
  // grid the mesh lines of a row share dot columns, and one raising the horizon first would
  // hide the lower part of its neighbour.
  rising_ = horizon_;
  if (i < ny_)
    for (int j = 1; j <= nx_; ++j) Segment(Node(i + 1, j), Node(i, j), columnKept_[j]);
  for (int j = 2; j <= nx_; ++j) Segment(Node(i, j - 1), Node(i, j), rowKept_[i]);
  horizon_.swap(rising_);
  dots_ = screen_->DotsToDraw();
}

void DotDrawing::Finish() {
  if (!screen_) return;
  // The outline: where a row that is not drawn rises above the drawn ones (a crest), its edge
  // is still the surface's, as the exact picture shows it. A step between columns is closed
  // down the higher column, which stays inside the surface.
  int previous = -1;
  for (int c = left_; c <= right_; ++c) {
    const int top = horizon_[static_cast<std::size_t>(c)];
    if (top >= grid_.rows) {
      previous = -1;
      continue;
    }
    Light(c, top);
    if (previous >= 0) {
      const int before = horizon_[static_cast<std::size_t>(c - 1)];
      for (int r = before + 1; r < top; ++r) Light(c - 1, r);
      for (int r = top + 1; r < before; ++r) Light(c, r);
    }
    previous = top;
  }
  dots_ = screen_->DotsToDraw();
}

}  // namespace olma
