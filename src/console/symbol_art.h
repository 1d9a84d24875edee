#pragma once
// The graphics screen as Unicode symbol art, for terminals without pixel graphics.

#include <string>

#include "console/graphics_screen.h"

namespace olma {

// Symbol art of the screen in columns x rows cells: rows separated by line feeds, 16 foreground
// and 8 background colours as SGR.
std::string EncodeSymbols(const GraphicsScreen& screen, int columns, int rows);
}  // namespace olma
