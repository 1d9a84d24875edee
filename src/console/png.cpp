#include "console/png.h"

namespace olma {
// Placeholder until PNG output is built.
std::string EncodePng(const GraphicsScreen&) { return ""; }
bool WritePng(const GraphicsScreen&, const std::string&) { return false; }
}  // namespace olma
