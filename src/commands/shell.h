#pragma once
// The shell escape: the user's interactive shell on the normal terminal.

namespace olma {

class Console;
class ErrorHandler;
class System;
class TextOutput;
class WindowStack;

class ShellEscape {
 public:
  ShellEscape(Console& console, WindowStack& windows, TextOutput& out, ErrorHandler& errors,
              System& sys)
      : console_(console), windows_(windows), out_(out), errors_(errors), sys_(sys) {}
  void DosShell();

 private:
  Console& console_;
  WindowStack& windows_;
  TextOutput& out_;
  ErrorHandler& errors_;
  System& sys_;
};

}  // namespace olma
