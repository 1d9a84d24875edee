// The floor OLMA's whole `--render --format sixel` process is measured against: the same picture
// (steps files, the field file, a slanted surface with hidden lines, a sixel picture file) made
// the way a purpose-built tool would, in one pass over each file, with nothing of OLMA linked in.
//
// Usage: olma_floor_pipeline FOLDER NUMBER OUT
// reads FOLDER/d505_NNN.0, .1 and .2 and writes the 640 x 480 picture as a two-colour sixel
// image to OUT. Status 0 when the picture was written, 1 when a file could not be read or did not
// hold what it should, 2 for a wrong command line. With OLMA_TIMINGS=1 it ends with one line on
// standard error of where its time went, as olma --render does, for the benchmark report.

#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "minimal_horizon.h"

namespace {

// The phases' times in milliseconds, when asked for.
struct Phases {
  bool on = false;
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  double read = 0, convert = 0, draw = 0, encode = 0, write = 0;
  void Lap(double& total) {
    if (!on) return;
    const auto now = std::chrono::steady_clock::now();
    total += std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
  }
};

// A file's bytes, in a buffer that is not cleared first: read() fills it at once.
struct Bytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0, capacity = 0;
  const char* begin() const { return data.get(); }
  const char* end() const { return data.get() + size; }
};

// The whole file in one read(), as a tool that knows its files are a few megabytes would.
bool ReadWhole(const std::string& path, Bytes& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  const auto wanted = static_cast<std::size_t>(st.st_size);
  if (wanted > bytes.capacity) {
    bytes.data.reset(new char[wanted]);
    bytes.capacity = wanted;
  }
  std::size_t done = 0;
  while (done < wanted) {
    const ssize_t got = read(fd, bytes.data.get() + done, wanted - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  bytes.size = done;
  return true;
}

// Moves p past `lines` line ends.
const char* SkipLines(const char* p, const char* end, int lines) {
  for (; lines > 0 && p < end; ++p)
    if (*p == '\n') --lines;
  return p;
}

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

// The next number at or after p (blanks, commas and line ends between numbers), or false.
bool NextNumber(const char*& p, const char* end, double& value) {
  while (p < end && IsSeparator(*p)) ++p;
  if (p < end && *p == '+') ++p;
  const auto r = fast_float::from_chars(p, end, value);
  if (r.ec != std::errc{}) return false;
  p = r.ptr;
  return true;
}

// A steps file: the node count, a comment line, then count spacings (the last one unused).
bool ReadSteps(const std::string& path, int& count, std::vector<double>& steps) {
  Bytes bytes;
  if (!ReadWhole(path, bytes)) return false;
  const char* p = bytes.begin();
  const char* end = bytes.end();
  double n = 0;
  if (!NextNumber(p, end, n) || n < 2 || n > 100000) return false;
  count = static_cast<int>(n);
  p = SkipLines(p, end, 2);
  steps.resize(static_cast<std::size_t>(count));
  for (double& s : steps)
    if (!NextNumber(p, end, s)) return false;
  steps.pop_back();
  return true;
}

// The field file in one pass: one read(), then each value converted into the array with the
// range kept on the way, as a tool that needs the range only after the last value would.
bool ReadField(const std::string& path, std::size_t count, std::vector<double>& values,
               Phases& phases) {
  Bytes bytes;
  if (!ReadWhole(path, bytes)) return false;
  phases.Lap(phases.read);
  const char* p = SkipLines(bytes.begin(), bytes.end(), 11);
  const char* end = bytes.end();
  values.resize(count);
  double low = 0, high = 0;
  for (std::size_t k = 0; k < count; ++k) {
    double& v = values[k];
    if (!NextNumber(p, end, v)) return false;
    if (k == 0 || v < low) low = v;
    if (k == 0 || v > high) high = v;
  }
  phases.Lap(phases.convert);
  // A flat field has no surface to draw.
  return high > low;
}

void AppendRun(std::string& out, char sixel, int count) {
  if (count >= 4) {
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "!%d", count);
    out.append(buffer, static_cast<std::size_t>(n));
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// One colour's sixels of a band, run-length coded, trailing empty columns left out.
void AppendBand(std::string& out, const std::vector<std::uint8_t>& masks) {
  int end = static_cast<int>(masks.size());
  while (end > 0 && masks[static_cast<std::size_t>(end) - 1] == 0) --end;
  for (int x = 0; x < end;) {
    int run = 1;
    while (x + run < end && masks[static_cast<std::size_t>(x + run)] == masks[x]) ++run;
    AppendRun(out, static_cast<char>('?' + masks[x]), run);
    x += run;
  }
}

// Black ground, white lines: colour 0 where a pixel is 0, colour 1 where it is 1.
std::string EncodeSixel(const floor_pipeline::Bitmap& b) {
  const int bands = (b.height + 5) / 6;
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(b.width) + ";" +
                    std::to_string(bands * 6) + "#0;2;0;0;0#1;2;100;100;100";
  const auto w = static_cast<std::size_t>(b.width);
  std::vector<std::uint8_t> ink(w), ground(w);
  for (int band = 0; band < bands; ++band) {
    std::fill(ink.begin(), ink.end(), 0);
    for (int r = 0; r < 6 && band * 6 + r < b.height; ++r) {
      const std::uint8_t* row = &b.pixels[static_cast<std::size_t>(band * 6 + r) * w];
      for (std::size_t x = 0; x < w; ++x) ink[x] |= static_cast<std::uint8_t>((row[x] & 1) << r);
    }
    for (std::size_t x = 0; x < w; ++x) ground[x] = static_cast<std::uint8_t>(~ink[x] & 63);
    out += "#0";
    AppendBand(out, ground);
    out += "$#1";
    AppendBand(out, ink);
    if (band + 1 < bands) out += '-';
  }
  out += "\x1b\\";
  return out;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return close(fd) == 0 && done == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER NUMBER OUT\n", argv[0]);
    return 2;
  }
  Phases phases;
  const char* timings = std::getenv("OLMA_TIMINGS");
  phases.on = timings && std::string(timings) == "1";
  char number[16];
  std::snprintf(number, sizeof number, "%03d", std::atoi(argv[2]));
  const std::string base = std::string(argv[1]) + "/d505_" + number;
  int nx = 0, ny = 0;
  std::vector<double> xsteps, ysteps, values;
  if (!ReadSteps(base + ".0", nx, xsteps) || !ReadSteps(base + ".1", ny, ysteps) ||
      !ReadField(base + ".2", static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), values,
                 phases)) {
    std::fprintf(stderr, "%s: cannot read the set %s\n", argv[0], base.c_str());
    return 1;
  }
  floor_pipeline::Bitmap bitmap;
  floor_pipeline::DrawSurface(values.data(), nx, ny, xsteps.data(), ysteps.data(), bitmap);
  phases.Lap(phases.draw);
  const std::string sixel = EncodeSixel(bitmap);
  phases.Lap(phases.encode);
  const bool written = WriteWhole(argv[3], sixel);
  phases.Lap(phases.write);
  if (!written) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
    return 1;
  }
  if (phases.on)
    std::fprintf(stderr, "floor: timings (ms): read=%f convert=%f draw=%f encode=%f write=%f\n",
                 phases.read, phases.convert, phases.draw, phases.encode, phases.write);
  return 0;
}
