#pragma once
// How the PC colours reach the terminal: chosen once from the environment, since asking the
// terminal is unreliable and the palette colours 0-15 are the user's, often far from the PC's.

#include <array>
#include <cstdint>

#include "screen/graphics_screen.h"
#include "terminal/environment.h"

namespace olma {

enum class ColourMode {
  k16,          // SGR 30-37/90-97 foregrounds, 40-47 backgrounds: the terminal's own 16 colours
  kLinux8,      // the Linux console: eight colours, bold for bright foregrounds
  k256,         // the nearest fixed entries 16-255 of the 256-colour palette
  kTrueColour,  // the exact VGA palette through 24-bit SGR
};

// The colour mode for the terminal the environment describes.
ColourMode ChooseColourMode(const GetEnv& env);

// The same choice when only TERM and COLORTERM are known (either may be null).
ColourMode ColourModeFor(const char* term, const char* colorterm);

// A short name for reports.
const char* ColourModeName(ColourMode mode);

// The colour of entry 16-255 of the xterm 256-colour palette (the 6x6x6 cube, then 24 greys).
Rgb Palette256Colour(int entry);

// The 256-colour palette entry (16-255) shown for each PC colour: 16 distinct entries, each the
// nearest by squared RGB distance among those not taken by a lower PC colour.
const std::array<std::uint8_t, 16>& Palette256OfPc();

}  // namespace olma
