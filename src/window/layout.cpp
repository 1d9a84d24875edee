/*
 * Computes where the picture sits in the window and maps window points back to screen cells;
 * FitPicture asks IntegerScale first and shrinks the picture only when that gives 0.
 */
#include "window/layout.h"

#include <algorithm>

namespace olma::window {

ShownSize TextModeSize() {
  return {720, 400};
}

ShownSize GraphicsModeSize(int width) {
  return {width, width * 3 / 4};
}

int IntegerScale(ShownSize shown, int windowWidth, int windowHeight) {
  if (shown.width <= 0 || shown.height <= 0) return 0;
  // Whole division on both axes, the smaller result winning: 720 x 400 in a 1500 x 1300 window
  // gives min(2, 3) = 2.
  return std::max(0, std::min(windowWidth / shown.width, windowHeight / shown.height));
}

Rect FitPicture(ShownSize shown, int windowWidth, int windowHeight) {
  if (shown.width <= 0 || shown.height <= 0 || windowWidth <= 0 || windowHeight <= 0) return {};
  Rect r;
  if (const int scale = IntegerScale(shown, windowWidth, windowHeight); scale >= 1) {
    r.width = shown.width * scale;
    r.height = shown.height * scale;
  } else if (static_cast<long long>(windowWidth) * shown.height <=
             static_cast<long long>(windowHeight) * shown.width) {
    // Narrower than the picture's shape: full width, borders above and below.
    r.width = windowWidth;
    // A 600 x 400 window gives 600 * 400 / 720 = 333 rows, which puts y at 33.
    r.height = static_cast<int>(static_cast<long long>(windowWidth) * shown.height / shown.width);
  } else {
    r.height = windowHeight;
    r.width = static_cast<int>(static_cast<long long>(windowHeight) * shown.width / shown.height);
  }
  r.x = (windowWidth - r.width) / 2;
  r.y = (windowHeight - r.height) / 2;
  return r;
}

bool CellAt(const Rect& picture, int x, int y, int& column, int& row) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  if (x < picture.x || y < picture.y || x >= picture.x + picture.width ||
      y >= picture.y + picture.height)
    return false;
  // The test above keeps the offset below the width, so the last pixel of 720 gives 719 * 80 / 720
  // + 1 = 80 and never 81.
  column = static_cast<int>(static_cast<long long>(x - picture.x) * 80 / picture.width) + 1;
  row = static_cast<int>(static_cast<long long>(y - picture.y) * 25 / picture.height) + 1;
  return true;
}

}  // namespace olma::window
