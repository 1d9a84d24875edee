#pragma once
// The two questions before drawing: "Will you set window ?" and the display list.

#include <array>
#include <string>

#include "state/program_state.h"
#include "ui/abort.h"

namespace olma {

class Keys;
class WindowStack;

class DisplayChooser {
 public:
  DisplayChooser(WindowStack& windows, Keys& keys) : windows_(windows), keys_(keys) {}

  // Both return kHotKey when a global hot key closed them, else kNone.
  // answer in: 0 Yes, 1 No (anything else Yes); out: 0 Yes, 1 No, 2 Esc.
  Abort AskYesNo(int& answer, const std::string& question);
  // selection in: the entry highlighted first; out: the chosen index, -1 after Esc.
  Abort ChooseFromList(int& selection, int lastIndex,
                       const std::array<std::string, kDisplaySlots>& names,
                       const std::string& question);

 private:
  WindowStack& windows_;
  Keys& keys_;
};

}  // namespace olma
