// Bytes and time of the terminal writer for the program's own screens: the first paint of the
// start-up screen (the About box over the desktop) and the bar moving in the Some pull-down,
// recorded from the whole program on the headless devices.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/program.h"
#include "platform/posix_system.h"
#include "screen/headless.h"
#include "terminal/terminal_writer.h"

namespace {

using olma::Key;
using olma::TextScreen;

class BenchSystem : public olma::PosixSystem {
 public:
  explicit BenchSystem(std::string exe) : exe_(std::move(exe)) {}
  std::string ExecutablePath() override { return exe_; }
  void Sleep(std::chrono::milliseconds) override {}

 private:
  std::string exe_;
};

// Keeps the screen shown at every real wait for a key.
class RecordingKeyboard : public olma::ScriptKeyboard {
 public:
  explicit RecordingKeyboard(const olma::HeadlessDisplay& display) : display_(display) {}
  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override {
    if (!(timeout && timeout->count() == 0) && !display_.textFrames.empty())
      frames.push_back(display_.textFrames.back());
    return ScriptKeyboard::Read(timeout);
  }
  std::vector<TextScreen> frames;

 private:
  const olma::HeadlessDisplay& display_;
};

// frames[0]: the About box at start-up; frames[2..7]: the Some pull-down with the bar on each
// item in turn and back on the first.
const std::vector<TextScreen>& Frames() {
  static const std::vector<TextScreen> frames = [] {
    const auto dir =
        std::filesystem::temp_directory_path() / ("olma-bench-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    olma::HeadlessDisplay display;
    RecordingKeyboard keys(display);
    BenchSystem system((dir / "olma").string());
    {
      olma::Program program(display, keys, system);
      keys.Type(Key::Char(27)).Type(Key::Char(13));
      for (int i = 0; i < 5; ++i) keys.Type(Key::Extended(olma::scan::kDown));
      keys.Type(Key::Extended(olma::scan::kAltX));
      program.Run();
    }
    std::filesystem::remove_all(dir);
    return keys.frames;
  }();
  return frames;
}

const olma::WriterOptions kOptions{olma::ColourMode::k16, 0, 0};

void BM_StartUpFirstPaint(benchmark::State& state) {
  const auto& frames = Frames();
  if (frames.size() < 8) {
    state.SkipWithError("the program did not reach the pull-down");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = olma::RenderFrame(nullptr, frames[0], kOptions);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StartUpFirstPaint);

// The five moves of the bar, one frame each; the largest is reported.
void BM_PullDownHighlightMove(benchmark::State& state) {
  const auto& frames = Frames();
  if (frames.size() < 8) {
    state.SkipWithError("the program did not reach the pull-down");
    return;
  }
  std::size_t largest = 0;
  for (auto _ : state) {
    for (std::size_t i = 3; i < 8; ++i) {
      std::string out = olma::RenderFrame(&frames[i - 1], frames[i], kOptions);
      largest = std::max(largest, out.size());
      benchmark::DoNotOptimize(out);
    }
  }
  state.counters["bytes"] = static_cast<double>(largest);
}
BENCHMARK(BM_PullDownHighlightMove);

}  // namespace
