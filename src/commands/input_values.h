#pragma once
// The Input menu's dialogs for the working values: the algorithm number and the range of output
// numbers.

#include <string>

#include "ui/abort.h"

namespace olma {

class LineEditor;
class TextOutput;
class ToolkitState;
struct WorkingValues;

class InputValues {
 public:
  InputValues(LineEditor& editor, TextOutput& out, ToolkitState& state, WorkingValues& working)
      : editor_(editor), out_(out), state_(state), working_(working) {}

  // Each returns kHotKey after a global hot key, kCancelled after Esc, else kNone.
  Abort AskAlgorithmNumber();
  Abort AskBeginNumber();
  Abort AskEndNumber();

 private:
  // Shared steps of the dialogs, each the step of the Input menu's help topic; kNone when the
  // edited copy is to be stored.
  Abort AskWorkingValue(int helpStep, const std::string& prompt, std::string& copy);

  LineEditor& editor_;
  TextOutput& out_;
  ToolkitState& state_;
  WorkingValues& working_;
};

}  // namespace olma
