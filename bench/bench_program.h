// The drawing core on its own graphics screen for the benchmarks, with a wavy surface to draw.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "draw/field_set.h"
#include "draw/surface.h"
#include "platform/posix_system.h"
#include "screen/graphics_screen.h"

namespace olma_bench {

class BenchSystem : public olma::PosixSystem {
 public:
  std::string ExecutablePath() override { return "/tmp/olma-bench"; }
  void Sleep(std::chrono::milliseconds) override {}
};

// A surface renderer over a screen of its own, as a batch drawing has it.
struct BenchSurface {
  olma::GraphicsScreen screen;
  olma::SurfaceRenderer surface{screen};
  olma::FieldSet set;
  olma::ValueRange range;

  // The mode in display-mode slot `slot` of a display that shows every mode, in the framed or
  // full-screen layout.
  void Begin(int slot, bool framed) {
    const olma::GraphicsMode& mode = olma::KnownGraphicsModes()[static_cast<std::size_t>(slot)];
    screen.SetMode(mode.number);
    surface.Begin(mode, framed);
  }
};

// An n x n surface with ridges in both directions, so that much of it is hidden; ridges sets how
// close the second set of ridges lie.
inline void FillWavySurface(BenchSurface& b, int n, double ridges) {
  olma::FieldSet& d = b.set;
  d.nodesX = d.nodesY = n;
  d.stepsX.assign(static_cast<std::size_t>(n), 1.0);
  d.stepsY.assign(static_cast<std::size_t>(n), 1.0);
  d.values.assign(d.cells(), 0.0);
  olma::RangeFinder range;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      d.at(i, j) = std::sin(6.0 * (j + 1) / n) * std::cos(5.0 * (i + 1) / n) +
                   0.3 * std::sin(ridges * (i + 1) / n);
    range.Add(d.row(i), n);
  }
  b.range = range.range();
}

}  // namespace olma_bench
