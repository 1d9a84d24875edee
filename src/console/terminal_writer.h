#pragma once
// Turns text frames into terminal bytes: a pure function of the frame last shown and the new one,
// so it can be tested byte for byte and the terminal only has to write the result.

#include <string>

#include "console/text_screen.h"

namespace olma {

enum class ColourMode {
  k16,          // SGR 30-37/90-97 foregrounds, 40-47 backgrounds
  kLinux8,      // the Linux console: eight colours, bold for bright foregrounds
  kTrueColour,  // the exact VGA palette through 24-bit SGR
};

struct WriterOptions {
  ColourMode colours = ColourMode::k16;
  // Terminal row and column (0-based) of the screen's top-left cell, for a centred screen.
  int originRow = 0;
  int originColumn = 0;
};

// Bytes that change the terminal from showing `last` (nullptr: unknown, paint every cell) to
// showing `next`, ending with the cursor where `next` has it and visible or hidden as it says.
// The terminal's attribute state is not assumed at the start of a frame.
std::string RenderFrame(const TextScreen* last, const TextScreen& next,
                        const WriterOptions& options);

// The absolute SGR sequence for an attribute byte.
std::string AttributeSgr(std::uint8_t attr, ColourMode colours);

// Chooses the colour mode from TERM and COLORTERM (either may be null).
ColourMode ColourModeFor(const char* term, const char* colorterm);

}  // namespace olma
