#pragma once
// Where the picture goes in the window: its shape kept, black borders around it, and a whole
// multiple of its pixels wherever the window is large enough for one.

namespace olma::window {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The size a picture of `width` x `height` pixels has on the screen at scale 1: the text mode
// as it is (720 x 400), a graphics mode at 4:3 as a PC monitor stretched it (640 x 200 and
// 640 x 350 become 640 x 480).
struct ShownSize {
  int width = 0, height = 0;
};
ShownSize TextModeSize();
ShownSize GraphicsModeSize(int width);

// The rectangle of the window (`windowWidth` x `windowHeight`) that shows a picture of the
// shown size: the largest whole multiple that fits, centred; in a window smaller than scale 1
// the largest rectangle of the same shape.
Rect FitPicture(ShownSize shown, int windowWidth, int windowHeight);

// The whole multiple FitPicture uses, 0 when the window is smaller than scale 1.
int IntegerScale(ShownSize shown, int windowWidth, int windowHeight);

// The cell of the 80 x 25 screen under the point (x, y) of the window, where the picture fills
// `picture`: the text mode's cells, and over a graphics mode the text screen's cells it covers
// too, as the terminal reports them. False outside the picture.
bool CellAt(const Rect& picture, int x, int y, int& column, int& row);

}  // namespace olma::window
