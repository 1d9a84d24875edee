#pragma once
// The graphics screen as a PNG image of its exact pixels.

#include <string>

#include "console/graphics_screen.h"

namespace olma {

// PNG bytes of the screen (a 4-bit palette image of its colours, one pixel per pixel).
std::string EncodePng(const GraphicsScreen& screen);
// PNG bytes of the screen as shown at width x height (ScalePicture), for terminals that are to
// show it without scaling it themselves.
std::string EncodePng(const GraphicsScreen& screen, int width, int height);
// Writes the PNG to a file, replacing one of the same name. False when it cannot be written.
bool WritePng(const GraphicsScreen& screen, const std::string& path);

}  // namespace olma
