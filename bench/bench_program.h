// A program on a headless display for the benchmarks, with a wavy surface to draw.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "app/program.h"
#include "console/headless.h"
#include "platform/posix_system.h"

namespace olma_bench {

class BenchSystem : public olma::PosixSystem {
 public:
  std::string ExecutablePath() override { return "/tmp/olma-bench"; }
  void Sleep(std::chrono::milliseconds) override {}
};

// The program with its colours and display modes set up as at start-up.
struct BenchProgram {
  olma::HeadlessDisplay display;
  olma::ScriptKeyboard keys;
  BenchSystem system;
  olma::Program p{display, keys, system};

  BenchProgram() {
    p.state().SetColourTable(olma::InitialColourTable());
    p.ProbeDisplayModes();
  }
};

// An n x n surface with ridges in both directions, so that much of it is hidden; ridges sets how
// close the second set of ridges lie.
inline void FillWavySurface(olma::DataFiles& d, int n, double ridges) {
  d.NodeCountX = d.NodeCountY = n;
  d.XSteps.assign(static_cast<std::size_t>(n) + 1, 1.0);
  d.YSteps.assign(static_cast<std::size_t>(n) + 1, 1.0);
  d.FieldValues.assign(static_cast<std::size_t>(n + 1) * (n + 1), 0.0);
  d.FieldMin = 1e306;
  d.FieldMax = -1e306;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double v =
          std::sin(6.0 * j / n) * std::cos(5.0 * i / n) + 0.3 * std::sin(ridges * i / n);
      d.Field(i, j) = v;
      d.FieldMin = std::min(d.FieldMin, v);
      d.FieldMax = std::max(d.FieldMax, v);
    }
}

}  // namespace olma_bench
