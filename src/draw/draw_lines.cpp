#include "draw/draw_lines.h"

#include "draw/data_files.h"
#include "draw/display_chooser.h"
#include "draw/drawing.h"
#include "state/program_state.h"
#include "ui/keys.h"
#include "ui/message_boxes.h"
#include "ui/numbers.h"
#include "ui/toolkit_state.h"

namespace olma {

namespace {
// A remembered answer held as number text, as an integer (0 when it is not a 16-bit number).
int AnswerValue(const std::string& text) {
  int value = 0;
  if (!ToInt16(TextValue(text), value)) value = 0;
  return value;
}
}  // namespace

void DrawCommand::DrawLines() {
  DataFiles& data = data_;

  if (modes_.LastDisplayMode < 0) {
    state_.SetHelpStep(1);
    boxes_.WarningBox("You have no graphics display !");
    return;
  }
  if (!data.FindDataFiles()) return;
  if (!data.ScanDataFiles()) return;

  state_.SetHelpStep(4);
  int answer = AnswerValue(working_.WindowAnswer);
  if (chooser_.AskYesNo(answer, "Will you set window ?") == Abort::kHotKey || answer == 2) return;
  working_.WindowAnswer = NumberToText(static_cast<long long>(answer));

  state_.SetHelpStep(5);
  int selection = AnswerValue(working_.DisplayChoice);
  if (chooser_.ChooseFromList(selection, modes_.LastDisplayMode, modes_.DisplayModeNames,
                              "Choose type of display:") == Abort::kHotKey ||
      selection == -1)
    return;
  working_.DisplayChoice = NumberToText(static_cast<long long>(selection));

  state_.SetHelpStep(6);
  KeyResult key;
  if (boxes_.WarningBox("Press any key to draw lines !", key) != Abort::kNone ||
      key.code == chr::kEsc)
    return;

  drawing_.DrawFields();
  // Pictures that could not be saved are said once, after the drawing has given the screen back.
  const std::string lost = drawing_.LostPicturesText();
  if (lost.empty()) return;
  // A hot key that ended the drawing stays pending over the box, unless its own key is one.
  const ToolkitState::PendingKey kept = state_.pendingKey();
  boxes_.WarningBox(lost);
  state_.KeepHotKey(kept);
}

}  // namespace olma
