#pragma once
// The PC screen in a desktop window of its own: the text mode in the VGA font, the graphics
// modes at their own resolution, the keyboard read from the window, and children on a
// pseudo-terminal whose screen is emulated inside the window.

#include <memory>
#include <string>

#include "screen/devices.h"

namespace olma {

class Window {
 public:
  virtual ~Window() = default;
  // Opens the window; nullptr and a one-line reason when there is no desktop or the window
  // cannot open. From here on the process's standard streams are the pseudo-terminal the
  // children run on, until Restore.
  static std::unique_ptr<Window> Open(std::string& error);

  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
  // Closes the window and gives the standard streams back; safe to call more than once.
  virtual void Restore() = 0;
};

// The window display is a module of its own, loaded only when asked for (see load_window.h);
// this is its one entry point, looked up by this name: Window::Open, the window owned by the
// caller, or nullptr and the reason.
inline constexpr const char* kWindowModuleName = "olma-window.so";
inline constexpr const char* kWindowEntryPoint = "OlmaOpenWindow";
using OpenWindowFunction = Window* (*)(std::string& error);

}  // namespace olma
