#pragma once
// Hidden-line removal with an upper floating horizon: one height per pixel column, the highest
// drawn so far. A line is visible where it is at or above the horizon.

#include <cstdint>

#include "console/graphics_screen.h"

namespace olma {

// Draws the visible parts of the segment from column xa at height ha to column xb at height hb
// and raises the horizon where it drew. bottom is the screen row of height 0. Returns false when
// the segment reaches a column outside 0 .. columns - 1; it has then drawn the columns before it.
bool DrawVisibleSegment(int xa, int ha, int xb, int hb, int bottom, int colour,
                        std::int16_t* horizon, int columns, GraphicsScreen& screen);

}  // namespace olma
