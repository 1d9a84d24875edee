#pragma once
// The graphics screen as a PNG image of its exact pixels.

#include <string>

#include "console/graphics_screen.h"

namespace olma {

// PNG bytes of the screen (RGB, one pixel per pixel).
std::string EncodePng(const GraphicsScreen& screen);
// Writes the PNG to a file, replacing one of the same name. False when it cannot be written.
bool WritePng(const GraphicsScreen& screen, const std::string& path);

}  // namespace olma
