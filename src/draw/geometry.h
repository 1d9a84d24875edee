#pragma once
// Where the picture of a set goes on the graphics screen: the layout rectangles and the oblique
// projection's integer geometry for one display mode.

namespace olma {

// The progress bars of both passes are this many cells wide.
constexpr int kProgressBarWidth = 20;

struct DrawingLayout {
  bool framed = true;
  int width = 0, height = 0, textHeight = 0;
  // Drawing area (pixels, inclusive).
  int areaLeft = 0, areaTop = 0, areaRight = 0, areaBottom = 0;
  // Status strip rows 0 to stripBottom (framed layout only).
  int stripBottom = 0;
};

struct DrawingGeometry {
  int x0 = 0, x1 = 0;  // horizontal margins inside the drawing area
  int y0 = 0, y1 = 0;  // lowest and highest usable height
  int dx = 0;          // shift of the back row against the front row
  int dy = 0;          // base height of the back row
  int wX = 0;          // screen width of one row
  int wY = 0;          // rise of the base from the front row to the back row
  int hZ = 0;          // height the value range takes
};

DrawingLayout MakeLayout(int width, int height, int textHeight, bool framed);
DrawingGeometry MakeGeometry(const DrawingLayout& layout);

}  // namespace olma
