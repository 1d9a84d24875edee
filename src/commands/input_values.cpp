/*
 * Edits the three working values in dialogs, each on a copy, so that a cancel or a hot key leaves
 * the stored value untouched. The begin and end prompts also keep the end number from falling
 * below the begin number.
 */
#include "commands/input_values.h"

#include "state/program_state.h"
#include "ui/line_editor.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"

namespace olma {

bool InputValues::AskWorkingValue(const char* topic, const std::string& prompt, std::string& copy) {
  out_.ShowStatus(3);
  // Set before the dialog opens, so that help called up from there starts at this value's section.
  state_.HelpTopic = topic;
  int cancelled = 0;
  editor_.InputDialog(prompt, 3, copy, cancelled, EditMode::kDigits);
  if (state_.AbortCode == Abort::kHotKey) return false;
  if (cancelled == 1) {
    state_.AbortCode = Abort::kCancelled;
    return false;
  }
  return true;
}

void InputValues::AskAlgorithmNumber() {
  std::string copy = working_.AlgorithmNumber;
  if (AskWorkingValue("0200001", "Input number of algoritm :", copy))
    working_.AlgorithmNumber = copy;
}

void InputValues::AskBeginNumber() {
  WorkingValues& g = working_;
  std::string copy = g.BeginNumber;
  if (!AskWorkingValue("0200002", "Input begin number of output files :", copy)) return;
  g.BeginNumber = copy;
  // The range never runs backwards: a larger begin drags the end along.
  if (TextValue(g.EndNumber) < TextValue(g.BeginNumber)) g.EndNumber = g.BeginNumber;
}

void InputValues::AskEndNumber() {
  WorkingValues& g = working_;
  std::string copy = g.EndNumber;
  if (!AskWorkingValue("0200003", "Input end number of output files :", copy)) return;
  // An end below the begin is raised to it: with begin 5, typing 3 stores 5.
  if (TextValue(copy) < TextValue(g.BeginNumber)) copy = g.BeginNumber;
  g.EndNumber = copy;
}

}  // namespace olma
