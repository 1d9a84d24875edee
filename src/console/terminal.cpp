#include "console/terminal.h"

namespace olma {
// Placeholder until the terminal layer is built.
std::unique_ptr<Terminal> Terminal::Open(std::string& error) {
  error = "the terminal layer is not built yet";
  return nullptr;
}
}  // namespace olma
