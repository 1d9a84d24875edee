#pragma once
// The terminal a child program runs on inside the window: an 80 x 25 screen emulated by
// libvterm from what the child writes, with the alternate screen full-screen programs switch to
// and a scrollback of the lines that scrolled off the main screen; drawn in the PC font (and a
// Unicode font for what the code page lacks), with key presses sent back to the child as the
// bytes an xterm sends.

#include <SDL2/SDL_keycode.h>
#include <vterm.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/fonts.h"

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

  // The view as a 720 x 400 picture: the screen, or the part of the scrollback and the screen
  // scrolled back to; characters outside code page 437 from the Unicode font, else '?'.
  void Render(const ConsoleFont& font, bool cursorOn, std::vector<std::uint32_t>& pixels) const;
  // The characters of one 1-based row of the view as code page 437 (for tests).
  std::string RowText(int row) const;
  // The character shown at a 1-based row and column of the view (0 for none).
  char32_t CharAt(int row, int column) const;

  // Scrolls the view back into the scrollback by `lines` (forward when negative), within it;
  // true when the view moved. The alternate screen has no scrollback.
  bool ScrollBack(int lines);
  void ScrollToEnd() { scrolledBack_ = 0; }
  int scrolledBack() const { return scrolledBack_; }
  std::size_t scrollbackLines() const { return scrollback_.size(); }
  bool onAlternateScreen() const { return alternate_; }
  // Whether the child asked for mouse reports; the wheel then goes to it, as xterm sends it.
  bool wantsMouse() const { return mouse_ != 0; }
  void Wheel(bool up, int row, int column);

  // Called by libvterm.
  void SetProperty(VTermProp prop, const VTermValue& value);
  void PushLine(int columns, const VTermScreenCell* cells);
  bool PopLine(int columns, VTermScreenCell* cells);
  void Send(std::string_view bytes) { send_(bytes); }

  // How many lines the scrollback keeps.
  static constexpr std::size_t kScrollbackLines = 2000;

 private:
  std::function<void(std::string_view)> send_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  bool swallowText_ = false;
  bool alternate_ = false;
  int mouse_ = 0;
  std::deque<std::vector<VTermScreenCell>> scrollback_;
  int scrolledBack_ = 0;
  // The cell at a 0-based row and column of the view.
  VTermScreenCell ViewCell(int row, int column) const;
};

}  // namespace olma::window
