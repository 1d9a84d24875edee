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
  WorkingValues& v = working_;
  std::string copy = v.BeginNumber;
  const Abort abort = AskWorkingValue(2, "Input begin number of output files :", copy);
  if (abort != Abort::kNone) return abort;
  v.BeginNumber = copy;
  // The range never runs backwards: a larger begin drags the end along.
  if (TextValue(v.EndNumber) < TextValue(v.BeginNumber)) v.EndNumber = v.BeginNumber;
  return abort;
}

Abort InputValues::AskEndNumber() {
  WorkingValues& v = working_;
  std::string copy = v.EndNumber;
  const Abort abort = AskWorkingValue(3, "Input end number of output files :", copy);
  if (abort != Abort::kNone) return abort;
  if (TextValue(copy) < TextValue(v.BeginNumber)) copy = v.BeginNumber;
  v.EndNumber = copy;
  return abort;
}

}  // namespace olma
