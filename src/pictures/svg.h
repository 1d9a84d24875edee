#pragma once
// The graphics screen as an SVG picture: the lines that were drawn as vector lines, rectangles as
// rectangles and the text layer as text, in the mode's colours.

#include <cstdint>
#include <string>
#include <vector>

#include "screen/graphics_screen.h"

namespace olma {

// One line as it was asked of the screen, both end points included.
struct VectorLine {
  std::int16_t x1, y1, x2, y2;
  std::uint8_t colour;
  bool operator==(const VectorLine&) const = default;
};

// A rectangle, corners included: filled, or only its outline one pixel wide.
struct VectorBox {
  int x1, y1, x2, y2;
  int colour;
  bool filled;
};

// What goes into the picture above the background of colour 0, in this order: the boxes, the
// lines, then every used cell of the screen's text layer.
struct VectorShapes {
  std::vector<VectorBox> boxes;
  std::vector<VectorLine> lines;
};

// SVG text of the screen's size. Lines and boxes are placed on pixel centres with square ends,
// so that a renderer without smoothing lights the pixels the screen lit.
std::string EncodeSvg(const GraphicsScreen& screen, const VectorShapes& shapes);

}  // namespace olma
