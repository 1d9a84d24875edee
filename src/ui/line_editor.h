#pragma once
// The one-line editor, the "Input" dialog around it, and the dialogs for the working values.

#include <string>

namespace olma {

class Program;

class LineEditor {
 public:
  explicit LineEditor(Program& p) : p_(p) {}

  // mode 0 accepts codes 32 to 254, mode 1 only digits.
  void EditLine(std::string& text, int mode, int maximum, int& cancelled, int textRole,
                int fillRole);
  void InputDialog(const std::string& prompt, int maximum, std::string& text, int& cancelled,
                   int mode);
  void AskAlgorithmNumber();
  void AskBeginNumber();
  void AskEndNumber();

 private:
  // Shared steps of the working-value dialogs; true when the edited copy is to be stored.
  bool AskWorkingValue(const char* topic, const std::string& prompt, std::string& copy);
  Program& p_;
};

}  // namespace olma
