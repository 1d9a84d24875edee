#include "commands/algorithm_runner.h"

#include "app/program.h"

namespace olma {
// Placeholder until the algorithm runner is built.
void AlgorithmRunner::RunAlgorithm() {}
}  // namespace olma
