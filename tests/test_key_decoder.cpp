#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/key_decoder.h"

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

const char* ActionName(MouseAction a) {
  switch (a) {
    case MouseAction::kNone:
      return "none";
    case MouseAction::kPress:
      return "press";
    case MouseAction::kRelease:
      return "release";
    case MouseAction::kMotion:
      return "motion";
    case MouseAction::kWheelUp:
      return "wheel up";
    case MouseAction::kWheelDown:
      return "wheel down";
  }
  return "?";
}

std::string Show(const std::vector<Key>& keys) {
  std::string s;
  for (Key k : keys) {
    if (k.isMouse()) {
      const Mouse& m = k.mouse;
      s += "[" + std::string(ActionName(m.action)) + " " + std::to_string(m.button) + " at " +
           std::to_string(m.column) + "," + std::to_string(m.row) +
           (m.modifiers ? " mods " + std::to_string(m.modifiers) : "") +
           (k.code || k.scan ? " with a key code" : "") + "]";
      continue;
    }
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

// The stream split in two at every byte, and fed one byte per read, decodes to `expected`.
void ExpectTheSameAtEverySplit(const std::string& stream, const std::vector<Key>& expected) {
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    KeyDecoder d;
    d.Feed(stream.substr(0, cut), kStart);
    std::vector<Key> keys = Drain(d, kStart + milliseconds(1));
    d.Feed(stream.substr(cut), kStart + milliseconds(5));
    for (Key k : Drain(d, kStart + milliseconds(200))) keys.push_back(k);
    EXPECT_EQ(Show(keys), Show(expected)) << "cut at " << cut;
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
  EXPECT_EQ(Show(keys), Show(expected));
}

TEST(KeyDecoder, BytesSplitAcrossReadsMakeTheSameKeys) {
  const std::string stream = "\x1b[5;5~x\x1bOP\xc3\xa9\x1b[[A\x1b[1;5A\x1bx\x1b[3~\r";
  const std::vector<Key> whole = Decode(stream);
  ASSERT_EQ(whole.size(), 9u);
  ExpectTheSameAtEverySplit(stream, whole);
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
      "\x1b[99~",        // unknown tilde key
      "\x1b[1;5Y",       // unknown final
      "\x1b[?1;2c",      // a terminal's answer
      "\x1b[<66;10;5M",  // the wheel sideways, which the PC lacks
      "\x1b[200~",       // bracketed paste mark
      "\x1b[[Z",         // unknown Linux console key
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

Key M(MouseAction action, int button, int column, int row, int modifiers = 0) {
  return Key::MouseEvent(action, button, column, row, modifiers);
}

// The older encoding: CSI M and three bytes of 32 + the button byte, the column and the row.
std::string X10(int buttons, int column, int row) {
  return std::string("\x1b[M") + static_cast<char>(32 + buttons) + static_cast<char>(32 + column) +
         static_cast<char>(32 + row);
}

TEST(KeyDecoderMouse, ReportsOfBothEncodingsBecomeEventsInTheScreensCells) {
  using A = MouseAction;
  struct Case {
    std::string bytes;
    int originRow, originColumn;  // where the screen stands in the terminal
    std::vector<Key> events;
  };
  const Case cases[] = {
      // SGR: the three buttons pressed and released; the release says which button.
      {"\x1b[<0;1;1M", 0, 0, {M(A::kPress, 1, 1, 1)}},
      {"\x1b[<1;40;12M", 0, 0, {M(A::kPress, 2, 40, 12)}},
      {"\x1b[<2;80;25M", 0, 0, {M(A::kPress, 3, 80, 25)}},
      {"\x1b[<0;7;3m", 0, 0, {M(A::kRelease, 1, 7, 3)}},
      {"\x1b[<2;7;3m", 0, 0, {M(A::kRelease, 3, 7, 3)}},
      // Motion with the left button held and with none; the wheel; modifiers.
      {"\x1b[<32;5;6M", 0, 0, {M(A::kMotion, 1, 5, 6)}},
      {"\x1b[<35;5;6M", 0, 0, {M(A::kMotion, 0, 5, 6)}},
      {"\x1b[<64;9;9M", 0, 0, {M(A::kWheelUp, 0, 9, 9)}},
      {"\x1b[<65;9;9M", 0, 0, {M(A::kWheelDown, 0, 9, 9)}},
      {"\x1b[<4;2;2M", 0, 0, {M(A::kPress, 1, 2, 2, mouse::kShift)}},
      {"\x1b[<24;2;2M", 0, 0, {M(A::kPress, 1, 2, 2, mouse::kAlt | mouse::kCtrl)}},
      {"\x1b[<80;2;2M", 0, 0, {M(A::kWheelUp, 0, 2, 2, mouse::kCtrl)}},
      // A screen centred in a large terminal: the offset comes off; large coordinates.
      {"\x1b[<0;11;3M", 2, 10, {M(A::kPress, 1, 1, 1)}},
      {"\x1b[<0;300;120M", 95, 220, {M(A::kPress, 1, 80, 25)}},
      {"\x1b[<0;1000;1000M", 990, 990, {M(A::kPress, 1, 10, 10)}},
      // Outside the screen: nothing, on every side.
      {"\x1b[<0;10;3M", 2, 10, {}},
      {"\x1b[<0;91;3M", 2, 10, {}},
      {"\x1b[<0;11;2M", 2, 10, {}},
      {"\x1b[<0;11;28M", 2, 10, {}},
      {"\x1b[<0;81;1M", 0, 0, {}},
      // What the PC has no use for: sideways wheel, a wheel release, extra buttons, no button.
      {"\x1b[<66;5;5M", 0, 0, {}},
      {"\x1b[<64;5;5m", 0, 0, {}},
      {"\x1b[<128;5;5M", 0, 0, {}},
      {"\x1b[<3;5;5M", 0, 0, {}},
      // Malformed: too few numbers, a cell 0.
      {"\x1b[<0;5M", 0, 0, {}},
      {"\x1b[<0;0;5M", 0, 0, {}},
      // The older encoding: presses, a release without its button, motion, the wheel, and the
      // largest cell it can carry.
      {X10(0, 1, 1), 0, 0, {M(A::kPress, 1, 1, 1)}},
      {X10(2, 80, 25), 0, 0, {M(A::kPress, 3, 80, 25)}},
      {X10(3, 4, 5), 0, 0, {M(A::kRelease, 0, 4, 5)}},
      {X10(32, 4, 5), 0, 0, {M(A::kMotion, 1, 4, 5)}},
      {X10(35, 4, 5), 0, 0, {M(A::kMotion, 0, 4, 5)}},
      {X10(64, 4, 5), 0, 0, {M(A::kWheelUp, 0, 4, 5)}},
      {X10(65 + 16, 4, 5), 0, 0, {M(A::kWheelDown, 0, 4, 5, mouse::kCtrl)}},
      {X10(0, 223, 100), 75, 143, {M(A::kPress, 1, 80, 25)}},
      {X10(0, 30, 12), 0, 10, {M(A::kPress, 1, 20, 12)}},
      // A cell the terminal could not encode.
      {X10(0, 0, 5), 0, 0, {}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.SetScreenOrigin(c.originRow, c.originColumn);
    d.Feed(c.bytes, kStart);
    EXPECT_EQ(Show(Drain(d, kStart + milliseconds(100))), Show(c.events))
        << testing::PrintToString(c.bytes) << " at origin " << c.originRow << "," << c.originColumn;
    EXPECT_FALSE(d.TakeReply()) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoderMouse, EventsAreNoKeyToCodeThatDoesNotKnowTheMouse) {
  const Key click = M(MouseAction::kPress, 1, 10, 5);
  EXPECT_TRUE(click.isMouse());
  EXPECT_EQ(click.code, 0);
  EXPECT_EQ(click.scan, 0);
  EXPECT_FALSE(Key::Char('a').isMouse());
  EXPECT_FALSE(Key::Extended(scan::kF1).isMouse());
  EXPECT_NE(click, Key::Extended(0));
  EXPECT_NE(click, M(MouseAction::kRelease, 1, 10, 5));
}

TEST(KeyDecoderMouse, ReportsMixedWithKeysSplitAtEveryByte) {
  using A = MouseAction;
  const std::string stream = "a\x1b[<0;12;7M\x1b[A" + X10(3, 12, 7) + "\xc3\xa9\x1b[<65;3;4M" +
                             X10(0, 200, 200) + "\x1bx\x1b[<35;80;25m\r" + X10(32, 79, 24);
  const std::vector<Key> expected = {
      C('a'), M(A::kPress, 1, 12, 7),    X(72), M(A::kRelease, 0, 12, 7),
      C(130), M(A::kWheelDown, 0, 3, 4), X(45), M(A::kMotion, 0, 80, 25),
      C(13),  M(A::kMotion, 1, 79, 24)};
  EXPECT_EQ(Show(Decode(stream)), Show(expected));
  ExpectTheSameAtEverySplit(stream, expected);
  // A report cut short for good is dropped whole once its time is up; the next key stays.
  KeyDecoder cut;
  cut.Feed("\x1b[<0;12", kStart);
  EXPECT_EQ(Show(Drain(cut, kStart + KeyDecoder::kReplyTimeout)), Show({}));
  cut.Feed("q", kStart + KeyDecoder::kReplyTimeout + milliseconds(1));
  EXPECT_EQ(Show(Drain(cut, kStart + KeyDecoder::kReplyTimeout + milliseconds(50))),
            Show({C('q')}));
}

// The screen can move between a report's arrival and its reading (a resize): the cell is
// placed by the screen as it stands when the event is taken.
TEST(KeyDecoderMouse, TheOriginInForceWhenTakenPlacesTheEvent) {
  KeyDecoder d;
  d.SetScreenOrigin(0, 0);
  d.Feed("\x1b[<0;50;20M\x1b[<0;5;5M", kStart);
  d.SetScreenOrigin(10, 20);
  EXPECT_EQ(Show(Drain(d, kStart + milliseconds(50))), Show({M(MouseAction::kPress, 1, 30, 10)}));
}

}  // namespace
}  // namespace olma

namespace olma {
namespace {

// The terminal replies the program may meet, each as a terminal sends it.
const char* const kReplies[] = {
    "\x1b[?62;4;22c",                     // device attributes (DA1) with sixel
    "\x1b[>41;379;0c",                    // secondary device attributes
    "\x1b_Gi=31;OK\x1b\\",                // kitty graphics answer
    "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\",  // and a refusal
    "\x1b[?2;0;1000;1000S",               // XTSMGRAPHICS: sixel size
    "\x1b[?1;0;16S",                      // XTSMGRAPHICS: colour registers
    "\x1b[?2026;2$y",                     // DECRPM, private mode
    "\x1b[4;1$y",                         // DECRPM, ANSI mode
    "\x1b[12;40R",                        // cursor position report
    "\x1b[1;1R",                          // at the top-left corner
    "\x1b[1;40R",                         // a column no modifier can be
    "\x1b[?12;40;1R",                     // extended cursor report
    "\x1b[8;25;80t",                      // window size report
    "\x1bP1$r0;1m\x1b\\",                 // DCS: DECRQSS answer
    "\x1bP>|XTerm(379)\x1b\\",            // DCS: XTVERSION
    "\x1b]11;rgb:0000/0000/0000\a",       // OSC ended by BEL
    "\x1b]10;rgb:ffff/ffff/ffff\x1b\\",   // OSC ended by ST
    "\x1b]l title\x1b\\",                 // OSC window title report
    "\x1b^private message\x1b\\",         // PM
    "\x1b_some other APC\x1b\\",          // APC that is not kitty's
};

std::vector<std::string> Replies(KeyDecoder& d) {
  std::vector<std::string> out;
  while (auto r = d.TakeReply()) out.push_back(*r);
  return out;
}

TEST(KeyDecoderReplies, EveryReplyIsHandedOutWholeAndNeverBecomesAKey) {
  for (const char* reply : kReplies) {
    const std::string r = reply;
    // Alone, in one read.
    {
      KeyDecoder d;
      d.Feed(r, kStart);
      EXPECT_EQ(Show(Drain(d, kStart + milliseconds(2000))), "") << r.substr(1);
      EXPECT_EQ(Replies(d), std::vector<std::string>{r}) << r.substr(1);
    }
    // Between keys, cut into two reads anywhere, the second within the ESC time limit.
    const std::string stream = "a\x1b[A" + r + "\x1bOPb";
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
      KeyDecoder d;
      d.Feed(stream.substr(0, cut), kStart);
      std::vector<Key> keys = Drain(d, kStart + milliseconds(1));
      d.Feed(stream.substr(cut), kStart + milliseconds(5));
      for (Key k : Drain(d, kStart + milliseconds(2000))) keys.push_back(k);
      EXPECT_EQ(Show(keys), Show({C('a'), X(72), X(59), C('b')})) << r.substr(1) << " cut " << cut;
      EXPECT_EQ(Replies(d), std::vector<std::string>{r}) << r.substr(1) << " cut " << cut;
    }
  }
}

// Over a slow link a reply may come a byte at a time with pauses longer than the ESC time
// limit. Once it has begun (ESC [; the strings' ESC P, ESC ], ESC _ and ESC ^ with the byte
// after them, since alone they are Alt with a key) it is waited for, up to kReplyTimeout
// between bytes.
TEST(KeyDecoderReplies, ReplyArrivingByteByByteWithLongPauses) {
  const milliseconds pause = KeyDecoder::kEscTimeout * 3;
  static_assert(KeyDecoder::kEscTimeout * 3 < KeyDecoder::kReplyTimeout);
  for (const char* reply : kReplies) {
    const std::string r = reply;
    const std::size_t opener = r[1] == '[' ? 2 : 3;
    KeyDecoder d;
    auto t = kStart;
    d.Feed("x", t);
    d.Feed(r.substr(0, opener), t);
    std::vector<Key> keys;
    for (std::size_t i = opener; i < r.size(); ++i) {
      t += pause;
      for (Key k : Drain(d, t)) keys.push_back(k);
      d.Feed(r.substr(i, 1), t);
    }
    t += pause;
    d.Feed("y", t);
    for (Key k : Drain(d, t + milliseconds(2000))) keys.push_back(k);
    EXPECT_EQ(Show(keys), Show({C('x'), C('y')})) << r.substr(1);
    EXPECT_EQ(Replies(d), std::vector<std::string>{r}) << r.substr(1);
  }
}

TEST(KeyDecoderReplies, WaitingIsBoundedAndEscStillWorks) {
  const milliseconds late = KeyDecoder::kReplyTimeout + milliseconds(1);
  // A string whose end never comes is given up: what is typed after is read as keys again.
  for (const char* begun : {"\x1bP1$r0;1", "\x1b]11;rgb:00", "\x1b_Gi=31;O", "\x1b^abc"}) {
    KeyDecoder d;
    d.Feed(begun, kStart);
    d.Feed("q", kStart + late);
    EXPECT_EQ(Show(Drain(d, kStart + late + milliseconds(100))), Show({C('q')})) << begun + 1;
    EXPECT_TRUE(Replies(d).empty()) << begun + 1;
  }
  // So is a CSI sequence that never ends; the decoder says how long it still waits.
  {
    KeyDecoder d;
    d.Feed("\x1b[?62;4", kStart);
    ASSERT_TRUE(d.TimeLeft(kStart + milliseconds(400)));
    EXPECT_EQ(*d.TimeLeft(kStart + milliseconds(400)),
              KeyDecoder::kReplyTimeout - milliseconds(400));
    EXPECT_FALSE(d.Next(kStart + milliseconds(400)));
    EXPECT_EQ(Show(Drain(d, kStart + late)), "");
    d.Feed("z", kStart + late);
    EXPECT_EQ(Show(Drain(d, kStart + late)), Show({C('z')}));
    EXPECT_TRUE(Replies(d).empty());
  }
  // A lone Esc is still the Esc key after the short limit, also right after a reply; Alt+P and
  // Alt+] alone are keys too, and Alt+X is never taken for the start of a string.
  {
    KeyDecoder d;
    d.Feed("\x1b[?1;2c\x1b", kStart);
    EXPECT_EQ(Show(Drain(d, kStart + KeyDecoder::kEscTimeout)), Show({C(27)}));
    d.Feed("\x1bP", kStart + milliseconds(100));
    EXPECT_EQ(Show(Drain(d, kStart + milliseconds(100) + KeyDecoder::kEscTimeout)), Show({X(25)}));
    d.Feed("\x1bX", kStart + milliseconds(200));
    EXPECT_EQ(Show(Drain(d, kStart + milliseconds(200))), Show({X(45)}));
    d.Feed("\x1b]", kStart + milliseconds(300));
    EXPECT_EQ(Show(Drain(d, kStart + milliseconds(300) + KeyDecoder::kEscTimeout)),
              Show({C(27), C(']')}));
    d.Feed("\x1b_", kStart + milliseconds(400));
    d.Feed("a", kStart + milliseconds(500));
    EXPECT_EQ(Show(Drain(d, kStart + milliseconds(500))), Show({C(27), C('_'), C('a')}));
    EXPECT_EQ(Replies(d), std::vector<std::string>{"\x1b[?1;2c"});
  }
  // Esc typed inside a string breaks it off: the string is dropped, the keys after it count.
  {
    KeyDecoder d;
    d.Feed("\x1bP1$r0;1\x1b[B", kStart);
    EXPECT_EQ(Show(Drain(d, kStart + milliseconds(100))), Show({X(80)}));
    EXPECT_TRUE(Replies(d).empty());
  }
  // An overlong string is read to its end but not handed out.
  {
    KeyDecoder d;
    d.Feed("\x1b]52;c;" + std::string(KeyDecoder::kLongestReply * 3, 'A') + "\ak", kStart);
    EXPECT_EQ(Show(Drain(d, kStart + milliseconds(100))), Show({C('k')}));
    EXPECT_TRUE(Replies(d).empty());
  }
}

// 10 MiB of a string that never ends, as a hostile or broken terminal may send: every read's
// bytes are taken in that read (nothing held back, no key made of them), and a key typed after
// the time limit is read again.
TEST(KeyDecoderReplies, AnEndlessStringIsTakenWholeAtEveryRead) {
  const char* openers[] = {"\x1bP1$r", "\x1bPq", "\x1bP0;1q", "\x1bP{", "\x1b]0;", "\x1b_G"};
  for (const char* opener : openers) {
    KeyDecoder d;
    auto t = kStart;
    d.Feed(opener, t);
    const std::string chunk(4096, opener[2] == 'q' ? '~' : 'x');
    std::size_t keys = 0, held = 0;
    for (int k = 0; k < 2560; ++k) {
      t += milliseconds(1);
      d.Feed(chunk, t);
      while (d.Next(t)) ++keys;
      if (d.TimeLeft(t)) ++held;
    }
    EXPECT_EQ(keys, 0u) << opener + 1;
    EXPECT_EQ(held, 0u) << opener + 1 << ": reads whose bytes were not all taken";
    d.Feed("k", t + KeyDecoder::kReplyTimeout + milliseconds(1));
    EXPECT_EQ(Show(Drain(d, t + KeyDecoder::kReplyTimeout + milliseconds(2))), Show({C('k')}))
        << opener + 1;
    EXPECT_TRUE(Replies(d).empty()) << opener + 1;
  }
}

TEST(KeyDecoderReplies, CursorReportAndModifiedF3AreToldApart) {
  // xterm sends Shift, Alt and Ctrl with F3 as CSI 1 ; m R: a key unless a report is expected.
  EXPECT_EQ(Show(Decode("\x1b[1;2R")), Show({X(86)}));
  EXPECT_EQ(Show(Decode("\x1b[1;5R")), Show({X(96)}));
  EXPECT_EQ(Show(Decode("\x1b[1;3R")), Show({X(106)}));
  KeyDecoder d;
  d.ExpectCursorReport();
  d.Feed("\x1b[1;5R\x1b[1;5R", kStart);
  EXPECT_EQ(Show(Drain(d, kStart + milliseconds(100))), Show({X(96)}));
  EXPECT_EQ(Replies(d), std::vector<std::string>{"\x1b[1;5R"});
  // A report at another row takes an expected report's place.
  d.ExpectCursorReport();
  d.Feed("\x1b[7;5R\x1b[1;5R", kStart + milliseconds(200));
  EXPECT_EQ(Show(Drain(d, kStart + milliseconds(300))), Show({X(96)}));
  EXPECT_EQ(Replies(d), std::vector<std::string>{"\x1b[7;5R"});
}

}  // namespace
}  // namespace olma
