#pragma once
// Code page 437: the character set of the PC text screen, to Unicode and back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace olma::cp437 {

// Unicode code point of a code page 437 character (codes 1 to 31 and 127 are the PC glyphs).
char32_t ToUnicode(std::uint8_t code);

// Code page 437 code of a Unicode code point, if the code page has it.
std::optional<std::uint8_t> FromUnicode(char32_t cp);

// UTF-8 bytes of one code page 437 character.
std::string ToUtf8(std::uint8_t code);

// A code page 437 text as UTF-8.
std::string TextToUtf8(std::string_view text);

// One character at the front of UTF-8 bytes. The decoder only reads the structure; what is
// acceptable (an unfinished character at the end of a read, an overlong form) each caller says.
struct Utf8Char {
  enum Status {
    kComplete,    // the first `length` bytes are the code point `cp`
    kIncomplete,  // the bytes end inside a character that has been right so far
    kBroken,      // no character: the first `length` bytes (a stray byte, or a lead byte and
                  // the continuation bytes before the byte that broke it off) are not one
  };
  Status status = kBroken;
  char32_t cp = 0;
  std::size_t length = 0;
  // Of a complete character: not overlong, not a surrogate, not beyond U+10FFFF.
  bool wellFormed = false;
};
// Bytes below 0x80 are themselves; C2 to DF, E0 to EF and F0 to F4 lead two, three and four.
Utf8Char DecodeUtf8(std::string_view bytes);

// Decodes UTF-8 into code page 437; characters the code page lacks become `replacement`,
// or are dropped when it is 0. Returns nullopt when the bytes are not valid UTF-8.
std::optional<std::string> Utf8ToText(std::string_view utf8, char replacement);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace olma::cp437
