#include "draw/draw_lines.h"

#include "app/program.h"
#include "ui/numbers.h"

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
  Globals& g = p_.g;
  DataFiles& data = p_.data;
  const std::string prefix = g.HelpTopic.substr(0, 4);
  data.TopicPrefix = prefix;

  if (g.LastDisplayMode < 0) {
    g.HelpTopic = prefix + "001";
    p_.boxes.WarningBox("You have no graphics display !");
    return;
  }
  if (!data.FindDataFiles()) return;
  if (!data.ScanDataFiles()) return;

  g.HelpTopic = prefix + "004";
  int answer = AnswerValue(g.WindowAnswer);
  p_.chooser.AskYesNo(answer, "Will you set window ?");
  if (answer == 2 || g.AbortCode == 1) return;
  g.WindowAnswer = NumberToText(static_cast<long long>(answer));

  g.HelpTopic = prefix + "005";
  int selection = AnswerValue(g.DisplayChoice);
  p_.chooser.ChooseFromList(selection, g.LastDisplayMode, g.DisplayModeNames,
                            "Choose type of display:");
  if (selection == -1 || g.AbortCode == 1) return;
  g.DisplayChoice = NumberToText(static_cast<long long>(selection));

  g.HelpTopic = prefix + "006";
  KeyResult key;
  p_.boxes.WarningBox("Press any key to draw lines !", key);
  if (g.AbortCode != 0 || key.code == 27) return;

  p_.drawing.DrawFields();
}

}  // namespace olma
