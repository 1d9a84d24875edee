// Scaling, projecting and drawing one set into the 640 x 480 framebuffer, for three grid sizes,
// with the peak resident memory of the process; and the same for a display of symbol art.

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>

#include "bench_program.h"

namespace {

// Peak resident set size of this process in MB.
double PeakResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// dots: the display shows symbol art (80 x 25 cells of braille), so the drawing also draws the
// set at that dot grid.
void DrawOneSet(benchmark::State& state, bool dots) {
  const int n = static_cast<int>(state.range(0));
  const bool framed = state.range(1) != 0;
  olma_bench::BenchSurface bench;
  olma::SurfaceRenderer& f = bench.surface;
  if (dots) f.dotGrid = {160, 100};
  olma_bench::FillWavySurface(bench, n, 40.0);
  const std::vector<double> values = bench.set.values;
  bench.Begin(4, framed);
  f.PrepareGrid(bench.set);
  f.geometry = olma::MakeGeometry(f.layout);
  for (auto _ : state) {
    state.PauseTiming();
    bench.set.values = values;
    std::fill(f.Horizon.begin(), f.Horizon.end(), 0);
    state.ResumeTiming();
    f.ScaleSet(bench.set, bench.range);
    f.ProjectSet(bench.set);
    f.DrawSet(bench.set);
    benchmark::DoNotOptimize(bench.screen.pixels().data());
  }
  state.counters["peak_resident_MB"] = PeakResidentMB();
}

void BM_DrawOneSet(benchmark::State& state) {
  DrawOneSet(state, false);
}
BENCHMARK(BM_DrawOneSet)
    ->ArgsProduct({{50, 200, 1000}, {0, 1}})
    ->ArgNames({"nodes", "framed"})
    ->Unit(benchmark::kMillisecond);

// The same for a display of symbol art: what the dots cost on top.
void BM_DrawOneSetForSymbols(benchmark::State& state) {
  DrawOneSet(state, true);
}
BENCHMARK(BM_DrawOneSetForSymbols)
    ->ArgsProduct({{50, 200, 1000}, {1}})
    ->ArgNames({"nodes", "framed"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
