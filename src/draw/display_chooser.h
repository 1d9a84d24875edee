#pragma once
// The two questions before drawing: "Will you set window ?" and the display list.

#include <array>
#include <string>

#include "app/globals.h"

namespace olma {

class Program;

class DisplayChooser {
 public:
  explicit DisplayChooser(Program& p) : p_(p) {}

  // answer in: 0 Yes, 1 No (anything else Yes); out: 0 Yes, 1 No, 2 Esc.
  void AskYesNo(int& answer, const std::string& question);
  // selection in: the entry highlighted first; out: the chosen index, -1 after Esc.
  void ChooseFromList(int& selection, int lastIndex,
                      const std::array<std::string, kDisplaySlots>& names,
                      const std::string& question);

 private:
  Program& p_;
};

}  // namespace olma
