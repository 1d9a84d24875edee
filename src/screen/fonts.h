#pragma once
// The classic VGA console fonts (8x8 and 8x14 pixels) for text on the graphics screen, indexed by
// code page 437 code.

#include <array>
#include <cstdint>

namespace olma {

struct ConsoleFont {
  int height = 0;  // pixel rows per glyph: 8, 14 or 16
  // Row bits of each code page 437 character; bit 7 is the leftmost pixel.
  std::array<std::array<std::uint8_t, 16>, 256> glyphs{};
  bool loaded = false;  // false when no font file could be read (glyphs are then outlines)
};

// The font with 8 or 14 pixel rows (any other height gets the nearer of the two).
const ConsoleFont& FontForHeight(int height);
// The 8 x 16 font of the 80 x 25 text mode (the ninth pixel column is the display's business).
const ConsoleFont& TextModeFont();

namespace fonts {
// Parses a PSF1 or PSF2 font, optionally gzip-compressed, with a Unicode table, into code page
// 437 glyphs. False when the bytes are not such a font or the glyph size is not 8 x height.
bool ParsePsf(const std::uint8_t* data, std::size_t size, int height, ConsoleFont& font);
}  // namespace fonts

}  // namespace olma
