#pragma once
// The user's terminal as the program's display and keyboard: raw mode and the alternate screen
// while the program runs (and mouse reporting once the keyboard's mouse is enabled, unless
// OLMA_MOUSE=off), and the terminal given back in its normal state on every way out.

#include <memory>
#include <string>

#include "screen/devices.h"

namespace olma {

// Thrown out of a key wait or a frame when a signal asks the program to end (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT) or the terminal went away. main gives the terminal back, then ends by the
// same signal so that whoever started the program sees why it ended. Signal 0: the user ended
// the program (Alt+X or Ctrl+C) while the terminal was too small to show it; main ends it
// normally.
struct TerminalEnded {
  int signal;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Takes over the controlling terminal. Returns nullptr with a reason when there is no usable
  // terminal.
  static std::unique_ptr<Terminal> Open(std::string& error);

  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
  // Gives the terminal back in its normal state; safe to call more than once.
  virtual void Restore() = 0;
};

}  // namespace olma
