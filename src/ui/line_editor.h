#pragma once
// The one-line editor and the "Input" dialog around it.

#include <string>

#include "ui/abort.h"

namespace olma {

class Keys;
class TextScreen;
class WindowStack;

// Which characters the editor takes.
enum class EditMode { kText = 0, kDigits = 1 };

class LineEditor {
 public:
  LineEditor(TextScreen& screen, WindowStack& windows, Keys& keys)
      : screen_(screen), windows_(windows), keys_(keys) {}

  // kText accepts codes 32 to 254, kDigits only digits.
  // Both return kHotKey when a global hot key ended the edit, else kNone.
  Abort EditLine(std::string& text, EditMode mode, int maximum, int& cancelled, int textRole,
                 int fillRole);
  Abort InputDialog(const std::string& prompt, int maximum, std::string& text, int& cancelled,
                    EditMode mode);

 private:
  TextScreen& screen_;
  WindowStack& windows_;
  Keys& keys_;
};

}  // namespace olma
