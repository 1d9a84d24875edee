#pragma once
// Where a picture goes in the terminal and how its pixels are scaled to the size shown.

#include <cstdint>
#include <vector>

#include "screen/graphics_screen.h"

namespace olma {

// The terminal's size for placing a picture; pixel sizes are 0 when unknown.
struct TerminalGeometry {
  int columns = 80;
  int rows = 25;
  int pixelWidth = 0;
  int pixelHeight = 0;
};

// Where a picture goes: a 4:3 area as large as the terminal allows, centred, in cells (1-based
// top-left cell) and in pixels. keepLastRow leaves the bottom row free for methods after which
// the terminal puts the cursor below the picture.
struct PicturePlacement {
  int left = 1, top = 1;      // cells
  int columns = 1, rows = 1;  // cells
  int pixelWidth = 1, pixelHeight = 1;
  int cellWidth = 8, cellHeight = 16;
};
PicturePlacement PlacePicture(const TerminalGeometry& geometry, bool keepLastRow);

// Colour numbers of the screen at w x h: enlarged by repeating pixels, reduced by letting any
// non-zero colour of a block win over colour 0, so thin lines on the black ground never vanish.
std::vector<std::uint8_t> ScaleColours(const GraphicsScreen& s, int w, int h);

// The picture as shown at w x h: ScaleColours, except that where it is reduced every text cell
// (a glyph of the screen's font in one colour, as WriteText paints it) is drawn again at its
// reduced size, from the console font (8 x 8 or 8 x 14) nearest the rows it gets there; a
// smaller font stands centred in them. The glyph keeps its strokes and the gaps between them,
// because the rows and columns left out are the ones that repeat a neighbour or are blank at
// the glyph's edge, so "Field was drawn" does not turn into "Fleld was draun".
std::vector<std::uint8_t> ScalePicture(const GraphicsScreen& s, int w, int h);

// A glyph as its lines (rows or columns), each line its pixels.
using Glyph = std::vector<std::vector<std::uint8_t>>;
// The indexes of the `keep` lines that, left in every one of the glyphs (all with the same
// number of lines), keep their shapes best, in order; all lines when keep is not less.
std::vector<int> LinesToKeep(const std::vector<Glyph>& glyphs, int keep);

}  // namespace olma
