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
  // Hidden parts are found at about the pixels' resolution across: at the dots' own, mesh lines
  // a dot apart would share a horizon column and hide each other.
  slices_ = std::max(1, static_cast<int>(std::lround(1.0 / scaleX_)));
  horizon_.assign(static_cast<std::size_t>(grid.columns) * slices_, grid.rows);
  // Rows by their base line's height, columns by their place along the front row.
  std::vector<double> rowAt(static_cast<std::size_t>(ny) + 1),
      columnAt(static_cast<std::size_t>(nx) + 1);
  const std::size_t stride = static_cast<std::size_t>(nx) + 1;
  for (int i = 1; i <= ny; ++i)
    rowAt[i] = baseY[static_cast<std::size_t>(i) * stride + 1] * scaleY_;
  for (int j = 1; j <= nx; ++j) columnAt[j] = Node(ny, j).u;
  front_.assign(stride, Point{0, 0});
  back_.assign(stride, Point{0, 0});
  frontRow_ = 0;
  rowKept_ = KeepApart(rowAt, rowGap);
  columnKept_ = KeepApart(columnAt, columnGap);
}

DotDrawing::Point DotDrawing::Node(int i, int j) const {
  const std::size_t at = static_cast<std::size_t>(i) * (static_cast<std::size_t>(nx_) + 1) + j;
  const std::size_t value = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nx_) +
                            static_cast<std::size_t>(j - 1);
  const double y = bottom_ - (values_[value] + baseY_[at]);
  return {(baseX_[at] + 0.5) * scaleX_, (y + 0.5) * scaleY_};
}

void DotDrawing::Light(int column, int row) {
  if (column < left_ || column > right_ || row < top_ || row > bottomDot_) return;
  dots_[static_cast<std::size_t>(row) * grid_.columns + column] = colour_;
}

void DotDrawing::Segment(Point a, Point b, bool drawn) {
  if (a.u > b.u) std::swap(a, b);
  const double span = b.u - a.u;
  auto at = [&](double u) { return span > 1e-9 ? a.v + (b.v - a.v) * (u - a.u) / span : a.v; };
  // A thin line: one dot a column where it runs more across than down (or stays within a dot
  // row), else one a row, so that a slanted line is a chain of single dots rather than a
  // staircase two dots thick.
  const double up = std::min(a.v, b.v), down = std::max(a.v, b.v);
  const bool across = down - up <= span || std::floor(down - 0.5) < std::ceil(up - 0.5);
  const int n = slices_;
  const int first = static_cast<int>(std::floor(a.u * n));
  const int last = static_cast<int>(std::floor(b.u * n));
  for (int k = std::max(first, 0); k <= last && k < grid_.columns * n; ++k) {
    // The part of the segment over this slice of a dot column.
    const double from = std::max(a.u, static_cast<double>(k) / n);
    const double to = std::min(b.u, static_cast<double>(k + 1) / n);
    const double va = at(from), vb = at(to);
    const double high = std::min(va, vb), low = std::max(va, vb);
    double& horizon = horizon_[static_cast<std::size_t>(k)];
    // Visible at and above the horizon, as in the pixel drawing.
    const double seen = horizon + 1e-6;
    if (high > seen) continue;
    const int column = k / n;
    if (drawn) {
      if (across) {
        // The dot of this column lies where the line crosses the column's middle.
        const double middle = std::clamp(column + 0.5, a.u, b.u);
        if (middle >= from && (middle < to || to == b.u)) {
          const double v = at(middle);
          if (v <= seen) Light(column, static_cast<int>(std::floor(v)));
        }
      } else {
        // The rows whose middles the visible part passes.
        const double bottom = std::min(low, seen);
        for (int r = static_cast<int>(std::ceil(high - 0.5)); r + 0.5 <= bottom; ++r)
          Light(column, r);
      }
    }
    horizon = std::min(horizon, high);
  }
}

void DotDrawing::Row(int i) {
  if (!screen_ || i < 1 || i > ny_) return;
  // The row in front was projected for the last call: each node once.
  const bool front = i < ny_ && frontRow_ == i + 1;
  if (i < ny_ && !front) {
    for (int j = 1; j <= nx_; ++j) front_[static_cast<std::size_t>(j)] = Node(i + 1, j);
  }
  for (int j = 1; j <= nx_; ++j) back_[static_cast<std::size_t>(j)] = Node(i, j);
  if (i < ny_)
    for (int j = 1; j <= nx_; ++j)
      Segment(front_[static_cast<std::size_t>(j)], back_[static_cast<std::size_t>(j)],
              columnKept_[j]);
  const bool drawn = rowKept_[i];
  for (int j = 2; j <= nx_; ++j)
    Segment(back_[static_cast<std::size_t>(j - 1)], back_[static_cast<std::size_t>(j)], drawn);
  front_.swap(back_);
  frontRow_ = i;
  dots_ = screen_->DotsToDraw();
}

void DotDrawing::Finish() {
  if (!screen_) return;
  // The outline: where a row that is not drawn rises above the drawn ones (a crest), its edge
  // is still the surface's, as the exact picture shows it. A step between columns is closed
  // down the higher column, which stays inside the surface.
  const int n = slices_;
  auto topOf = [&](int c) {
    double v = grid_.rows;
    for (int k = c * n; k < (c + 1) * n; ++k)
      v = std::min(v, horizon_[static_cast<std::size_t>(k)]);
    return v < grid_.rows ? static_cast<int>(std::floor(v)) : grid_.rows;
  };
  int before = grid_.rows;
  for (int c = left_; c <= right_; ++c) {
    const int top = topOf(c);
    if (top < grid_.rows) {
      Light(c, top);
      if (before < grid_.rows) {
        for (int r = before + 1; r < top; ++r) Light(c - 1, r);
        for (int r = top + 1; r < before; ++r) Light(c, r);
      }
    }
    before = top;
  }
  dots_ = screen_->DotsToDraw();
}

}  // namespace olma
