#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/key_mapping.h"
#include "terminal/key_decoder.h"

namespace olma::window {
namespace {

using Clock = KeyDecoder::Clock;

// What the terminal's decoder makes of the bytes an xterm sends for a key.
std::vector<Key> FromTerminal(const std::string& bytes) {
  KeyDecoder decoder;
  const Clock::time_point start{std::chrono::seconds(1000)};
  decoder.Feed(bytes, start);
  std::vector<Key> keys;
  while (auto k = decoder.Next(start + std::chrono::milliseconds(200))) keys.push_back(*k);
  return keys;
}

std::string Show(std::optional<Key> k) {
  if (!k) return "nothing";
  return k->extended() ? "scan " + std::to_string(k->scan) : "char " + std::to_string(k->code);
}

struct SameAsTerminal {
  const char* name;
  SDL_Keycode sym;
  std::uint16_t mods;
  const char* xtermBytes;
};

// Every key the program acts on arrives as the same PC key as through xterm and the decoder.
TEST(WindowKeys, PressesBecomeThePcKeysTheTerminalDecoderDelivers) {
  const SameAsTerminal cases[] = {
      {"Up", SDLK_UP, KMOD_NONE, "\x1b[A"},
      {"Down", SDLK_DOWN, KMOD_NONE, "\x1b[B"},
      {"Left", SDLK_LEFT, KMOD_NONE, "\x1b[D"},
      {"Right", SDLK_RIGHT, KMOD_NONE, "\x1b[C"},
      {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, "\x1b[1;5D"},
      {"Home", SDLK_HOME, KMOD_NONE, "\x1b[H"},
      {"End", SDLK_END, KMOD_NONE, "\x1b[F"},
      {"PgUp", SDLK_PAGEUP, KMOD_NONE, "\x1b[5~"},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, "\x1b[6~"},
      {"Ctrl+PgUp", SDLK_PAGEUP, KMOD_LCTRL, "\x1b[5;5~"},
      {"Ctrl+PgDn", SDLK_PAGEDOWN, KMOD_RCTRL, "\x1b[6;5~"},
      {"Ins", SDLK_INSERT, KMOD_NONE, "\x1b[2~"},
      {"Del", SDLK_DELETE, KMOD_NONE, "\x1b[3~"},
      {"F1", SDLK_F1, KMOD_NONE, "\x1bOP"},
      {"Shift+F1", SDLK_F1, KMOD_LSHIFT, "\x1b[1;2P"},
      {"F10", SDLK_F10, KMOD_NONE, "\x1b[21~"},
      {"F12", SDLK_F12, KMOD_NONE, "\x1b[24~"},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, "\x7f"},
      {"Tab", SDLK_TAB, KMOD_NONE, "\t"},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, "\x1b[Z"},
      {"Enter", SDLK_RETURN, KMOD_NONE, "\r"},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, "\r"},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, "\x1b"},
      {"Ctrl+Y", SDLK_y, KMOD_LCTRL, "\x19"},
      {"Ctrl+C", SDLK_c, KMOD_RCTRL, "\x03"},
      {"Alt+X", SDLK_x, KMOD_LALT, "\x1bx"},
      {"Alt+S", SDLK_s, KMOD_LALT, "\x1bs"},
      {"Alt+O", SDLK_o, KMOD_RALT, "\x1bo"},
      {"Alt+H with Shift", SDLK_h, KMOD_LALT | KMOD_LSHIFT, "\x1bh"},
      {"Alt+1", SDLK_1, KMOD_LALT,
       "\x1b"
       "1"},
      {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, "\x1b[A"},
      {"keypad 3 without Num Lock", SDLK_KP_3, KMOD_NONE, "\x1b[6~"},
  };
  for (const SameAsTerminal& c : cases) {
    const std::vector<Key> expected = FromTerminal(c.xtermBytes);
    ASSERT_EQ(expected.size(), 1u) << c.name;
    EXPECT_EQ(Show(MapKeyDown(c.sym, c.mods)), Show(expected[0])) << c.name;
  }
}

TEST(WindowKeys, TypedKeysAndUnknownOnesAreNoKeyPress) {
  struct NoKey {
    const char* name;
    SDL_Keycode sym;
    std::uint16_t mods;
  };
  // These come as text (or are nothing the PC keyboard had): a key here would be typed twice.
  const NoKey cases[] = {
      {"a", SDLK_a, KMOD_NONE},
      {"Shift+A", SDLK_a, KMOD_LSHIFT},
      {"digit", SDLK_5, KMOD_NONE},
      {"keypad 8 with Num Lock", SDLK_KP_8, KMOD_NUM},
      {"AltGr+Q", SDLK_q, KMOD_MODE},
      {"Ctrl+Alt+Q, as AltGr on some layouts", SDLK_q, KMOD_LCTRL | KMOD_LALT},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT},
      {"F11, the full-screen key", SDLK_F11, KMOD_NONE},
  };
  for (const NoKey& c : cases) EXPECT_EQ(Show(MapKeyDown(c.sym, c.mods)), "nothing") << c.name;
  EXPECT_TRUE(IsFullScreenToggle(SDLK_F11, KMOD_NONE));
  EXPECT_FALSE(IsFullScreenToggle(SDLK_F11, KMOD_LCTRL));
  EXPECT_FALSE(IsFullScreenToggle(SDLK_F10, KMOD_NONE));
}

TEST(WindowKeys, TextGoesThroughCodePage437AndWhatItLacksIsMarked) {
  EXPECT_EQ(MapText("a1 ?"),
            (std::vector<Key>{Key::Char('a'), Key::Char('1'), Key::Char(' '), Key::Char('?')}));
  // The same characters the decoder takes from UTF-8: umlauts, the pound sign, a box line.
  EXPECT_EQ(MapText("\xc3\xa4\xc2\xa3\xe2\x94\x80"),
            (std::vector<Key>{Key::Char(0x84), Key::Char(0x9C), Key::Char(196)}));
  EXPECT_EQ(MapText("\xe2\x82\xac"), (std::vector<Key>{Key::Extended(scan::kNotInCodePage)}));
  EXPECT_EQ(MapText("\xe2\x82\xac"), FromTerminal("\xe2\x82\xac"));
  // Broken UTF-8 is skipped, not turned into characters.
  EXPECT_EQ(MapText("\xc3"
                    "b"),
            (std::vector<Key>{Key::Char('b')}));
}

TEST(WindowKeys, APressThatBecameAKeySwallowsItsText) {
  KeyTranslator t;
  // Alt+A: the window system sends the press and then the text "a".
  EXPECT_EQ(t.KeyDown(SDLK_a, KMOD_LALT), Key::Extended(scan::kAltA));
  EXPECT_TRUE(t.Text("a").empty());
  // A plain letter is typed through its text; the next text is not swallowed.
  EXPECT_EQ(t.KeyDown(SDLK_b, KMOD_NONE), std::nullopt);
  EXPECT_EQ(t.Text("b"), (std::vector<Key>{Key::Char('b')}));
  EXPECT_EQ(t.Text("c"), (std::vector<Key>{Key::Char('c')}));
  // Only the text of the press itself is swallowed.
  EXPECT_EQ(t.KeyDown(SDLK_x, KMOD_LALT), Key::Extended(scan::kAltX));
  EXPECT_TRUE(t.Text("x").empty());
  EXPECT_EQ(t.Text("y"), (std::vector<Key>{Key::Char('y')}));
}

}  // namespace
}  // namespace olma::window
