/*
 * Translates SDL key presses and text input into the keys a PC program would read. MapKeyDown
 * handles keys with a scan code or control character and returns nothing for those expected to
 * arrive as text, which MapText converts to code page 437. KeyTranslator joins the two: it
 * remembers whether the last press already gave a key, so that the text event after it is not
 * counted again. Calls must therefore follow the order of the SDL events.
 */
#include "desktop/key_mapping.h"

#include "screen/cp437.h"

namespace olma::window {

namespace {

// Scan codes of one key with each modifier, as the PC keyboard reports them.
struct Scans {
  int plain, shift, ctrl, alt;
};

struct ExtendedKey {
  SDL_Keycode sym;
  Scans scans;
};

// Cursor and editing keys, also on the keypad without Num Lock, and the function keys (F11 is
// the window's own).
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_UP, {72, 72, 141, 152}},       {SDLK_KP_8, {72, 72, 141, 152}},
    {SDLK_DOWN, {80, 80, 145, 160}},     {SDLK_KP_2, {80, 80, 145, 160}},
    {SDLK_LEFT, {75, 75, 115, 155}},     {SDLK_KP_4, {75, 75, 115, 155}},
    {SDLK_RIGHT, {77, 77, 116, 157}},    {SDLK_KP_6, {77, 77, 116, 157}},
    {SDLK_HOME, {71, 71, 119, 151}},     {SDLK_KP_7, {71, 71, 119, 151}},
    {SDLK_END, {79, 79, 117, 159}},      {SDLK_KP_1, {79, 79, 117, 159}},
    {SDLK_PAGEUP, {73, 73, 132, 153}},   {SDLK_KP_9, {73, 73, 132, 153}},
    {SDLK_PAGEDOWN, {81, 81, 118, 161}}, {SDLK_KP_3, {81, 81, 118, 161}},
    {SDLK_INSERT, {82, 82, 146, 162}},   {SDLK_KP_0, {82, 82, 146, 162}},
    {SDLK_DELETE, {83, 83, 147, 163}},   {SDLK_KP_PERIOD, {83, 83, 147, 163}},
    {SDLK_F1, {59, 84, 94, 104}},        {SDLK_F2, {60, 85, 95, 105}},
    {SDLK_F3, {61, 86, 96, 106}},        {SDLK_F4, {62, 87, 97, 107}},
    {SDLK_F5, {63, 88, 98, 108}},        {SDLK_F6, {64, 89, 99, 109}},
    {SDLK_F7, {65, 90, 100, 110}},       {SDLK_F8, {66, 91, 101, 111}},
    {SDLK_F9, {67, 92, 102, 112}},       {SDLK_F10, {68, 93, 103, 113}},
    {SDLK_F12, {134, 136, 138, 140}},
};

// SDL numbers the keypad 1 to 9, 0 and period consecutively, so the range takes in these keys but
// not the keypad's Enter or operators.
bool IsKeypad(SDL_Keycode sym) {
  return sym >= SDLK_KP_1 && sym <= SDLK_KP_PERIOD;
}

// Alt with a digit, minus or equals, as the PC keyboard's top row gives them.
int AltTopRowScan(SDL_Keycode sym) {
  // The codes follow the keyboard row, where 0 comes after 9: Alt with 1 gives 120, with 9 gives
  // 128 and with 0 gives 129.
  if (sym >= SDLK_1 && sym <= SDLK_9) return 120 + static_cast<int>(sym - SDLK_1);
  if (sym == SDLK_0) return 129;
  if (sym == SDLK_MINUS) return 130;
  if (sym == SDLK_EQUALS) return 131;
  return 0;
}

// Decodes one UTF-8 sequence; its length, 0 when malformed.
std::size_t DecodeUtf8(std::string_view in, char32_t& cp) {
  // The input must not be empty, as the first byte is read before any length check.
  const auto lead = static_cast<unsigned char>(in[0]);
  const std::size_t n = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
  if (n == 0 || n > in.size()) return 0;
  // The lead byte gives its low bits and each later byte six more: C3 A9 starts as 3, then 3 * 64
  // + 0x29 makes 0xE9.
  cp = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return n;
}

}  // namespace

