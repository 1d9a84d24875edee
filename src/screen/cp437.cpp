/*
 * Translates text between code page 437 bytes, Unicode code points and UTF-8. Two tables and the
 * plain ASCII range give the way to Unicode, and the way back is a map built from that same
 * function, so the two directions cannot drift apart. Text going out passes through ToUnicode and
 * AppendUtf8; text coming in passes through DecodeUtf8 and FromUnicode. DecodeUtf8 reports only
 * what it found, and its caller decides what to refuse.
 */
#include "screen/cp437.h"

#include <array>
#include <unordered_map>

namespace olma::cp437 {
namespace {

constexpr std::array<char32_t, 32> kLow = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by code minus 128: code 225 is entry 97, U+00DF.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Built on the first call and only read afterwards. The map is deliberately never freed, so it
// still works while other static objects are being destroyed.
const std::unordered_map<char32_t, std::uint8_t>& Reverse() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, std::uint8_t>();
    // Codes 1 to 31 and 127 are entered under their glyphs' code points, so control characters
    // such as U+000A have no code here. The aliases below use code points that neither table
    // contains, so they add ways in without changing what ToUnicode gives back.
    for (int c = 0; c < 256; ++c)
      (*m)[ToUnicode(static_cast<std::uint8_t>(c))] = static_cast<std::uint8_t>(c);
    // Look-alikes that editors and keyboards produce for the same glyphs.
    (*m)[0x03B2] = 225;  // Greek beta for sharp s
    (*m)[0x03BC] = 230;  // Greek mu for micro sign
    (*m)[0x2211] = 228;  // n-ary summation for Sigma
    (*m)[0x2126] = 234;  // ohm sign for Omega
    (*m)[0x2205] = 237;  // empty set for phi
    (*m)[0x2208] = 238;  // element of for epsilon
    (*m)[0x00F8] = 237;  // o with stroke for phi
    return m;
  }();
  return *map;
}

}  // namespace

char32_t ToUnicode(std::uint8_t code) {
  if (code < 32) return kLow[code];
  if (code < 127) return code;
  if (code == 127) return 0x2302;
  return kHigh[code - 128];
}

std::optional<std::uint8_t> FromUnicode(char32_t cp) {
  const auto& m = Reverse();
  auto it = m.find(cp);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

// The size of `cp` picks the number of bytes: U+2588 becomes E2 96 88. Surrogates and values
// beyond U+10FFFF are not checked for, so the caller must pass a real code point.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string ToUtf8(std::uint8_t code) {
  std::string s;
  AppendUtf8(s, ToUnicode(code));
  return s;
}

std::string TextToUtf8(std::string_view text) {
  std::string out;
  // A lower bound: ASCII takes one byte each, other characters two or three.
  out.reserve(text.size());
  for (unsigned char c : text) AppendUtf8(out, ToUnicode(c));
  return out;
}

// The status starts as kBroken, so a return that does not set it reports broken bytes. With
// kIncomplete `length` stays 0, so a caller must look at the status before advancing by it.
Utf8Char DecodeUtf8(std::string_view bytes) {
  Utf8Char out;
  if (bytes.empty()) {
    out.status = Utf8Char::kIncomplete;
    return out;
  }
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  std::size_t size;
  char32_t cp;
  if (lead < 0x80) {
    size = 1;
    cp = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    cp = lead & 0x07;
  } else {
    out.length = 1;  // a continuation byte, or a lead no character can have
    return out;
  }
  for (std::size_t i = 1; i < size; ++i) {
    if (i >= bytes.size()) {
      out.status = Utf8Char::kIncomplete;
      return out;
    }
    const unsigned char next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) {
      // The offending byte is not counted, since it may begin a character itself: E2 41 gives
      // length 1, and 41 is then read afresh.
      out.length = i;
      return out;
    }
    // Each continuation byte adds six bits: for E2 96 88, `cp` goes from 2 to 0x96 to 0x2588.
    cp = (cp << 6) | (next & 0x3F);
  }
  // Indexed by `size`: the smallest code point that needs that many bytes. E0 80 80 decodes to 0,
  // below 0x800, so it is complete but not well formed.
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  out.status = Utf8Char::kComplete;
  out.cp = cp;
  out.length = size;
  out.wellFormed = cp >= kLeast[size] && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
  return out;
}

std::optional<std::string> Utf8ToText(std::string_view in, char replacement) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    // Text from a file is all valid UTF-8 or none of it is taken as such.
    const Utf8Char ch = DecodeUtf8(in.substr(i));
    // A character cut off at the end of the input also refuses the whole text.
    if (ch.status != Utf8Char::kComplete || !ch.wellFormed) return std::nullopt;
    i += ch.length;
    const char32_t cp = ch.cp;
    if (auto code = FromUnicode(cp)) {
      out += static_cast<char>(*code);
    } else if (replacement != 0) {
      // Added once for each code point, however many bytes it took.
      out += replacement;
    }
  }
  return out;
}

}  // namespace olma::cp437
