#include "ui/message_boxes.h"

#include "app/program.h"

namespace olma {
// Placeholder until the message boxes are built.
void MessageBoxes::WarningBox(const std::string&, KeyResult& key) { key = {}; }
void MessageBoxes::ProgressBox(int, int, int, int, const std::string&, KeyResult& key) { key = {}; }
}  // namespace olma
