#pragma once
// The Warning box (one message, any key closes it) and the "Percent" progress box.

#include <string>

#include "ui/keys.h"

namespace olma {

class Program;

class MessageBoxes {
 public:
  explicit MessageBoxes(Program& p) : p_(p) {}

  void WarningBox(const std::string& message, KeyResult& key);
  void WarningBox(const std::string& message) {
    KeyResult key;
    WarningBox(message, key);
  }
  // action 1 opens, 2 closes, anything else updates to done / total and polls one key.
  void ProgressBox(int done, int total, int barWidth, int action, const std::string& message,
                   KeyResult& key);

 private:
  Program& p_;
  int cellsDrawn_ = 0;
  int barColumn_ = 0, barRow_ = 0;
  int percentColumn_ = 0, percentRow_ = 0;
};

}  // namespace olma
