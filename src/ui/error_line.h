#pragma once
// The error line on row 25: the failure's number and place, and the answers Quit, Retry, Ignore
// and Begin. The error handler calls it for every failure it does not settle itself.

#include <string>

#include "errors/error_handler.h"

namespace olma {

class Console;
class Keys;
class System;
class TextOutput;
class WindowStack;
class ToolkitState;

// Ends the program: light grey on black, a cleared screen, all files closed; unwinds to the
// program's entry. Does not return.
[[noreturn]] void EndProgram(Console& console, System& sys);

class ErrorLine {
 public:
  // `beginProgram` is the program file that Begin hands over to.
  ErrorLine(Console& console, System& sys, TextOutput& out, WindowStack& windows, Keys& keys,
            ToolkitState& state, std::string beginProgram)
      : console_(console),
        sys_(sys),
        out_(out),
        windows_(windows),
        keys_(keys),
        state_(state),
        beginProgram_(std::move(beginProgram)) {}

  ErrorHandler::Answer Show(int number, int location);

 private:
  Console& console_;
  System& sys_;
  TextOutput& out_;
  WindowStack& windows_;
  Keys& keys_;
  ToolkitState& state_;
  std::string beginProgram_;
};

}  // namespace olma
