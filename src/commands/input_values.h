#pragma once
// The Input menu's dialogs for the working values: the algorithm number and the range of output
// numbers.

#include <string>

namespace olma {

class LineEditor;
class TextOutput;
struct ToolkitState;
struct WorkingValues;

class InputValues {
 public:
  InputValues(LineEditor& editor, TextOutput& out, ToolkitState& state, WorkingValues& working)
      : editor_(editor), out_(out), state_(state), working_(working) {}

  void AskAlgorithmNumber();
  void AskBeginNumber();
  void AskEndNumber();

 private:
  // Shared steps of the dialogs; true when the edited copy is to be stored.
  bool AskWorkingValue(const char* topic, const std::string& prompt, std::string& copy);

  LineEditor& editor_;
  TextOutput& out_;
  ToolkitState& state_;
  WorkingValues& working_;
};

}  // namespace olma
