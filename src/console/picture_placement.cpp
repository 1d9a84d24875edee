#include "console/picture_placement.h"

#include <algorithm>

namespace olma {

PicturePlacement PlacePicture(const GraphicsScreen& screen, const TerminalGeometry& g,
                              bool keepLastRow) {
  PicturePlacement p;
  const int columns = std::max(g.columns, 1);
  const int rows = std::max(keepLastRow ? g.rows - 1 : g.rows, 1);
  // Cell size in pixels; a terminal that does not say gets the VGA text cell of 8 x 16.
  p.cellWidth = g.pixelWidth > 0 && g.columns > 0 ? std::max(g.pixelWidth / g.columns, 1) : 8;
  p.cellHeight = g.pixelHeight > 0 && g.rows > 0 ? std::max(g.pixelHeight / g.rows, 1) : 16;
  // The 640-pixel-wide modes were made for 4:3 monitors, whatever their pixel count.
  (void)screen;
  const long long areaW = static_cast<long long>(columns) * p.cellWidth;
  const long long areaH = static_cast<long long>(rows) * p.cellHeight;
  long long w, h;
  if (areaW * 3 <= areaH * 4) {
    w = areaW;
    h = areaW * 3 / 4;
  } else {
    h = areaH;
    w = areaH * 4 / 3;
  }
  p.pixelWidth = static_cast<int>(std::max(w, 1LL));
  p.pixelHeight = static_cast<int>(std::max(h, 1LL));
  p.columns = std::clamp(static_cast<int>((w + p.cellWidth / 2) / p.cellWidth), 1, columns);
  p.rows = std::clamp(static_cast<int>((h + p.cellHeight / 2) / p.cellHeight), 1, rows);
  p.left = (columns - p.columns) / 2 + 1;
  p.top = (rows - p.rows) / 2 + 1;
  return p;
}

// Colour numbers of the screen at w x h: enlarged by repeating pixels, reduced by letting any
// non-zero colour of a block win over colour 0, so thin lines on the black ground never vanish.
std::vector<std::uint8_t> ScaleColours(const GraphicsScreen& s, int w, int h) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h, 0);
  const int sw = s.width(), sh = s.height();
  const std::uint8_t* px = s.pixels().data();
  for (int y = 0; y < h; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * sh / h);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * sh / h));
    for (int x = 0; x < w; ++x) {
      const int x0 = static_cast<int>(static_cast<long long>(x) * sw / w);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * sw / w));
      std::uint8_t c = px[static_cast<std::size_t>(y0) * sw + x0];
      for (int yy = y0; yy < y1 && c == 0; ++yy)
        for (int xx = x0; xx < x1 && c == 0; ++xx) c = px[static_cast<std::size_t>(yy) * sw + xx];
      out[static_cast<std::size_t>(y) * w + x] = c & 15;
    }
  }
  return out;
}

}  // namespace olma
