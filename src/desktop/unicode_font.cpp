/*
 * Builds a map from Unicode characters to 8 x 16 bitmaps out of console font data. Add unpacks the
 * bytes with Gunzip, tells two header formats apart, and walks the table behind the bitmaps,
 * entering a glyph's bitmap under the single characters listed for it. ChildFont fills one shared
 * instance this way on first use, and Find looks characters up in it. The order of the embedded
 * fonts matters, since a character already entered is not replaced.
 */
#include "desktop/unicode_font.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace olma::window {

namespace fonts {
struct EmbeddedFont {
  const unsigned char* data;
  std::size_t size;
};
// Carries no count: the list ends at an entry whose `data` is null, which stops the loop in
// ChildFont.
extern const EmbeddedFont kUnicodeFonts[];
}  // namespace fonts

namespace {

// Data without the gzip signature is returned as it is. A failed or incomplete decompression gives
// an empty vector, which Add then refuses as too short for either header.
std::vector<std::uint8_t> Gunzip(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || data[0] != 0x1F || data[1] != 0x8B) return {data, data + size};
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip wrapper instead of its own.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return {};
  std::vector<std::uint8_t> out;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  int rc = Z_OK;
  // No further 64 KiB chunk is begun once 4 MiB are out; a stream not finished by then counts as
  // failed.
  while (rc == Z_OK && out.size() < (1u << 22)) {
    const std::size_t at = out.size();
    out.resize(at + 65536);
    z.next_out = out.data() + at;
    z.avail_out = 65536;
    rc = inflate(&z, Z_NO_FLUSH);
    out.resize(at + 65536 - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::vector<std::uint8_t>{};
}

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One UTF-8 character of a PSF2 table at `p` (below `end`); 0 on a malformed one.
char32_t Utf8At(const std::uint8_t*& p, const std::uint8_t* end) {
  const std::uint8_t lead = *p++;
  int more = lead < 0x80         ? 0
             : (lead >> 5) == 6  ? 1
             : (lead >> 4) == 14 ? 2
             : (lead >> 3) == 30 ? 3
                                 : -1;
  if (more < 0) return 0;
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three following
  // bytes. C3 A9 becomes 3 << 6 | 0x29 = 0xE9.
  char32_t c = more == 0 ? lead : lead & (0x3F >> more);
  for (; more > 0; --more) {
    if (p >= end || (*p & 0xC0) != 0x80) return 0;
    c = c << 6 | (*p++ & 0x3F);
  }
  return c;
}

}  // namespace

bool UnicodeFont::Add(const std::uint8_t* raw, std::size_t rawSize) {
  const std::vector<std::uint8_t> d = Gunzip(raw, rawSize);
  const std::uint8_t* end = d.data() + d.size();
  std::size_t count = 0, header = 0, glyphBytes = 0;
  bool psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    if (!(d[2] & 0x02) || d[3] != 16) return false;  // no Unicode table, or not 16 rows
    count = (d[2] & 0x01) ? 512 : 256;
    header = 4;
    glyphBytes = 16;
  } else if (d.size() >= 32 && Le32(d.data()) == 0x864AB572u) {
    header = Le32(&d[8]);
    const std::uint32_t flags = Le32(&d[12]);
    count = Le32(&d[16]);
    glyphBytes = Le32(&d[20]);
    if (!(flags & 1) || Le32(&d[24]) != 16 || Le32(&d[28]) != 8 || glyphBytes != 16) return false;
    psf2 = true;
  } else {
    return false;
  }
  if (count > 65536 || header + count * glyphBytes > d.size()) return false;
  const std::uint8_t* p = d.data() + header + count * glyphBytes;
  for (std::size_t glyph = 0; glyph < count && p < end; ++glyph) {
    Glyph16 bits;
    std::copy_n(d.data() + header + glyph * glyphBytes, 16, bits.begin());
    // Each glyph's entry: its characters, then sequences (which we skip), then the terminator.
    bool inSequence = false;
    while (p < end) {
      if (psf2) {
        if (*p == 0xFF) {
          ++p;
          break;
        }
        if (*p == 0xFE) {
          inSequence = true;
          ++p;
          continue;
        }
        const char32_t c = Utf8At(p, end);
        // A 0 from Utf8At is skipped; it has consumed at least the lead byte, so the loop still
        // moves on.
        if (c && !inSequence) glyphs_.try_emplace(c, bits);
      } else {
        // A single leftover byte cannot form a 16-bit entry and ends the table.
        if (p + 1 >= end) {
          p = end;
          break;
        }
        const std::uint16_t c = static_cast<std::uint16_t>(p[0] | p[1] << 8);
        p += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) {
          inSequence = true;
          continue;
        }
        if (!inSequence) glyphs_.try_emplace(c, bits);
      }
    }
  }
  return true;
}

// The pointer leads into the map itself, so it must not outlive the font.
const Glyph16* UnicodeFont::Find(char32_t character) const {
  const auto it = glyphs_.find(character);
  return it == glyphs_.end() ? nullptr : &it->second;
}

const UnicodeFont& ChildFont() {
  static const UnicodeFont font = [] {
    UnicodeFont f;
    for (const fonts::EmbeddedFont* e = fonts::kUnicodeFonts; e->data; ++e) f.Add(e->data, e->size);
    return f;
  }();
  return font;
}

}  // namespace olma::window
