#pragma once
// Key events of the window as the PC keys the terminal's decoder delivers: the same Alt and
// Ctrl combinations, function and cursor keys, and typed text through code page 437.

#include <SDL2/SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "screen/key.h"

namespace olma::window {

// The key that toggles full screen; the program never sees it.
bool IsFullScreenToggle(SDL_Keycode sym, std::uint16_t mods);

// The PC key of a key press (`mods` are SDL's KMOD_ bits), or nothing when the press is typed
// text, which arrives as a text event of its own, or a key the PC keyboard had no code for.
std::optional<Key> MapKeyDown(SDL_Keycode sym, std::uint16_t mods);

// Typed text (UTF-8) as characters of code page 437; one it lacks is scan::kNotInCodePage.
std::vector<Key> MapText(std::string_view utf8);

// Both together: a press that became a key swallows the text the window system also makes of
// it (Alt+A arrives as the press and the text "a").
class KeyTranslator {
 public:
  std::optional<Key> KeyDown(SDL_Keycode sym, std::uint16_t mods);
  std::vector<Key> Text(std::string_view utf8);

 private:
  bool swallowText_ = false;
};

}  // namespace olma::window
