#include "commands/shell.h"

#include "app/program.h"

namespace olma {
// Placeholder until the shell escape is built.
void ShellEscape::DosShell() {}
}  // namespace olma
