/*
 * Supplies the 8, 14 and 16 row bitmap fonts, with glyphs in code page 437 order. Each comes from
 * the data built into the program, else from a console font file on the system, else from drawn
 * boxes, so a caller gets a font in every case. ParsePsf unpacks the data, checks its header, maps
 * code points to glyphs and then fills the 256 slots through cp437::ToUnicode. The fonts are
 * loaded once, on first use, and shared by reference after that.
 */
#include "screen/fonts.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "screen/cp437.h"

namespace olma::fonts {
// From the source generated at build time; empty when the font package was missing there.
extern const unsigned char kEmbeddedFont8[];
extern const unsigned long kEmbeddedFont8Size;
extern const unsigned char kEmbeddedFont14[];
extern const unsigned long kEmbeddedFont14Size;
extern const unsigned char kEmbeddedFont16[];
extern const unsigned long kEmbeddedFont16Size;
}  // namespace olma::fonts

namespace olma {
namespace {

constexpr const char* kFontFolder = "/usr/share/consolefonts/";

// Data without the gzip mark is copied unchanged, so packed and plain fonts take the same path.
// Any failure gives an empty vector, which ParsePsf refuses as too short.
std::vector<std::uint8_t> Gunzip(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || data[0] != 0x1F || data[1] != 0x8B) return {data, data + size};
  std::vector<std::uint8_t> out;
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  std::uint8_t buffer[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    // Truncated data ends here too: once the input is used up, inflate can make no progress and
    // returns Z_BUF_ERROR.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      out.clear();
      break;
    }
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    // A font is a few kilobytes; anything huge is not one.
    if (out.size() > (1u << 22)) {
      out.clear();
      break;
    }
  }
  // The loop is left by break, not return, so that the zlib state is released on failure as well.
  inflateEnd(&z);
  return out;
}

// Characters the font may lack, with the look-alikes it is likely to have.
char32_t Alternative(char32_t cp) {
  switch (cp) {
    case 0x25BA:
      return 0x25B6;  // black right-pointing pointer
    case 0x25C4:
      return 0x25C0;  // black left-pointing pointer
    case 0x207F:
      return U'n';  // superscript n
    case 0x2310:
      return 0x00AC;  // reversed not sign
    default:
      return 0;
  }
}

// An outlined box for every visible character: readable positions even without a font file.
ConsoleFont OutlineFont(int height) {
  ConsoleFont f;
  f.height = height;
  for (int c = 0; c < 256; ++c) {
    // The codes that show as blanks: 0, the space and the no-break space.
    if (c == 0 || c == 32 || c == 255) continue;
    // Rows 0 and height - 1 stay out of the box, so boxes above one another do not touch. At
    // height 8, rows 1 and 6 are the horizontal edges and rows 2 to 5 have only the two sides.
    for (int r = 1; r < height - 1; ++r) f.glyphs[c][r] = (r == 1 || r == height - 2) ? 0x7E : 0x42;
  }
  return f;
}

// A failed ParsePsf leaves `font` untouched, so the next source starts from the same state.
ConsoleFont LoadFont(int height, const unsigned char* embedded, unsigned long embeddedSize,
                     const char* fileName) {
  ConsoleFont font;
  if (embeddedSize > 0 && fonts::ParsePsf(embedded, embeddedSize, height, font)) return font;
  std::ifstream in(std::string(kFontFolder) + fileName, std::ios::binary);
  if (in) {
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (fonts::ParsePsf(bytes.data(), bytes.size(), height, font)) return font;
  }
  return OutlineFont(height);
}

}  // namespace

namespace fonts {

// Accepts only fonts 8 dots wide, exactly `height` rows high and with a Unicode table. `font` is
// written only after the last check that can fail.
bool ParsePsf(const std::uint8_t* data, std::size_t size, int height, ConsoleFont& font) {
  const std::vector<std::uint8_t> d = Gunzip(data, size);
  if (d.size() < 4) return false;
  // Reads little-endian whatever the host's byte order. It checks no bounds, so it is used only
  // once 32 bytes are known to be there.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
           (static_cast<std::uint32_t>(d[at + 2]) << 16) |
           (static_cast<std::uint32_t>(d[at + 3]) << 24);
  };
  std::size_t glyphCount = 0, bytesPerGlyph = 0, glyphStart = 0;
  int glyphHeight = 0, glyphWidth = 8;
  bool psf2 = false, hasTable = false;
  // PSF1 has a four-byte header and is 8 dots wide by definition, so a glyph has as many bytes as
  // rows.
  if (d[0] == 0x36 && d[1] == 0x04) {
    glyphCount = (d[2] & 1) ? 512 : 256;
    hasTable = (d[2] & 6) != 0;
    glyphHeight = d[3];
    bytesPerGlyph = d[3];
    glyphStart = 4;
  } else if (d.size() >= 32 && u32(0) == 0x864AB572u) {
    psf2 = true;
    glyphStart = u32(8);
    hasTable = (u32(12) & 1) != 0;
    glyphCount = u32(16);
    bytesPerGlyph = u32(20);
    glyphHeight = static_cast<int>(u32(24));
    glyphWidth = static_cast<int>(u32(28));
  } else {
    return false;
  }
  // Without the table there is no telling which glyph belongs to which character, as the slots are
  // filled by code point and not by position in the file.
  if (glyphWidth != 8 || glyphHeight != height || height > 16 || !hasTable) return false;
  if (bytesPerGlyph != static_cast<std::size_t>(height) || glyphCount == 0 || glyphCount > 65536)
    return false;
  const std::size_t tableStart = glyphStart + glyphCount * bytesPerGlyph;
  // Keeps the glyph bytes inside `d`, which `find` relies on when it points into them.
  if (tableStart > d.size()) return false;

