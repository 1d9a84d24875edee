// The bytes and the encoding time of a drawing's frames for sixel, kitty and symbol art, as the
// terminal gets them: 11 sets drawn one after the other in the framed layout (mode 12), each set
// as the program shows it (the area cleared with the strip's "Drawing (N) ..." and the bar at
// its start, the surface drawn with the bar nearly full, the bar full), then "Field was drawn !".
// The surfaces are wavy test surfaces, not the sample algorithm's data sets; the end-to-end
// figure for those is measured in a pseudo-terminal (see README).
//
// The terminal is 80 x 25 cells of 8 x 16 pixels that tells its pixel size, as xterm, mlterm and
// kitty do, so each method may send only what changed; "whole_*" counts what whole pictures of
// the same frames would take.
//
// Counters: sixel_bytes, kitty_bytes, symbols_bytes (all frames), whole_sixel_bytes,
// whole_kitty_bytes, encode_ms (the three methods' encoders over all frames, per iteration).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_program.h"
#include "terminal/graphics_encoders.h"

namespace {

using olma::GraphicsScreen;

// The frames of the 11-set drawing, built once.
const std::vector<GraphicsScreen>& Frames() {
  static const std::vector<GraphicsScreen> frames = [] {
    std::vector<GraphicsScreen> out;
    olma_bench::BenchSurface bench;
    olma::SurfaceRenderer& f = bench.surface;
    constexpr int kNodes = 30;
    olma_bench::FillWavySurface(bench, kNodes, 9.0);
    bench.Begin(4, true);
    GraphicsScreen& gs = bench.screen;
    for (int set = 201; set <= 211; ++set) {
      olma_bench::FillWavySurface(bench, kNodes, 5.0 + (set - 201));
      f.PrepareGrid(bench.set);
      f.geometry = olma::MakeGeometry(f.layout);
      gs.FillRectangle(0, 0, 639, f.layout.stripBottom, 0);
      gs.WriteText(1, 2, "<Esc> - Quit;   Drawing (" + std::to_string(set) + ") ...   ");
      gs.FillRectangle(0, f.layout.areaTop, 639, f.layout.areaBottom, 0);
      gs.Rectangle(0, f.layout.areaTop, 639, f.layout.areaBottom, f.FrameColour);
      f.DrawProgressBar(0, 4 * kNodes, 20, 1);
      out.push_back(gs);
      f.ScaleSet(bench.set, bench.range);
      f.ProjectSet(bench.set);
      f.DrawSet(bench.set);
      f.DrawProgressBar(4 * kNodes - 1, 4 * kNodes, 20, 0);
      out.push_back(gs);
      f.DrawProgressBar(4 * kNodes, 4 * kNodes, 20, 0);
      out.push_back(gs);
    }
    gs.FillRectangle(0, 0, 639, f.layout.stripBottom, 0);
    gs.WriteText(1, 2, "Field was drawn !");
    out.push_back(gs);
    return out;
  }();
  return frames;
}

// Bytes of all frames through a fresh encoder of this method.
std::size_t Encode(olma::GraphicsMethod method, const olma::EncoderSettings& settings,
                   const olma::TerminalGeometry& g, bool whole) {
  auto encoder = olma::MakeGraphicsEncoder(method, settings);
  std::size_t bytes = 0;
  for (const GraphicsScreen& frame : Frames()) {
    // A whole picture each time: the picture taken away first, as after a repaint.
    if (whole) encoder->Hide(g);
    bytes += encoder->Show(frame, g).size();
  }
  return bytes;
}

void BM_Frames_ElevenSets(benchmark::State& state) {
  const olma::TerminalGeometry g{80, 25, 640, 400};
  olma::EncoderSettings settings;
  settings.kittyFrameEdits = true;
  Frames();
  std::size_t sixel = 0, kitty = 0, symbols = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sixel = Encode(olma::GraphicsMethod::kSixel, settings, g, false);
    kitty = Encode(olma::GraphicsMethod::kKitty, settings, g, false);
    symbols = Encode(olma::GraphicsMethod::kSymbols, settings, g, false);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["frames"] = static_cast<double>(Frames().size());
  state.counters["sixel_bytes"] = static_cast<double>(sixel);
  state.counters["kitty_bytes"] = static_cast<double>(kitty);
  state.counters["symbols_bytes"] = static_cast<double>(symbols);
  state.counters["whole_sixel_bytes"] =
      static_cast<double>(Encode(olma::GraphicsMethod::kSixel, settings, g, true));
  state.counters["whole_kitty_bytes"] =
      static_cast<double>(Encode(olma::GraphicsMethod::kKitty, settings, g, true));
  state.counters["encode_ms"] = 1000.0 * seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Frames_ElevenSets)->Unit(benchmark::kMillisecond);

}  // namespace
