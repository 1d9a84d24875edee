// Pictures in batch: 1000 sets of 200 x 200 nodes drawn into PNG files with every core and with
// one. The sets are ten different surfaces, each under a hundred numbers (hard links), so that
// the folder stays small while every set is read, checked, drawn and written on its own.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/batch_render.h"
#include "ui/numbers.h"

namespace {

// Measures how many sets per second the batch renderer turns into pictures. The first call of
// Sets() writes the input folder, and the benchmark then points the file names and render options
// at it and times one RenderSets call for each job count. Both job counts read the same folder and
// write into its "out" subfolder, which goes away with the inputs when the program ends.
constexpr int kNodes = 200;
constexpr int kSets = 1000;
constexpr int kSurfaces = 10;
constexpr int kFirst = 1;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A folder of kSets numbered sets, removed at the end of the program.
struct SetFolder {
  std::filesystem::path path;
  SetFolder() {
    // mkdtemp replaces the X's in place, so the name has to be a writable string, and path is
    // taken from it only afterwards.
    std::string name = (std::filesystem::temp_directory_path() / "olma-bench-render-XXXXXX");
    if (!mkdtemp(name.data())) std::abort();
    path = name;
    // The node count, a text line, then 200 numbers: 199 steps of 1 and a closing 0. Both
    // directions share this text.
    std::string steps = std::to_string(kNodes) + "\r\nspacings\r\n";
    for (int k = 1; k <= kNodes; ++k) steps += k < kNodes ? "1 " : "0\r\n";
    char buf[32];
    for (int s = 0; s < kSurfaces; ++s) {
      std::string field;
      for (int k = 1; k <= 10; ++k) field += "title\r\n";
      field += "values\r\n";
      for (int i = 1; i <= kNodes; ++i) {
        for (int j = 1; j <= kNodes; ++j) {
          // The 0.3 * s phase shift is what makes the ten surfaces differ.
          const double v = std::sin(6.0 * j / kNodes + 0.3 * s) * std::cos(5.0 * i / kNodes) +
                           0.3 * std::sin(40.0 * i / kNodes);
          std::snprintf(buf, sizeof buf, "%.6E", v);
          field += buf;
          field += j < kNodes ? " " : "\r\n";
        }
        field += "\r\n";
      }
      const std::string base = "surface" + std::to_string(s);
      WriteFile(path / (base + ".0"), steps);
      WriteFile(path / (base + ".1"), steps);
      WriteFile(path / (base + ".2"), field);
    }
    for (int n = kFirst; n < kFirst + kSets; ++n) {
      // Neighbouring numbers get different surfaces: set 1 links to surface1, set 10 and set 1000
      // to surface0.
      const std::string surface = "surface" + std::to_string(n % kSurfaces);
      for (const char* e : {".0", ".1", ".2"})
        std::filesystem::create_hard_link(path / (surface + e),
                                          path / ("d505_" + olma::FormatNumber(n, 3) + e));
    }
    std::filesystem::create_directory(path / "out");
  }
  ~SetFolder() { std::filesystem::remove_all(path); }
};

SetFolder& Sets() {
  // Built on first use and kept until exit, so the second job count doesn't write the files again.
  static SetFolder folder;
  return folder;
}

void BM_RenderSets(benchmark::State& state) {
  // Fetched before the timed loop, which keeps the building of the folder out of the figures.
  SetFolder& sets = Sets();
  olma::FileNames files;
  files.FileBaseName = "d505";
  files.NumberedFilePrefix = (sets.path / "d505_").string();
  files.DataExtension0 = ".0";
  files.DataExtension1 = ".1";
  files.DataExtension2 = ".2";
  olma::RenderOptions options;
  options.begin = kFirst;
  options.end = kFirst + kSets - 1;
  options.out = (sets.path / "out").string();
  options.jobs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::ostringstream err;
    if (olma::RenderSets(options, files, err) != 0) {
      state.SkipWithError(("render failed: " + err.str()).c_str());
      break;
    }
  }
  state.counters["sets"] = kSets;
  state.counters["nodes"] = kNodes;
  state.counters["threads"] =
      options.jobs > 0 ? options.jobs : static_cast<int>(std::thread::hardware_concurrency());
  // kIsRate divides by the elapsed time, wall time here because of UseRealTime: 1000 sets in 4 s
  // give 250.
  state.counters["sets_per_second"] =
      benchmark::Counter(static_cast<double>(kSets) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
// jobs 0 is every core.
BENCHMARK(BM_RenderSets)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("jobs")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
