#include "commands/change_directory.h"

#include "app/program.h"

namespace olma {
// Placeholder until the directory change is built.
void DirectoryChange::ChangeDirectory() {}
}  // namespace olma
