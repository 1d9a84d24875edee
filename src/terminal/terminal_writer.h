#pragma once
// Turns text frames into terminal bytes: a pure function of the frame last shown and the new one,
// so it can be tested byte for byte and the terminal only has to write the result.

#include <string>

#include "screen/text_screen.h"
#include "terminal/colour_mode.h"
#include "terminal/screen_fit.h"

namespace olma {

struct WriterOptions {
  ColourMode colours = ColourMode::k16;
  // Terminal row and column (0-based) of the screen's top-left cell, for a centred screen.
  int originRow = 0;
  int originColumn = 0;
  // False for a terminal in an 8-bit locale: the lines and shading go through the DEC
  // line-drawing set and everything else as the nearest ASCII, so only 7-bit bytes are sent.
  bool utf8 = true;
  // For a terminal smaller than the screen: the rows and columns shown, side by side from the
  // origin. nullptr shows them all.
  const ScreenFit* fit = nullptr;
};

// Bytes that change the terminal from showing `last` (nullptr: unknown, paint every cell) to
// showing `next` (both through options.fit), ending with the cursor where `next` has it and visible
// or hidden as it says. The terminal's attribute state is not assumed at the start of a frame;
// without UTF-8 neither is its character set, and every frame leaves ASCII in G0 for whatever
// writes next.
std::string RenderFrame(const TextScreen* last, const TextScreen& next,
                        const WriterOptions& options);

// The SGR that sets exactly the attribute byte, starting with a reset: one sequence, or in 24-bit
// colour the reset and foreground, then the background.
std::string AttributeSgr(std::uint8_t attr, ColourMode colours);

}  // namespace olma
