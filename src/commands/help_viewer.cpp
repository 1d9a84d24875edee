#include "commands/help_viewer.h"

#include "app/program.h"

namespace olma {
// Placeholder until the help viewer is built.
void HelpWindow::HelpViewer() {}
}  // namespace olma
