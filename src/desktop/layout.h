#pragma once
// Where the picture goes in the window, which keeps the size the user gave it: whole multiples
// of the picture's pixels, one per axis so that every source row is equally high, chosen to
// keep the shape the screen had on the PC's monitor as near as whole multiples allow, with black
// borders around; a window too small for scale 1 gets the picture reduced (see ScaleDown).

#include <cstdint>
#include <vector>

namespace olma::window {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// A picture of `width` x `height` pixels that the monitor showed `aspect` times as wide as high:
// the text mode as it is (720 x 400, square pixels), the graphics modes at 4:3 (640 x 200 and
// 640 x 350 stretched as a PC monitor stretched them).
struct Picture {
  int width = 0, height = 0;
  double aspect = 1.0;
};
Picture TextModePicture();
Picture GraphicsModePicture(int width, int height);

// Whole multiples per axis; 0 x 0 when the window is smaller than the picture.
struct Scale {
  int x = 0, y = 0;
  bool operator==(const Scale&) const = default;
};
Scale WholeScale(const Picture& picture, int windowWidth, int windowHeight);

// The rectangle of the window (`windowWidth` x `windowHeight`) that shows the picture, centred:
// at WholeScale where the picture fits, else the largest rectangle of the picture's shape.
Rect FitPicture(const Picture& picture, int windowWidth, int windowHeight);

// Reduces a picture (0xAARRGGBB pixels, row after row) to a smaller size by averaging the
// source area under each target pixel, so that every source pixel counts and thin lines of text
// stay visible as lighter strokes instead of vanishing.
void ScaleDown(const std::vector<std::uint32_t>& source, int sourceWidth, int sourceHeight,
               int width, int height, std::vector<std::uint32_t>& target);

// The cell of the 80 x 25 screen under the point (x, y) of the window, where the picture fills
// `picture`: the text mode's cells, and over a graphics mode the text screen's cells it covers
// too, as the terminal reports them. False outside the picture.
bool CellAt(const Rect& picture, int x, int y, int& column, int& row);

}  // namespace olma::window
