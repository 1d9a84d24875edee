/*
 * Walks a segment column by column, drawing it and raising the horizon where it is not hidden,
 * while the pen keeps the last drawn point.
 */
#include "draw/horizon.h"

#include <algorithm>
#include <utility>

#include "ui/numbers.h"

namespace olma {

namespace {
// Nearest integer with halves to the even neighbour, for the small values of one segment.
inline int RoundSmall(double v) {
  return static_cast<int>(RoundHalfEvenFast(v));
}
}  // namespace

template <class Canvas>
bool DrawVisibleRun(int xa, int ha, int xb, int hb, int bottom, int colour, std::int16_t* horizon,
                    int columns, Canvas& screen) {
  if (xa < 0 || xa >= columns) return false;
  // xb must lie beyond xa, since their difference divides here.
  const double slope = static_cast<double>(hb - ha) / static_cast<double>(xb - xa);
  const int last = std::min(xb, columns - 1);
  bool hidden = false;
  int penX = xa, penY = bottom - ha;
  for (int x = xa; x <= last; ++x) {
    const int h = RoundSmall((x - xa) * slope + ha);
    const int top = horizon[x];
    if (h >= top) {
      // Coming out from under a horizon of 50 to height 53 with bottom 400, the pen starts at row
      // 350 and rises to 347; where top is 0 it stays at the last drawn point.
      if (hidden && top != 0) {
        penX = x;
        penY = bottom - top;
        hidden = false;
      }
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

template bool DrawVisibleRun(int, int, int, int, int, int, std::int16_t*, int, GraphicsScreen&);
template bool DrawVisibleRun(int, int, int, int, int, int, std::int16_t*, int, RecordingCanvas&);
template bool DrawVisibleRun(int, int, int, int, int, int, std::int16_t*, int, DirectCanvas&);

}  // namespace olma
