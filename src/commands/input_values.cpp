/*
 * Dialogs that edit one working value each. The current text is copied, AskWorkingValue runs the
 * editor on the copy, and only kNone lets the copy replace the stored value, so Esc or a hot key
 * leaves the old one. Storing a begin or end number also keeps the end from falling below the
 * begin.
 */
#include "commands/input_values.h"

#include "state/program_state.h"
#include "ui/line_editor.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"

namespace olma {

Abort InputValues::AskWorkingValue(int helpStep, const std::string& prompt, std::string& copy) {
  out_.ShowStatus(3);
  state_.SetHelpTopic(2, 0, helpStep);
  int cancelled = 0;
  // The hot key is tested first, so it leaves without state_.Cancel(), which runs after Esc alone.
  if (editor_.InputDialog(prompt, 3, copy, cancelled, EditMode::kDigits) == Abort::kHotKey)
    return Abort::kHotKey;
  if (cancelled == 1) {
    state_.Cancel();
    return Abort::kCancelled;
  }
  return Abort::kNone;
}

Abort InputValues::AskAlgorithmNumber() {
  std::string copy = working_.AlgorithmNumber;
  const Abort abort = AskWorkingValue(1, "Input number of algoritm :", copy);
  if (abort == Abort::kNone) working_.AlgorithmNumber = copy;
  return abort;
}

Abort InputValues::AskBeginNumber() {
  std::string copy = working_.BeginNumber;
  const Abort abort = AskWorkingValue(2, "Input begin number of output files :", copy);
  if (abort != Abort::kNone) return abort;
  // Stored before the comparison below, which reads it back: begin 7 with end 3 leaves 7 in both.
  working_.BeginNumber = copy;
  // The range never runs backwards: a larger begin drags the end along.
  if (TextValue(working_.EndNumber) < TextValue(working_.BeginNumber))
    working_.EndNumber = working_.BeginNumber;
  return abort;
}

Abort InputValues::AskEndNumber() {
  std::string copy = working_.EndNumber;
  const Abort abort = AskWorkingValue(3, "Input end number of output files :", copy);
  if (abort != Abort::kNone) return abort;
  // Here the begin stays and the entry gives way: with begin 5, an entered 3 is stored as 5.
  if (TextValue(copy) < TextValue(working_.BeginNumber)) copy = working_.BeginNumber;
  working_.EndNumber = copy;
  return abort;
}

}  // namespace olma
