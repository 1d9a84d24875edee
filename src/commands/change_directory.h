#pragma once
// Changing the current directory.

#include "ui/abort.h"

namespace olma {

class ErrorHandler;
class LineEditor;
class MessageBoxes;
class System;
class TextOutput;
class ToolkitState;

class DirectoryChange {
 public:
  DirectoryChange(LineEditor& editor, MessageBoxes& boxes, TextOutput& out, ErrorHandler& errors,
                  System& sys, ToolkitState& state)
      : editor_(editor), boxes_(boxes), out_(out), errors_(errors), sys_(sys), state_(state) {}
  // kHotKey after a global hot key, kCancelled after Esc, else kNone.
  Abort ChangeDirectory();

 private:
  LineEditor& editor_;
  MessageBoxes& boxes_;
  TextOutput& out_;
  ErrorHandler& errors_;
  System& sys_;
  ToolkitState& state_;
};

}  // namespace olma
