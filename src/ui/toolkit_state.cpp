#include "ui/toolkit_state.h"

#include "ui/numbers.h"

namespace olma {

void ToolkitState::SetHelpTopic(int menu, int item, int step) {
  HelpTopic = FormatNumber(menu, 2) + FormatNumber(item, 2) + FormatNumber(step, 3);
}

void ToolkitState::SetHelpStep(int step) {
  // The command's own part of the topic is kept as it is, whatever it holds.
  HelpTopic = HelpTopic.substr(0, 4) + FormatNumber(step, 3);
}

const std::array<std::string, kStatusTexts>& InitialStatusTexts() {
  static const std::array<std::string, kStatusTexts> texts = {
      "Preparing for work ...", "Working ...", "Choose menu ...",   "",
      "Preparing for help ...", "Help",        "Press any key ...", "Wait, please ...",
      "<Esc> - Cancel",
  };
  return texts;
}

}  // namespace olma
