#include "ui/line_editor.h"

#include "app/program.h"

namespace olma {
// Placeholder until the line editor is built.
void LineEditor::EditLine(std::string&, int, int, int& cancelled, int, int) { cancelled = 1; }
void LineEditor::InputDialog(const std::string&, int, std::string&, int& cancelled, int) {
  cancelled = 1;
}
void LineEditor::AskAlgorithmNumber() {}
void LineEditor::AskBeginNumber() {}
void LineEditor::AskEndNumber() {}
}  // namespace olma
