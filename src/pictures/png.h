#pragma once
// The graphics screen as a PNG image of its exact pixels.

#include <string>

#include "screen/graphics_screen.h"

namespace olma {

// PNG bytes of the screen (a 4-bit palette image of its colours, one pixel per pixel).
std::string EncodePng(const GraphicsScreen& screen);
// PNG bytes of the screen as shown at width x height (ScalePicture), for terminals that are to
// show it without scaling it themselves.
std::string EncodePng(const GraphicsScreen& screen, int width, int height);
// PNG bytes of colour numbers (width x height, one byte each, row by row) in the screen's
// colours: rows of a picture as ScalePicture gives it, or of the screen's own pixels.
std::string EncodePngColours(const GraphicsScreen& screen, const std::uint8_t* colours, int width,
                             int height);
// Writes the PNG to a file, replacing one of the same name. False when it cannot be written,
// with the errno value of the failure in *error when asked for (0: nothing to encode).
bool WritePng(const GraphicsScreen& screen, const std::string& path, int* error = nullptr);
// The version of the libpng the encoding loads when it is first needed, or "not found".
std::string PngLibraryVersion();

}  // namespace olma
