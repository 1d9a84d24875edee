#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace olma {
namespace {

using std::chrono::milliseconds;
using Clock = KeyDecoder::Clock;

const Clock::time_point kStart{milliseconds(1000000)};

std::vector<Key> Drain(KeyDecoder& d, Clock::time_point now) {
  std::vector<Key> keys;
  while (auto k = d.Next(now)) keys.push_back(*k);
  return keys;
}

// Feeds the bytes in one read and takes every key once the ESC time limit has passed.
std::vector<Key> Decode(const std::string& bytes) {
  KeyDecoder d;
  d.Feed(bytes, kStart);
  return Drain(d, kStart + milliseconds(100));
}

std::string Show(const std::vector<Key>& keys) {
  std::string s;
  for (Key k : keys) {
    s +=
        k.extended() ? "[scan " + std::to_string(k.scan) + "]" : "[" + std::to_string(k.code) + "]";
  }
  return s;
}

Key X(int scan) {
  return Key::Extended(scan);
}
Key C(int code) {
  return Key::Char(code);
}

TEST(KeyDecoder, SequencesOfEveryTerminalBecomePcKeys) {
  struct Case {
    const char* bytes;
    Key key;
  };
  const Case cases[] = {
      // Arrows: normal and application mode, with modifiers, rxvt's shifted and Ctrl forms.
      {"\x1b[A", X(72)},
      {"\x1b[B", X(80)},
      {"\x1b[C", X(77)},
      {"\x1b[D", X(75)},
      {"\x1bOA", X(72)},
      {"\x1bOB", X(80)},
      {"\x1bOC", X(77)},
      {"\x1bOD", X(75)},
      {"\x1b[1;5A", X(141)},
      {"\x1b[1;5D", X(115)},
      {"\x1b[1;3B", X(160)},
      {"\x1b[1;2C", X(77)},
      {"\x1b[a", X(72)},
      {"\x1bOd", X(115)},
      // Home and End in every form: xterm, SS3, VT220 and rxvt, Linux console.
      {"\x1b[H", X(71)},
      {"\x1b[F", X(79)},
      {"\x1bOH", X(71)},
      {"\x1bOF", X(79)},
      {"\x1b[1~", X(71)},
      {"\x1b[4~", X(79)},
      {"\x1b[7~", X(71)},
      {"\x1b[8~", X(79)},
      {"\x1b[1;5H", X(119)},
      {"\x1b[1;5F", X(117)},
      // The editing block.
      {"\x1b[2~", X(82)},
      {"\x1b[3~", X(83)},
      {"\x1b[5~", X(73)},
      {"\x1b[6~", X(81)},
      {"\x1b[5;5~", X(132)},
      {"\x1b[6;5~", X(118)},
      {"\x1b[5^", X(132)},
      {"\x1b[6^", X(118)},
      {"\x1b[3;5~", X(147)},
      {"\x1b[2$", X(82)},
      // F1 in xterm, VT220, the Linux console; other function keys.
      {"\x1bOP", X(59)},
      {"\x1b[11~", X(59)},
      {"\x1b[[A", X(59)},
      {"\x1b[1;5P", X(94)},
      {"\x1b[[E", X(63)},
      {"\x1bOS", X(62)},
      {"\x1b[15~", X(63)},
      {"\x1b[21~", X(68)},
      {"\x1b[24~", X(134)},
      // Shift-Tab, and the control characters as PC codes.
      {"\x1b[Z", X(15)},
      {"\r", C(13)},
      {"\n", C(13)},
      {"\x7f", C(8)},
      {"\x08", C(8)},
      {"\t", C(9)},
      {"\x19", C(25)},
      {"\x01", C(1)},
      {"\x1bOM", C(13)},
      // Alt with letters (either case) and digits.
      {"\x1bx", X(45)},
      {"\x1bX", X(45)},
      {"\x1bs", X(31)},
      {"\x1bi", X(23)},
      {"\x1bw", X(17)},
      {"\x1bo", X(24)},
      {"\x1bh", X(35)},
      {"\x1b"
       "a",
       X(30)},
      {"\x1bz", X(44)},
      {"\x1bq", X(16)},
      {"\x1bO", X(24)},
      {"\x1b"
       "1",
       X(120)},
      {"\x1b"
       "0",
       X(129)},
      // Ordinary characters.
      {"a", C('a')},
      {"Z", C('Z')},
      {" ", C(' ')},
      {"~", C('~')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(Decode(c.bytes)), Show({c.key})) << Show({}) << "bytes: " << c.bytes + 1;
  }
}

TEST(KeyDecoder, TypedUtf8BecomesCodePage437AndOtherCharactersAreNamedAsSuch) {
  const Key missing = Key::Extended(scan::kNotInCodePage);
  EXPECT_EQ(Show(Decode("\xc3\xa9")), Show({C(130)}));      // é
  EXPECT_EQ(Show(Decode("\xe2\x96\x91")), Show({C(176)}));  // ░
  EXPECT_EQ(Show(Decode("a\xe2\x82\xac"
                        "b")),
            Show({C('a'), missing, C('b')}));                             // € is not in it
  EXPECT_EQ(Show(Decode("\xf0\x9f\x98\x80z")), Show({missing, C('z')}));  // nor an emoji
  EXPECT_EQ(Show(Decode("\xd0\xb4")), Show({missing}));                   // nor Cyrillic
  EXPECT_EQ(Show(Decode("\x80\xff"
                        "q")),
            Show({C('q')}));  // stray bytes
}

TEST(KeyDecoder, BytesSplitAcrossReadsMakeTheSameKeys) {
  const std::string stream = "\x1b[5;5~x\x1bOP\xc3\xa9\x1b[[A\x1b[1;5A\x1bx\x1b[3~\r";
  const std::vector<Key> whole = Decode(stream);
  ASSERT_EQ(whole.size(), 9u);
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    KeyDecoder d;
    d.Feed(stream.substr(0, cut), kStart);
    std::vector<Key> keys = Drain(d, kStart + milliseconds(1));
    d.Feed(stream.substr(cut), kStart + milliseconds(5));
    for (Key k : Drain(d, kStart + milliseconds(200))) keys.push_back(k);
    EXPECT_EQ(Show(keys), Show(whole)) << "cut at " << cut;
  }
  // One byte per read, each within the time limit.
  KeyDecoder d;
  std::vector<Key> keys;
  auto t = kStart;
  for (char ch : stream) {
    d.Feed(std::string(1, ch), t);
    t += milliseconds(2);
    for (Key k : Drain(d, t)) keys.push_back(k);
  }
  for (Key k : Drain(d, t + milliseconds(100))) keys.push_back(k);
  EXPECT_EQ(Show(keys), Show(whole));
}

