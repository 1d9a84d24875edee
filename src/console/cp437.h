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

// Decodes UTF-8 into code page 437; characters the code page lacks become `replacement`,
// or are dropped when it is 0. Returns nullopt when the bytes are not valid UTF-8.
std::optional<std::string> Utf8ToText(std::string_view utf8, char replacement);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace olma::cp437
