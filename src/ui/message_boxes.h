#pragma once
// The Warning box (one message, any key closes it) and the "Percent" progress box.

#include <string>

#include "ui/keys.h"

namespace olma {

class ErrorHandler;
class TextOutput;
class WindowStack;

class MessageBoxes {
 public:
  MessageBoxes(WindowStack& windows, TextOutput& out, Keys& keys, ErrorHandler& errors)
      : windows_(windows), out_(out), keys_(keys), errors_(errors) {}

  // Returns the abort code of the key that closed it.
  Abort WarningBox(const std::string& message, KeyResult& key);
  Abort WarningBox(const std::string& message) {
    KeyResult key;
    return WarningBox(message, key);
  }

  // The progress box: opened with its message and an empty bar, updated to done / total (which
  // also polls one key into `key`), and closed.
  void OpenProgressBox(int barWidth, const std::string& message);
  void UpdateProgressBox(int done, int total, int barWidth, KeyResult& key);
  void CloseProgressBox();

 private:
  WindowStack& windows_;
  TextOutput& out_;
  Keys& keys_;
  ErrorHandler& errors_;
  int cellsDrawn_ = 0;
  int barColumn_ = 0, barRow_ = 0;
  int percentColumn_ = 0, percentRow_ = 0;
};

}  // namespace olma
