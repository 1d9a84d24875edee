// Scaling, projecting and drawing one set into the 640 x 480 framebuffer, for three grid sizes,
// with the peak resident memory of the process.

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>

#include "app/program.h"
#include "console/headless.h"
#include "platform/posix_system.h"

namespace {

class BenchSystem : public olma::PosixSystem {
 public:
  std::string ExecutablePath() override { return "/tmp/olma-bench"; }
  void Sleep(std::chrono::milliseconds) override {}
};

// Peak resident set size of this process in MB.
double PeakResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BM_DrawOneSet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool framed = state.range(1) != 0;
  olma::HeadlessDisplay display;
  olma::ScriptKeyboard keys;
  BenchSystem system;
  olma::Program p(display, keys, system);
  p.g.ColourTable = olma::InitialColourTable();
  p.ProbeDisplayModes();
  olma::DataFiles& d = p.data;
  d.NodeCountX = d.NodeCountY = n;
  d.XSteps.assign(static_cast<std::size_t>(n) + 1, 1.0);
  d.YSteps.assign(static_cast<std::size_t>(n) + 1, 1.0);
  d.FieldValues.assign(static_cast<std::size_t>(n + 1) * (n + 1), 0.0);
  d.FieldMin = 1e306;
  d.FieldMax = -1e306;
  // A wavy surface with ridges in both directions, so that much of it is hidden.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double v = std::sin(6.0 * j / n) * std::cos(5.0 * i / n) + 0.3 * std::sin(40.0 * i / n);
      d.Field(i, j) = v;
      d.FieldMin = std::min(d.FieldMin, v);
      d.FieldMax = std::max(d.FieldMax, v);
    }
  const std::vector<double> values = d.FieldValues;
  olma::FieldDrawing& f = p.drawing;
  f.BeginGraphics(4, framed);
  f.PrepareGrid();
  f.geometry = olma::MakeGeometry(f.layout);
  for (auto _ : state) {
    state.PauseTiming();
    d.FieldValues = values;
    std::fill(f.Horizon.begin(), f.Horizon.end(), 0);
    state.ResumeTiming();
    f.ScaleSet();
    f.ProjectSet();
    f.DrawSet();
    benchmark::DoNotOptimize(p.console.graphics().pixels().data());
  }
  state.counters["peak_resident_MB"] = PeakResidentMB();
}
BENCHMARK(BM_DrawOneSet)
    ->ArgsProduct({{50, 200, 1000}, {0, 1}})
    ->ArgNames({"nodes", "framed"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
