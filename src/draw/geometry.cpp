/*
 * Splits a display mode into drawing rectangles, then derives the projection's integer margins and
 * offsets from that finished layout.
 */
#include "draw/geometry.h"

#include "ui/numbers.h"

namespace olma {

DrawingLayout MakeLayout(int width, int height, int textHeight, bool framed) {
  DrawingLayout l;
  l.framed = framed;
  l.width = width;
  l.height = height;
  l.textHeight = textHeight;
  l.areaLeft = 0;
  l.areaRight = width - 1;
  l.areaTop = framed ? 10 + textHeight : 0;
  l.areaBottom = height - 1;
  l.stripBottom = 2 + textHeight;
  return l;
}

DrawingGeometry MakeGeometry(const DrawingLayout& l) {
  DrawingGeometry g;
  g.x0 = l.areaLeft + 10;
  g.x1 = l.areaRight - 10;
  g.y0 = 10;
  // With height 480 and framed text of 16, areaTop is 26, so y1 is 479 - 26 - 10 = 443, dy 216 and
  // hZ 227.
  g.y1 = (l.height - 1) - l.areaTop - 10;
  // Halves go to the even neighbour: (171 - 10) / 2 = 80.5 gives 80.
  g.dx = static_cast<int>(RoundHalfEven((g.x1 - g.x0) / 3.0));
  g.dy = static_cast<int>(RoundHalfEven((g.y1 - g.y0) / 2.0));
  g.wX = g.x1 - g.dx;
  g.wY = g.dy - g.y0;
  g.hZ = g.y1 - g.dy;
  return g;
}

}  // namespace olma
