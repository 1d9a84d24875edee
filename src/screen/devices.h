#pragma once
// The narrow interfaces through which the program reaches the user's screen and keyboard.
// The terminal implements them for real use; tests replace them with headless devices.

#include <chrono>
#include <optional>

#include "screen/graphics_screen.h"
#include "screen/key.h"
#include "screen/text_screen.h"

namespace olma {

class Display {
 public:
  virtual ~Display() = default;
  // Shows the text screen (the display sends only what changed).
  virtual void ShowText(const TextScreen& screen) = 0;
  // Shows the graphics screen.
  virtual void ShowGraphics(const GraphicsScreen& screen) = 0;
  // Removes the graphics picture; the next text frame is painted in full.
  virtual void LeaveGraphics() = 0;
  // Whether this display can show the graphics mode with this number.
  virtual bool CanShowMode(int mode) const = 0;
  // The dot grid a display without pixels shows the graphics screen in (symbol art), so that the
  // drawing can draw its lines at that grid; none for a display of pixels.
  virtual DotGrid SymbolDots() const { return {}; }
  virtual void Beep() = 0;
  // Gives the terminal to a child program in its normal state with the cursor visible.
  virtual void BeginChild() = 0;
  // Takes the terminal back. The child's output stays readable: frames that change only the
  // status row are drawn after it; the next other frame is painted in full.
  virtual void EndChild() = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for one key. No timeout waits for ever; a zero timeout only polls. Returns nothing when
  // the time ran out. Never busy-waits.
  virtual std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) = 0;
  // Whether the keyboard also reports the mouse (off at first). A keyboard without a mouse
  // ignores it.
  virtual void EnableMouse(bool on) { (void)on; }
};

}  // namespace olma