TEST(KeyDecoder, LoneEscBecomesEscOnlyAfterTheTimeLimit) {
  KeyDecoder d;
  d.Feed("\x1b", kStart);
  EXPECT_FALSE(d.Next(kStart + milliseconds(5)));
  ASSERT_TRUE(d.TimeLeft(kStart + milliseconds(5)));
  EXPECT_EQ(d.TimeLeft(kStart + milliseconds(5))->count(), 25);
  EXPECT_EQ(Show(Drain(d, kStart + KeyDecoder::kEscTimeout)), Show({C(27)}));
  EXPECT_FALSE(d.TimeLeft(kStart + milliseconds(40)));

  // Esc, then a letter typed later: two keys, not Alt+letter.
  d.Feed("\x1b", kStart);
  d.Feed("x", kStart + milliseconds(80));
  EXPECT_EQ(Show(Drain(d, kStart + milliseconds(80))), Show({C(27), C('x')}));

  // The letter within the time limit: Alt+X.
  d.Feed("\x1b", kStart);
  d.Feed("x", kStart + milliseconds(10));
  EXPECT_EQ(Show(Drain(d, kStart + milliseconds(10))), Show({X(45)}));

  // Esc pressed twice, and Esc followed at once by Enter.
  EXPECT_EQ(Show(Decode("\x1b\x1b")), Show({C(27), C(27)}));
  EXPECT_EQ(Show(Decode("\x1b\r")), Show({C(27), C(13)}));
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWithoutLosingTheNextKey) {
  const char* unknown[] = {
      "\x1b[99~",       // unknown tilde key
      "\x1b[1;5Y",      // unknown final
      "\x1b[?1;2c",     // a terminal's answer
      "\x1b[<0;10;5M",  // a mouse report
      "\x1b[200~",      // bracketed paste mark
      "\x1b[[Z",        // unknown Linux console key
      "\x1b[12;34;56;78;90;12;34;56;78;90;12;34;56;78;90;12;34;56;78;90;12;34;56q",
  };
  for (const char* seq : unknown) {
    EXPECT_EQ(Show(Decode(std::string(seq) + "k\x1b[A")), Show({C('k'), X(72)})) << seq + 1;
  }
  // A sequence broken off by a new ESC: the broken part goes, the new key stays.
  EXPECT_EQ(Show(Decode("\x1b[1;\x1b[B")), Show({X(80)}));
  // A sequence that never ends is dropped when its time runs out.
  EXPECT_EQ(Show(Decode("\x1b[1;5")), Show({}));
}

}  // namespace
}  // namespace olma
