#include "draw/display_chooser.h"

#include "app/program.h"

namespace olma {
// Placeholder until the display chooser is built.
void DisplayChooser::AskYesNo(int& answer, const std::string&) { answer = 2; }
void DisplayChooser::ChooseFromList(int& selection, int, const std::array<std::string, kDisplaySlots>&,
                                    const std::string&) {
  selection = -1;
}
}  // namespace olma
