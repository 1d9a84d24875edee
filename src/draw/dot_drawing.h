#pragma once
// The drawing again at the dot grid of a display without pixels (braille symbol art): the same
// projection and floating horizon at the dots' own resolution, into the graphics screen's dot
// layer. A reduction of the pixels merges mesh lines that lie a dot apart into a solid field;
// here the mesh is thinned so that the lines drawn stay apart, every line still hides what lies
// behind it, and the outline is drawn over all of them.

#include <cstdint>
#include <vector>

#include "draw/geometry.h"
#include "screen/graphics_screen.h"

namespace olma {

class DotDrawing {
 public:
  // Least distance, in dots, between neighbouring rows and columns of the mesh that are drawn.
  double rowGap = 3.0, columnGap = 4.0;

  // Starts the dots of one set of nx x ny nodes, with the screen x and base height of every node
  // as the projection made them (node (i, j) from 1 at i * (nx + 1) + j) and the value above the
  // base (the set's own, node (i, j) at (i - 1) * nx + j - 1).
  void Begin(GraphicsScreen& screen, DotGrid grid, const DrawingLayout& layout, int colour, int nx,
             int ny, const std::int16_t* baseX, const std::int16_t* baseY, const double* values);
  bool active() const { return screen_ != nullptr; }
  void Stop() { screen_ = nullptr; }
  // Row i in the order the pixels are drawn, front to back: the front row (ny) alone, then for
  // every other row the mesh from the row in front to it and the row itself.
  void Row(int i);
  // The outline, the highest dot of every column, once the back row is drawn.
  void Finish();

  // Which rows and columns are drawn (1-based, index 0 unused).
  const std::vector<bool>& rowsDrawn() const { return rowKept_; }
  const std::vector<bool>& columnsDrawn() const { return columnKept_; }

 private:
  struct Point {
    double u, v;  // dot column and row, continuous: dot (c, r) covers [c, c + 1) x [r, r + 1)
  };
  Point Node(int i, int j) const;
  // The visible part of a segment is lit where `drawn`; either way it raises the horizon.
  void Segment(Point a, Point b, bool drawn);
  void Light(int column, int row);

  GraphicsScreen* screen_ = nullptr;
  DotGrid grid_;
  int nx_ = 0, ny_ = 0, bottom_ = 0;
  double scaleX_ = 0, scaleY_ = 0;
  std::uint8_t colour_ = 0;
  const std::int16_t* baseX_ = nullptr;
  const std::int16_t* baseY_ = nullptr;
  const double* values_ = nullptr;
  int left_ = 0, top_ = 0, right_ = -1, bottomDot_ = -1;  // the layer's dots, inclusive
  std::uint8_t* dots_ = nullptr;
  // The highest point drawn so far (a dot row, continuous; grid rows when none) in each slice
  // of a dot column, `slices_` to a column.
  int slices_ = 1;
  std::vector<double> horizon_;
  std::vector<bool> rowKept_, columnKept_;
  // The nodes of the row last drawn and of the one being drawn.
  std::vector<Point> front_, back_;
  int frontRow_ = 0;
};

}  // namespace olma
