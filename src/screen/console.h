#pragma once
// The console the program draws on: the text screen, the graphics screen, and the devices that
// show them and deliver keys. Frames are sent to the display only before waits, never per write.

#include <chrono>
#include <optional>

#include "screen/devices.h"

namespace olma {

class Console {
 public:
  Console(Display& display, Keyboard& keyboard) : display_(display), keyboard_(keyboard) {}

  TextScreen& text() { return text_; }
  const TextScreen& text() const { return text_; }
  GraphicsScreen& graphics() { return graphics_; }
  Display& display() { return display_; }

  bool inGraphics() const { return graphics_.active(); }
  // Switches to a graphics mode; false when the display cannot show it.
  bool EnterGraphics(int mode);
  // Back to the 80 x 25 text mode.
  void LeaveGraphics();

  // Sends the current screen to the display.
  void Flush();
  // Sends the screen when the last frame is old enough (about 20 a second), for long work.
  void FlushIfDue();

  // Reads one key after showing the screen; see Keyboard::Read. Mouse events come only while
  // the mouse is enabled.
  std::optional<Key> ReadKey(std::optional<std::chrono::milliseconds> timeout);
  // Mouse events for ReadKey (off at first). While it is off the terminal keeps its own use of
  // the mouse (selecting text), and a mouse event that still arrives is not handed out as a key.
  void EnableMouse(bool on);
  bool mouseEnabled() const { return mouseEnabled_; }

  void Beep() { display_.Beep(); }
  void BeginChild();
  void EndChild();

 private:
  Display& display_;
  Keyboard& keyboard_;
  TextScreen text_;
  GraphicsScreen graphics_;
  std::chrono::steady_clock::time_point lastFrame_{};
  std::uint64_t shownGraphicsVersion_ = ~std::uint64_t{0};
  bool mouseEnabled_ = false;
};

}  // namespace olma
