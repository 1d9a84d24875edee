// The one UTF-8 decoder, and how its three readers (typed keys, text from files, font tables)
// each take what it finds.

#include <gtest/gtest.h>

#include <string>

#include "screen/cp437.h"
#include "terminal/key_decoder.h"

namespace olma {
namespace {

using Utf8 = cp437::Utf8Char;

const char* Name(Utf8::Status s) {
  switch (s) {
    case Utf8::kComplete:
      return "complete";
    case Utf8::kIncomplete:
      return "incomplete";
    case Utf8::kBroken:
      return "broken";
  }
  return "?";
}

TEST(Utf8Decoder, ReadsOneCharacterAndSaysWhatIsWrongWithTheRest) {
  struct Case {
    std::string bytes;
    Utf8::Status status;
    char32_t cp;         // of a complete character
    std::size_t length;  // bytes taken (complete) or to drop (broken)
    bool wellFormed;
  };
  const Case cases[] = {
      {"A", Utf8::kComplete, U'A', 1, true},
      {std::string("\0", 1), Utf8::kComplete, 0, 1, true},
      {"\xc3\xa9x", Utf8::kComplete, 0xE9, 2, true},
      {"\xe2\x96\x91", Utf8::kComplete, 0x2591, 3, true},
      {"\xf0\x9f\x98\x80", Utf8::kComplete, 0x1F600, 4, true},
      {"\xf4\x8f\xbf\xbf", Utf8::kComplete, 0x10FFFF, 4, true},
      // Complete in form but not allowed: overlong, a surrogate, beyond the last code point.
      {"\xe0\x80\xaf", Utf8::kComplete, 0x2F, 3, false},
      {"\xf0\x80\x80\xaf", Utf8::kComplete, 0x2F, 4, false},
      {"\xed\xa0\x80", Utf8::kComplete, 0xD800, 3, false},
      {"\xf4\x90\x80\x80", Utf8::kComplete, 0x110000, 4, false},
      // The end of the bytes inside a character that is right so far.
      {"", Utf8::kIncomplete, 0, 0, false},
      {"\xc3", Utf8::kIncomplete, 0, 0, false},
      {"\xe2\x96", Utf8::kIncomplete, 0, 0, false},
      {"\xf0\x9f\x98", Utf8::kIncomplete, 0, 0, false},
      // Stray bytes and leads no character has go one at a time.
      {"\x80", Utf8::kBroken, 0, 1, false},
      {"\xbf\xbf", Utf8::kBroken, 0, 1, false},
      {"\xc0\xaf", Utf8::kBroken, 0, 1, false},
      {"\xc1\xbf", Utf8::kBroken, 0, 1, false},
      {"\xf5\x80\x80\x80", Utf8::kBroken, 0, 1, false},
      {"\xff", Utf8::kBroken, 0, 1, false},
      // A character broken off: the part before the byte that broke it goes, that byte stays.
      {"\xc3z", Utf8::kBroken, 0, 1, false},
      {"\xe2\x96z", Utf8::kBroken, 0, 2, false},
      {"\xf0\x9f\x98\x1b", Utf8::kBroken, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Utf8 got = cp437::DecodeUtf8(c.bytes);
    EXPECT_STREQ(Name(got.status), Name(c.status));
    EXPECT_EQ(got.length, c.length);
    if (c.status == Utf8::kComplete) {
      EXPECT_EQ(static_cast<std::uint32_t>(got.cp), static_cast<std::uint32_t>(c.cp));
      EXPECT_EQ(got.wellFormed, c.wellFormed);
    }
  }
}

TEST(Utf8Decoder, EveryCodePageCharacterComesBackFromItsUtf8) {
  for (int code = 0; code < 256; ++code) {
    const std::string utf8 = cp437::ToUtf8(static_cast<std::uint8_t>(code));
    const Utf8 got = cp437::DecodeUtf8(utf8);
    ASSERT_EQ(got.status, Utf8::kComplete) << code;
    EXPECT_TRUE(got.wellFormed) << code;
    EXPECT_EQ(got.length, utf8.size()) << code;
    EXPECT_EQ(cp437::FromUnicode(got.cp), std::optional<std::uint8_t>(code)) << code;
    // Every shorter part is a character still on its way.
    for (std::size_t cut = 1; cut < utf8.size(); ++cut)
      EXPECT_EQ(cp437::DecodeUtf8(utf8.substr(0, cut)).status, Utf8::kIncomplete) << code;
  }
}

// Text from a file must be valid UTF-8 as a whole; a key typed in a form a file may not use is
// still the one key the user typed.
TEST(Utf8Decoder, FilesAreStrictWhereTypedKeysAreNot) {
  const struct {
    std::string bytes;
    bool textValid;
    int keys;  // keys a terminal sending these bytes gives
  } cases[] = {
      {"\xc3\xa9", true, 1},      {"\xe0\x80\xaf", false, 1},  // overlong '/'
      {"\xed\xa0\x80", false, 1},                              // surrogate
      {"\xc3", false, 0},   // cut short: a file ends there, a read may not
      {"\xc3z", false, 1},  // broken off: only the z is a key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(cp437::Utf8ToText(c.bytes, '?').has_value(), c.textValid);
    KeyDecoder decoder;
    const KeyDecoder::Clock::time_point start{std::chrono::seconds(100)};
    decoder.Feed(c.bytes, start);
    int keys = 0;
    while (decoder.Next(start + std::chrono::seconds(2))) ++keys;
    EXPECT_EQ(keys, c.keys);
  }
  // An unfinished character waits for the rest of it in the next read.
  KeyDecoder decoder;
  const KeyDecoder::Clock::time_point start{std::chrono::seconds(100)};
  decoder.Feed("\xe2\x96", start);
  EXPECT_FALSE(decoder.Next(start));
  decoder.Feed("\x91", start + std::chrono::milliseconds(1));
  EXPECT_EQ(decoder.Next(start + std::chrono::milliseconds(1)), Key::Char(176));
}

}  // namespace
}  // namespace olma
