#pragma once
// The one place that touches the terminal's file descriptor and modes: raw mode and the
// alternate screen are entered and left here, bytes are read and written here, and the signal
// handlers that must give the terminal back (or tell the main loop about a signal) are
// installed here.

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/picture_placement.h"

namespace olma {

class TerminalGuard {
 public:
  TerminalGuard() = default;
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  ~TerminalGuard() { Close(); }

  // Opens the controlling terminal, remembers its modes and installs the signal handlers.
  bool Open(std::string& error);
  // Raw mode, alternate screen, hidden cursor, Alt sending ESC.
  void Enter();
  // The terminal as it was found (modes, main screen, cursor visible); where the main screen
  // holds a child's output, the cursor goes to a new line after it. The program's own screen
  // is cleared first, for the terminals with one screen only.
  void Leave();
  // For a child program: the terminal's own modes with the cursor visible and auto-wrap on, on
  // the screen and in the colours as they are. SIGINT and SIGQUIT are then left to the child.
  void BeginChild();
  // Raw mode and the program's screen settings again after a child, on the screen as it is.
  void EndChild();
  // The alternate screen is the program's own, the main screen the children's: these switch
  // between them (the terminal clears the alternate screen when it comes back).
  void ToMainScreen();
  void ToAlternateScreen();
  bool onMainScreen() const { return onMain_; }
  // Whether the main screen holds a child's output, with the cursor there on its last row.
  void SetOutputOnMain(bool output);
  // The window size asked for when the terminal is closed (rows or columns 0: none), with the
  // shell's prompt kept on a line of its own where the rows become fewer than they are now.
  void SetSizeAtEnd(int rows, int columns);
  // Leaves the terminal, stops this process as job control asks (with the whole process group,
  // as the terminal's own suspend key does, when `group`), and returns once continued (the
  // caller then enters again).
  void Suspend(bool group);
  // Whether the terminal's own settings have a suspend key (stty susp), which the program then
  // honours in raw mode too.
  bool suspendKeyOn() const;
  // Raw mode and the program's own screen once more, after someone else may have changed them.
  void Reapply();
  // Mouse reports (buttons, wheel and every motion, in the SGR encoding) while the program has
  // the terminal: off while a child runs, while stopped and at the end, on again after.
  void SetMouseReporting(bool on);
  // Leaves the terminal, puts the old signal handlers back and closes the descriptors.
  void Close();

  bool entered() const { return entered_; }
  // Writes all bytes; false once the terminal is gone.
  bool Write(std::string_view bytes);

  enum class Input {
    kBytes,  // bytes arrived
    kNone,   // the time ran out, a signal arrived, or the wait was interrupted
    kGone,   // the terminal hung up or cannot be read any more
  };
  // Waits up to `timeout` (none: for ever) for the terminal to send something, and with
  // `orSignal` also for a signal (which stays for TakeSignals); appends what was read to `bytes`.
  Input Receive(std::string& bytes, std::optional<std::chrono::milliseconds> timeout,
                bool orSignal);
  // Waits up to `timeout` for a signal, which stays for TakeSignals.
  void WaitForSignal(std::chrono::milliseconds timeout);
  // The window's size in cells and pixels; nothing when the terminal does not say.
  std::optional<TerminalGeometry> Size() const;
  // The signals that arrived since the last call, oldest first.
  std::vector<int> TakeSignals();

 private:
  void InstallHandlers();
  void RemoveHandlers();
  void UpdateScreenState();

  int fd_ = -1;
  int pipeRead_ = -1;
  int pipeWrite_ = -1;
  bool entered_ = false;
  bool onMain_ = false;
  bool outputOnMain_ = false;
  bool handlersInstalled_ = false;
  bool gone_ = false;
  bool childRunning_ = false;
  bool mouse_ = false;
  termios original_{};
  termios raw_{};
};

}  // namespace olma
