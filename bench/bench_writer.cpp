// Bytes and time of the terminal writer for the two frames that matter most: the first paint
// of the desktop and a one-line highlight moving along a row.

#include <benchmark/benchmark.h>

#include "terminal/terminal_writer.h"

namespace {

using olma::Cell;
using olma::TextScreen;

TextScreen Desktop() {
  TextScreen s;
  s.ShowCursor(false);
  s.FillBlank(1, 1, 1, 80, 0x70);
  for (int r = 2; r <= 24; ++r) {
    for (int c = 1; c <= 80; ++c) s.Put(r, c, Cell{0xB0, 0x71});
  }
  s.FillBlank(25, 1, 25, 80, 0x70);
  return s;
}

// The desktop with a 20-cell highlight in row 1 starting at `column`.
TextScreen WithHighlight(int column) {
  TextScreen s = Desktop();
  for (int c = column; c < column + 20; ++c) s.Put(1, c, Cell{'x', 0x20});
  return s;
}

void FirstPaint(benchmark::State& state, olma::ColourMode mode) {
  const TextScreen desktop = Desktop();
  const olma::WriterOptions options{mode, 0, 0};
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = olma::RenderFrame(nullptr, desktop, options);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void MoveHighlight(benchmark::State& state, olma::ColourMode mode) {
  const TextScreen from = WithHighlight(1);
  const TextScreen to = WithHighlight(21);
  const olma::WriterOptions options{mode, 0, 0};
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = olma::RenderFrame(&from, to, options);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(FirstPaint, colours16, olma::ColourMode::k16);
BENCHMARK_CAPTURE(FirstPaint, linux8, olma::ColourMode::kLinux8);
BENCHMARK_CAPTURE(FirstPaint, truecolour, olma::ColourMode::kTrueColour);
BENCHMARK_CAPTURE(MoveHighlight, colours16, olma::ColourMode::k16);
BENCHMARK_CAPTURE(MoveHighlight, truecolour, olma::ColourMode::kTrueColour);

}  // namespace
