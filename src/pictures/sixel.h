#pragma once
// Our own sixel encoder.

#include <cstdint>
#include <string>
#include <vector>

#include "screen/graphics_screen.h"

namespace olma {

// A sixel image (DCS ... ST) of the screen at width x height pixels, one exact colour register
// per colour of the mode; a height that is not a whole number of six-row bands is padded below
// with colour 0.
std::string EncodeSixel(const GraphicsScreen& screen, int width, int height);

// The same for a picture already at the size it is shown (colour numbers, width x height, from
// ScalePicture).
std::string EncodeSixelImage(const GraphicsScreen& screen, const std::vector<std::uint8_t>& image,
                             int width, int height);

// A sixel image of the picture's pixel rows [top, bottom) only, to be drawn over the picture the
// terminal shows: where the last six-row band reaches past `bottom` its pixels are left unset,
// so the terminal keeps the rows below as they are.
std::string EncodeSixelRows(const GraphicsScreen& screen, const std::vector<std::uint8_t>& image,
                            int width, int top, int bottom);
}  // namespace olma
