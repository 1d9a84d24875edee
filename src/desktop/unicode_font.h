#pragma once
// The 8 x 16 glyphs of Unicode characters that code page 437 lacks, for a child's screen in the
// window: read from Unicode console fonts (PSF with a Unicode table) embedded at build time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace olma::window {

using Glyph16 = std::array<std::uint8_t, 16>;

class UnicodeFont {
 public:
  // Adds the glyphs of a PSF1 or PSF2 font of 8 x 16 (gzip-compressed or not) for characters not
  // yet known; false when the bytes are no such font.
  bool Add(const std::uint8_t* data, std::size_t size);
  // nullptr when no font has the character.
  const Glyph16* Find(char32_t character) const;
  std::size_t size() const { return glyphs_.size(); }

 private:
  std::unordered_map<char32_t, Glyph16> glyphs_;
};

// The embedded fonts, read once.
const UnicodeFont& ChildFont();

}  // namespace olma::window
