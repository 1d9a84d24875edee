// Reading a 1000 x 1000 field file of each number form with the data-file reader, side by side with
// std::from_chars, fast_float and the reader's own conversion parsing the same numbers from memory.

#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "bench_program.h"
#include "draw/decimal.h"
#include "draw/field_reader.h"
#include "errors/error_handler.h"
#include "platform/posix_system.h"

namespace {

constexpr int kNodes = 1000;

// The number forms of the reader's rows: what printf's %.6E writes for values up to 999 (the
// program's own files), %.17g (Python's repr), mantissas longer than 19 digits, exponents near
// the ends of the range, the same with D for E, and subnormals.
constexpr const char* kForms[] = {"%.6E",       "%.17g",    "long mantissa", "exponent near 300",
                                  "D exponent", "subnormal"};
constexpr int kFormCount = static_cast<int>(std::size(kForms));

std::string NumberOfForm(int form, std::mt19937& random) {
  std::uniform_real_distribution<double> value(-999.0, 999.0);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  std::uniform_int_distribution<int> digit(0, 9);
  char buf[64];
  const double sign = random() % 2 ? -1.0 : 1.0;
  switch (form) {
    case 0:
      std::snprintf(buf, sizeof buf, "%.6E", value(random));
      return buf;
    case 1:
      std::snprintf(buf, sizeof buf, "%.17g",
                    sign * unit(random) * std::pow(10.0, static_cast<int>(random() % 9) - 4));
      return buf;
    case 2: {
      std::string t = sign < 0 ? "-" : "";
      t += static_cast<char>('1' + random() % 9);
      t += '.';
      for (int i = 0; i < 26; ++i) t += static_cast<char>('0' + digit(random));
      return t + "E+" + std::to_string(random() % 10);
    }
    case 3:
    case 4: {
      const int exponent = static_cast<int>(280 + random() % 28) * (random() % 2 ? -1 : 1);
      std::snprintf(buf, sizeof buf, "%.16E", sign * unit(random) * std::pow(10.0, exponent));
      std::string t = buf;
      if (form == 4) t[t.find('E')] = 'D';
      return t;
    }
    default:
      std::snprintf(buf, sizeof buf, "%.16E",
                    sign * unit(random) * std::pow(10.0, -310 - static_cast<int>(random() % 13)));
      return buf;
  }
}

struct FieldFile {
  std::string path;
  std::string bytes;
  std::string libraryBytes;    // the same with E for D, for the conversions that know no D
  std::size_t firstValue = 0;  // offset of the first number
  explicit FieldFile(int form) {
    path = (std::filesystem::temp_directory_path() /
            ("olma-bench-field-" + std::to_string(getpid()) + "-" + std::to_string(form) + ".2"))
               .string();
    std::string text;
    for (int k = 1; k <= 10; ++k) text += "Title line " + std::to_string(k) + "\r\n";
    text += "field values\r\n";
    firstValue = text.size();
    std::mt19937 random(42);
    for (int i = 1; i <= kNodes; ++i) {
      for (int j = 1; j <= kNodes; ++j) {
        text += NumberOfForm(form, random);
        text += j < kNodes ? " " : "\r\n";
      }
      text += "\r\n";
    }
    bytes = text;
    libraryBytes = text;
    for (std::size_t i = firstValue; i < libraryBytes.size(); ++i)
      if (libraryBytes[i] == 'D') libraryBytes[i] = 'E';
    std::ofstream(path, std::ios::binary) << text;
  }
  ~FieldFile() { std::filesystem::remove(path); }
};

FieldFile& File(int form = 0) {
  static std::unique_ptr<FieldFile> files[kFormCount];
  if (!files[form]) files[form] = std::make_unique<FieldFile>(form);
  return *files[form];
}

// What a reader needs: an error handler and the files.
struct Context {
  olma::ErrorHandler errors;
  olma_bench::BenchSystem system;
};

// The reading sequence of a field file as the drawing has it: the end test before every
// item, each value stored in the row, the line after each row skipped. Returns the values read.
[[gnu::noinline]] std::size_t ReadField(Context& c, const std::string& path, double* out) {
  olma::FieldReader reader(c.errors, c.system);
  reader.Open(path);
  for (int k = 1; k <= 10; ++k)
    if (!reader.AtEnd()) reader.ReadText();
  reader.SkipLine();
  std::size_t n = 0;
  for (int i = 1; i <= kNodes; ++i) {
    for (int j = 1; j <= kNodes; ++j) {
      if (reader.AtEnd()) return n;
      out[n++] = reader.ReadNumber();
    }
    if (reader.AtEnd()) return n;
    reader.SkipLine();
  }
  reader.Close();
  return n;
}

// A reader written for the job with fast_float, the fastest exact conversion at hand, and no
// rules of ours: blanks and line ends skipped, each number converted and stored, until the
// bytes end. It reads the bytes from memory, while the data-file reader reads the file.
template <typename Convert>
[[gnu::noinline]] std::size_t ParseNumbers(const std::string& bytes, std::size_t from, double* out,
                                           Convert convert) {
  const char* p = bytes.data() + from;
  const char* end = bytes.data() + bytes.size();
  std::size_t n = 0;
  for (;;) {
    while (p < end && (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t')) ++p;
    if (p == end) break;
    const char* after = convert(p, end, out[n]);
    if (!after) break;
    ++n;
    p = after;
  }
  return n;
}

// Each a type of its own, so that every loop above is made with its conversion inline.
constexpr auto kWithFastFloat = [](const char* p, const char* end, double& v) -> const char* {
  const auto r = fast_float::from_chars(p, end, v);
  return r.ec == std::errc{} ? r.ptr : nullptr;
};

constexpr auto kWithFromChars = [](const char* p, const char* end, double& v) -> const char* {
  const auto r = std::from_chars(p, end, v);
  return r.ec == std::errc{} ? r.ptr : nullptr;
};

// The reader's own conversion alone on the same bytes in memory: what the reading would cost
// without the file, its buffer and the separator rules.
constexpr auto kWithOwnConversion = [](const char* p, const char* end, double& v) {
  return olma::FastDecimal(p, end, v);
};

void BM_ScanFieldFile(benchmark::State& state) {
  Context c;
  FieldFile& f = File();
  std::vector<double> out(static_cast<std::size_t>(kNodes) * kNodes);
  for (auto _ : state) benchmark::DoNotOptimize(ReadField(c, f.path, out.data()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(f.bytes.size()));
}
BENCHMARK(BM_ScanFieldFile)->Unit(benchmark::kMillisecond);

void BM_FromCharsSameNumbers(benchmark::State& state) {
  FieldFile& f = File();
  std::vector<double> out(static_cast<std::size_t>(kNodes) * kNodes);
  for (auto _ : state)
    benchmark::DoNotOptimize(ParseNumbers(f.bytes, f.firstValue, out.data(), kWithFromChars));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(f.bytes.size() - f.firstValue));
}
BENCHMARK(BM_FromCharsSameNumbers)->Unit(benchmark::kMillisecond);

// All four in the same iteration, in turn, so that the ratios compare runs under the same
// conditions; one run for each number form. The library conversions read E where the file has
// D. Every side's million values must be the same bits.
void BM_ScanVersusFromChars(benchmark::State& state) {
  Context c;
  const int form = static_cast<int>(state.range(0));
  FieldFile& f = File(form);
  state.SetLabel(kForms[form]);
  const std::size_t count = static_cast<std::size_t>(kNodes) * kNodes;
  std::vector<double> scan(count), library(count), fast(count), alone(count);
  double scanSeconds = 0, parseSeconds = 0, fastSeconds = 0, aloneSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const std::size_t a = ReadField(c, f.path, scan.data());
    auto t1 = std::chrono::steady_clock::now();
    const std::size_t b =
        ParseNumbers(f.libraryBytes, f.firstValue, library.data(), kWithFromChars);
    auto t2 = std::chrono::steady_clock::now();
    const std::size_t d = ParseNumbers(f.libraryBytes, f.firstValue, fast.data(), kWithFastFloat);
    auto t3 = std::chrono::steady_clock::now();
    const std::size_t e = ParseNumbers(f.bytes, f.firstValue, alone.data(), kWithOwnConversion);
    auto t4 = std::chrono::steady_clock::now();
    const auto same = [&](const std::vector<double>& x) {
      return std::memcmp(x.data(), fast.data(), count * sizeof(double)) == 0;
    };
    if (a != count || b != count || d != count || e != count || !same(scan) || !same(library) ||
        !same(alone))
      state.SkipWithError("the readings differ");
    scanSeconds += std::chrono::duration<double>(t1 - t0).count();
    parseSeconds += std::chrono::duration<double>(t2 - t1).count();
    fastSeconds += std::chrono::duration<double>(t3 - t2).count();
    aloneSeconds += std::chrono::duration<double>(t4 - t3).count();
  }
  const double n = static_cast<double>(state.iterations());
  const double numbersMB = static_cast<double>(f.bytes.size() - f.firstValue) / 1e6;
  // Each side's speed over the same bytes of numbers (the header the reader also reads is a
  // few hundred bytes), so the ratio of the speeds is that of the times.
  state.counters["scan_MBps"] = numbersMB * n / scanSeconds;
  state.counters["from_chars_MBps"] = numbersMB * n / parseSeconds;
  state.counters["scan_vs_from_chars"] = parseSeconds / scanSeconds;
  state.counters["fast_float_MBps"] = numbersMB * n / fastSeconds;
  state.counters["scan_vs_fast_float"] = fastSeconds / scanSeconds;
  state.counters["conversion_alone_MBps"] = numbersMB * n / aloneSeconds;
}
BENCHMARK(BM_ScanVersusFromChars)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("form")
    ->DenseRange(0, kFormCount - 1)
    ->MinTime(1.0);

}  // namespace
