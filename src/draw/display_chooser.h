#pragma once
// The two questions before drawing: "Will you set window ?" and the display list.

#include <array>
#include <string>

#include "state/program_state.h"

namespace olma {

class Keys;
class WindowStack;
struct ToolkitState;

class DisplayChooser {
 public:
  DisplayChooser(WindowStack& windows, Keys& keys, const ToolkitState& state)
      : windows_(windows), keys_(keys), state_(state) {}

  // answer in: 0 Yes, 1 No (anything else Yes); out: 0 Yes, 1 No, 2 Esc.
  void AskYesNo(int& answer, const std::string& question);
  // selection in: the entry highlighted first; out: the chosen index, -1 after Esc.
  void ChooseFromList(int& selection, int lastIndex,
                      const std::array<std::string, kDisplaySlots>& names,
                      const std::string& question);

 private:
  WindowStack& windows_;
  Keys& keys_;
  const ToolkitState& state_;
};

}  // namespace olma
