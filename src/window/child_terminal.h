#pragma once
// The terminal a child program runs on inside the window: an 80 x 25 screen emulated by
// libvterm from what the child writes, drawn in the PC font, with key presses sent back to the
// child as the bytes an xterm sends.

#include <SDL2/SDL_keycode.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/fonts.h"

struct VTerm;
struct VTermScreen;

namespace olma::window {

class ChildTerminal {
 public:
  // `send` gets the bytes for the child (key presses, answers to its queries).
  explicit ChildTerminal(std::function<void(std::string_view)> send);
  ~ChildTerminal();
  ChildTerminal(const ChildTerminal&) = delete;
  ChildTerminal& operator=(const ChildTerminal&) = delete;

  // What the child (or the program, painting over its output) wrote.
  void Feed(std::string_view bytes);
  // A key press; false when it means nothing to a terminal.
  bool KeyDown(SDL_Keycode sym, std::uint16_t mods);
  void Text(std::string_view utf8);

  // 1-based cursor and whether the child shows it.
  int cursorRow() const;
  int cursorColumn() const;
  bool cursorVisible() const { return cursorVisible_; }

  // The screen as a 720 x 400 picture; characters outside code page 437 as '?'.
  void Render(const ConsoleFont& font, bool cursorOn, std::vector<std::uint32_t>& pixels) const;
  // The characters of one 1-based row as code page 437 (for tests).
  std::string RowText(int row) const;

  // Called by libvterm.
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
  void Send(std::string_view bytes) { send_(bytes); }

 private:
  std::function<void(std::string_view)> send_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  bool swallowText_ = false;
};

}  // namespace olma::window