bool IsFullScreenToggle(SDL_Keycode sym, std::uint16_t mods) {
  // Only Ctrl, Alt and Shift are tested, so Num Lock or Caps Lock does not stop the toggle.
  return sym == SDLK_F11 && (mods & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) == 0;
}

std::optional<Key> MapKeyDown(SDL_Keycode sym, std::uint16_t mods) {
  // AltGr (and Ctrl+Alt, as some layouts report it) makes characters: they come as text.
  if ((mods & KMOD_MODE) || ((mods & KMOD_CTRL) && (mods & KMOD_ALT))) return std::nullopt;
  const bool ctrl = (mods & KMOD_CTRL) != 0;
  const bool alt = (mods & KMOD_ALT) != 0;
  const bool shift = (mods & KMOD_SHIFT) != 0;
  // With Num Lock the keypad types digits, which arrive as text.
  if (IsKeypad(sym) && (mods & KMOD_NUM)) return std::nullopt;
  for (const ExtendedKey& k : kExtendedKeys) {
    if (k.sym != sym) continue;
    // Ctrl wins over Alt and Alt over Shift: Ctrl+Shift+F1 gives 94, the Ctrl code. Ctrl and Alt
    // together were turned away above.
    return Key::Extended(ctrl    ? k.scans.ctrl
                         : alt   ? k.scans.alt
                         : shift ? k.scans.shift
                                 : k.scans.plain);
  }
  // Modifiers make no difference to these keys, except Shift with Tab.
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Char(chr::kEnter);
    case SDLK_BACKSPACE:
      return Key::Char(chr::kBackspace);
    case SDLK_ESCAPE:
      return Key::Char(chr::kEsc);
    case SDLK_TAB:
      return shift ? Key::Extended(scan::kShiftTab) : Key::Char(chr::kTab);
    default:
      break;
  }
  if (sym >= SDLK_a && sym <= SDLK_z) {
    const char letter = static_cast<char>(sym);
    // Ctrl with a letter gives its place in the alphabet: Ctrl+A is 1 and Ctrl+Z is 26.
    if (ctrl) return Key::Char(letter - 'a' + 1);
    if (alt) return Key::Extended(AltScanCode(letter));
    // A plain or shifted letter waits for the text event, which carries the right case.
    return std::nullopt;
  }
  if (alt) {
    // A result of 0 means that the key has no Alt code here, and the press then gives no key.
    if (const int s = AltTopRowScan(sym)) return Key::Extended(s);
  }
  return std::nullopt;
}

std::vector<Key> MapText(std::string_view utf8) {
  std::vector<Key> keys;
  while (!utf8.empty()) {
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(utf8, cp);
    if (n == 0) {
      // Only one byte is dropped, so that decoding can pick up at the next: in C3 41 the C3 is
      // lost but the A still arrives.
      utf8.remove_prefix(1);
      continue;
    }
    utf8.remove_prefix(n);
    if (cp < 0x20 || cp == 0x7F) continue;  // control keys come as key presses
    // Code 0 is treated like a character outside the code page, so no character key with value 0
    // is produced.
    if (auto code = cp437::FromUnicode(cp); code && *code != 0) {
      keys.push_back(Key::Char(*code));
    } else {
      keys.push_back(Key::Extended(scan::kNotInCodePage));
    }
  }
  return keys;
}

std::optional<Key> KeyTranslator::KeyDown(SDL_Keycode sym, std::uint16_t mods) {
  std::optional<Key> key = MapKeyDown(sym, mods);
  // The flag is set anew on each press, so one left by a key without text cannot outlast the next
  // press.
  swallowText_ = key.has_value();
  return key;
}

std::vector<Key> KeyTranslator::Text(std::string_view utf8) {
  // One text event at most is dropped for each press that gave a key; text without such a press is
  // converted in full.
  if (swallowText_) {
    swallowText_ = false;
    return {};
  }
  return MapText(utf8);
}

}  // namespace olma::window
