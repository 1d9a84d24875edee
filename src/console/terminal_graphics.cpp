#include "console/terminal_graphics.h"

namespace olma {
// Placeholder until terminal graphics are built: symbol art everywhere, drawn as nothing.
bool NeedsGraphicsQueries(const GetEnv&) { return false; }
std::string GraphicsQueries() { return ""; }
bool GraphicsAnswersComplete(std::string_view) { return true; }
TerminalAnswers ParseGraphicsAnswers(std::string_view bytes, std::string& rest) {
  rest = std::string(bytes);
  return {};
}
GraphicsMethod ChooseGraphicsMethod(const GetEnv&, const TerminalAnswers&) {
  return GraphicsMethod::kSymbols;
}
std::set<int> OfferedModes(GraphicsMethod method, const GetEnv&) {
  if (method == GraphicsMethod::kNone) return {};
  return {2, 8, 9, 11, 12};
}
namespace {
class NullEncoder : public GraphicsEncoder {
 public:
  std::string Show(const GraphicsScreen&, const TerminalGeometry&) override { return ""; }
  std::string Hide(const TerminalGeometry&) override { return ""; }
};
}  // namespace
std::unique_ptr<GraphicsEncoder> MakeGraphicsEncoder(GraphicsMethod) {
  return std::make_unique<NullEncoder>();
}
}  // namespace olma
