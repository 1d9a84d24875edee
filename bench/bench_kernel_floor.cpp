// The drawing kernel (scale, project and draw one set, full screen in the 16-colour VGA mode)
// against the minimal renderer of bench/floor on the same numbers, timed in turn in the same
// run: olma_ms and floor_ms are medians over the pairs, ratio is olma_ms / floor_ms. Both take
// the value range as known from reading the values (the program's first pass finds it). The
// pictures are compared once: lit pixels on both sides and the pixels that differ.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "bench_program.h"
#include "floor/minimal_horizon.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Fewer pairs than this make a poor median; slow sizes get extra pairs after the timed loop.
constexpr std::size_t kMinimumPairs = 7;

void BM_KernelVersusFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  olma_bench::BenchSurface bench;
  olma::FieldSet& d = bench.set;
  olma_bench::FillWavySurface(bench, n, 40.0);
  const std::vector<double> original = d.values;

  // The same numbers as the minimal renderer takes them: rows packed, the spacings it uses.
  const std::vector<double> packed = d.values;
  const std::vector<double> xsteps(d.stepsX.begin(), d.stepsX.begin() + n - 1);
  const std::vector<double> ysteps(d.stepsY.begin(), d.stepsY.begin() + n - 1);

  olma::SurfaceRenderer& f = bench.surface;
  bench.Begin(4, false);
  f.PrepareGrid(d);
  f.geometry = olma::MakeGeometry(f.layout);
  const olma::GraphicsScreen& screen = bench.screen;
  floor_pipeline::Bitmap bitmap;
  bitmap.width = screen.width();
  bitmap.height = screen.height();

  using Clock = std::chrono::steady_clock;
  std::vector<double> olmaMs, floorMs;
  auto pair = [&] {
    d.values = original;
    std::fill(f.Horizon.begin(), f.Horizon.end(), 0);
    const auto a = Clock::now();
    f.ScaleSet(d, bench.range);
    f.ProjectSet(d);
    f.DrawSet(d);
    benchmark::DoNotOptimize(screen.pixels().data());
    const auto b = Clock::now();
    floor_pipeline::DrawSurface(packed.data(), n, n, xsteps.data(), ysteps.data(), bench.range.low,
                                bench.range.high, bitmap);
    benchmark::DoNotOptimize(bitmap.pixels.data());
    const auto c = Clock::now();
    olmaMs.push_back(std::chrono::duration<double, std::milli>(b - a).count());
    floorMs.push_back(std::chrono::duration<double, std::milli>(c - b).count());
  };

  // The benchmark's own time is that of a whole pair with the reset; the counters are the
  // figures.
  for (auto _ : state) pair();
  while (olmaMs.size() < kMinimumPairs) pair();

  double lit = 0, floorLit = 0, differ = 0;
  const std::vector<std::uint8_t>& pixels = screen.pixels();
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    const bool on = pixels[k] != 0, floorOn = bitmap.pixels[k] != 0;
    lit += on;
    floorLit += floorOn;
    differ += on != floorOn;
  }
  const double olma = Median(olmaMs), floor = Median(floorMs);
  state.counters["olma_ms"] = olma;
  state.counters["floor_ms"] = floor;
  state.counters["ratio"] = olma / floor;
  state.counters["pairs"] = static_cast<double>(olmaMs.size());
  state.counters["lit_olma"] = lit;
  state.counters["lit_floor"] = floorLit;
  state.counters["pixels_differ"] = differ;
}
BENCHMARK(BM_KernelVersusFloor)
    ->ArgName("nodes")
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