  // Unicode table: the code points of each glyph in turn, each glyph's list ended by a
  // terminator (0xFFFF in PSF1, 0xFF in PSF2); sequences (0xFFFE / 0xFE) are skipped.
  std::unordered_map<char32_t, std::size_t> glyphOf;
  std::size_t glyph = 0, pos = tableStart;
  bool inSequence = false;
  // A table that ends early is accepted: the glyphs it did not reach just have no code points.
  while (glyph < glyphCount && pos < d.size()) {
    char32_t cp = 0;
    if (!psf2) {
      if (pos + 1 >= d.size()) break;
      cp = d[pos] | (d[pos + 1] << 8);
      pos += 2;
      if (cp == 0xFFFF) {
        ++glyph;
        inSequence = false;
        continue;
      }
      if (cp == 0xFFFE) {
        inSequence = true;
        continue;
      }
    } else {
      if (d[pos] == 0xFF) {
        ++glyph;
        ++pos;
        inSequence = false;
        continue;
      }
      if (d[pos] == 0xFE) {
        ++pos;
        inSequence = true;
        continue;
      }
      // A broken table makes the file unusable; overlong forms only name code points no
      // screen character has.
      const cp437::Utf8Char ch = cp437::DecodeUtf8(
          std::string_view(reinterpret_cast<const char*>(&d[pos]), d.size() - pos));
      if (ch.status != cp437::Utf8Char::kComplete) return false;
      cp = ch.cp;
      pos += ch.length;
    }
    // emplace keeps the first entry, so a code point listed for two glyphs belongs to the earlier
    // one.
    if (!inSequence) glyphOf.emplace(cp, glyph);
  }

  // The pointer leads into `d`, which is gone when the function returns, so the rows are copied
  // out below.
  auto find = [&](char32_t cp) -> const std::uint8_t* {
    auto it = glyphOf.find(cp);
    if (it == glyphOf.end()) return nullptr;
    return &d[glyphStart + it->second * bytesPerGlyph];
  };
  font = ConsoleFont{};
  font.height = height;
  font.loaded = true;
  const std::uint8_t* replacement = find(0xFFFD);
  // Each character tries its own code point, then its look-alike, then the font's U+FFFD glyph.
  // Code 16 looks for U+25BA, then U+25B6. If all are missing, the slot stays as ConsoleFont{}
  // left it, and code 0 is never filled.
  for (int c = 0; c < 256; ++c) {
    const char32_t cp = cp437::ToUnicode(static_cast<std::uint8_t>(c));
    const std::uint8_t* bits = c == 0 ? nullptr : find(cp);
    if (!bits && c != 0 && Alternative(cp)) bits = find(Alternative(cp));
    if (!bits && c != 0) bits = replacement;
    if (bits) std::copy(bits, bits + height, font.glyphs[c].begin());
  }
  return true;
}

}  // namespace fonts

// The first call loads both fonts, whichever is asked for. Heights up to 11 get the 8 row font and
// larger ones the 14 row font, so the result's own `height` may differ from the argument.
const ConsoleFont& FontForHeight(int height) {
  static const ConsoleFont font8 =
      LoadFont(8, fonts::kEmbeddedFont8, fonts::kEmbeddedFont8Size, "Uni2-VGA8.psf.gz");
  static const ConsoleFont font14 =
      LoadFont(14, fonts::kEmbeddedFont14, fonts::kEmbeddedFont14Size, "Uni2-VGA14.psf.gz");
  return height <= 11 ? font8 : font14;
}

const ConsoleFont& TextModeFont() {
  static const ConsoleFont font16 =
      LoadFont(16, fonts::kEmbeddedFont16, fonts::kEmbeddedFont16Size, "default8x16.psf.gz");
  return font16;
}

}  // namespace olma
