#include "commands/information.h"

#include "app/program.h"

namespace olma {
// Placeholder until the information box is built.
std::string MemoryFigureText(std::uint64_t) { return ""; }
void InformationBox::ShowInformation() {}
}  // namespace olma
