#pragma once
// What every OLMA algorithm program shares: finding its own folder, reading the work file,
// writing the three data files of one output set, and the run that ties them together.
//
// The contract with the front end: the work file d505.wrk next to the program holds the begin
// and end output numbers, one per line. For every number n from begin to end the program writes
// d505_NNN.0 (x spacings), d505_NNN.1 (y spacings) and d505_NNN.2 (field values), NNN being n
// zero-padded to three digits, and deletes the work file only when all of them were written.
// A work file left behind tells the front end that the run failed.
//
// Only the C++ standard library and POSIX calls are used, so a program can be built anywhere with
//   g++ -std=c++20 -O2 -I examples/common examples/d505_000.cpp -o d505_000.exe

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace olma_sample {

// The folder of the running executable, ending in "/"; empty when it cannot be found.
inline std::string ProgramDirectory() {
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      const auto slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

struct OutputRange {
  long begin = 0;
  long end = -1;
};

// The most sets one run writes: a bound against a mistyped range filling the disk.
constexpr long kMaxSets = 10000;
// Output numbers are named with digits only, so they cannot be negative.
constexpr long kMaxNumber = 99999;

// Parses one line of the work file: blanks around an optional sign and decimal digits.
inline bool ParseWholeNumber(const std::string& line, long& value) {
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (i < line.size() && blank(line[i])) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  const std::size_t digitsStart = i;
  long v = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    if (v > kMaxNumber) return false;
    v = v * 10 + (line[i++] - '0');
  }
  if (i == digitsStart) return false;
  while (i < line.size() && blank(line[i])) ++i;
  if (i != line.size()) return false;
  value = negative ? -v : v;
  return true;
}

// Reads the begin and end numbers. The front end writes " 201" CR LF " 211" CR LF; lines
// ended by LF alone, extra blanks and empty lines after the two numbers are accepted as well.
inline bool ReadWorkFile(const std::string& path, OutputRange& range, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the work file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  if (in.bad()) {
    error = "cannot read the work file " + path;
    return false;
  }
  long numbers[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    if (static_cast<std::size_t>(k) >= lines.size() || !ParseWholeNumber(lines[k], numbers[k])) {
      error = "the work file " + path + " is malformed: line " + std::to_string(k + 1) +
              " must hold the " + (k == 0 ? "begin" : "end") + " number";
      return false;
    }
  }
  for (std::size_t k = 2; k < lines.size(); ++k) {
    if (lines[k].find_first_not_of(" \t\r") != std::string::npos) {
      error = "the work file " + path + " is malformed: more than two numbers";
      return false;
    }
  }
  if (numbers[0] < 0 || numbers[1] < 0) {
    error = "the work file " + path + " asks for negative output numbers";
    return false;
  }
  if (numbers[1] >= numbers[0] && numbers[1] - numbers[0] + 1 > kMaxSets) {
    error = "the work file " + path + " asks for more than " + std::to_string(kMaxSets) +
            " output sets";
    return false;
  }
  range.begin = numbers[0];
  range.end = numbers[1];
  return true;
}

// An output number as it appears in file names: at least three digits.
inline std::string NumberText(long n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

// A value in the data files: -1.234567E+02, with a blank in place of the sign when positive so
// that the columns line up.
inline std::string FormatValue(double value) {
  if (value == 0.0) value = 0.0;  // no "-0.000000E+00"
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "% .6E", value);
  return buffer;
}

// Node positions 0 = p[0] < ... < p[count-1] = length, crowded around `centre`: the node
// density is 1 + strength * exp(-((s - centre) / width)^2), placed by inverting its integral.
inline std::vector<double> RefinedNodes(int count, double length, double centre, double width,
                                        double strength) {
  const int samples = 4000;
  std::vector<double> cumulative(samples + 1, 0.0);
  auto density = [&](double s) {
    const double d = (s - centre) / width;
    return 1.0 + strength * std::exp(-d * d);
  };
  const double ds = length / samples;
  for (int k = 1; k <= samples; ++k)
    cumulative[k] = cumulative[k - 1] + 0.5 * ds * (density((k - 1) * ds) + density(k * ds));
  std::vector<double> nodes(count);
  int k = 0;
  for (int i = 0; i < count; ++i) {
    const double target = cumulative[samples] * i / (count - 1);
    while (k < samples - 1 && cumulative[k + 1] < target) ++k;
    const double span = cumulative[k + 1] - cumulative[k];
    const double f = span > 0 ? (target - cumulative[k]) / span : 0.0;
    nodes[i] = (k + std::min(std::max(f, 0.0), 1.0)) * ds;
  }
  nodes.front() = 0.0;
  nodes.back() = length;
  return nodes;
}

// The spacings between neighbouring nodes, with the unused last value (0) that the x-step and
// y-step files carry.
inline std::vector<double> StepsOf(const std::vector<double>& nodes) {
  std::vector<double> steps(nodes.size(), 0.0);
  for (std::size_t k = 0; k + 1 < nodes.size(); ++k) steps[k] = nodes[k + 1] - nodes[k];
  return steps;
}

// One output set: the grid and the field at its nodes, row by row (y-node i, x-node j at
// values[i * xSteps.size() + j]).
struct DataSet {
  std::vector<double> xSteps, ySteps;
  std::string xComment, yComment;
  // Ten header lines and the line after them; none may hold a comma or a double quote, or
  // the reader would split or join them.
  std::vector<std::string> header;
  std::string columnsNote;
  std::vector<double> values;
};

// A name beside `path` that no other process can guess.
inline std::string UnguessableName(const std::string& path) {
  unsigned char random[8] = {};
  std::ifstream source("/dev/urandom", std::ios::binary);
  source.read(reinterpret_cast<char*>(random), sizeof random);
  if (!source) {
    const auto seed = static_cast<unsigned long long>(getpid()) * 0x9E3779B97F4A7C15ull ^
                      static_cast<unsigned long long>(std::time(nullptr));
    std::memcpy(random, &seed, sizeof random);
  }
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = path + ".";
  for (unsigned char c : random) name += kDigits[c % 36];
  return name + ".tmp";
}

// Writes a file under a temporary name and renames it into place, so that a reader never sees
// a half-written file under the real name. The temporary file is made new (never a link or a
// file someone planted), and the rename replaces whatever stood at `path`, a link included.
inline bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                                std::string& error) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = UnguessableName(path);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = "cannot create a file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  bool ok = true;
  while (ok && left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  if (!ok) error = "cannot write " + temporary + ": " + std::strerror(errno);
  if (close(fd) != 0 && ok) {
    ok = false;
    error = "cannot write " + temporary + ": " + std::strerror(errno);
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
  }
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

inline std::string StepFile(std::size_t count, const std::string& comment,
                            const std::vector<double>& steps) {
  std::string text = std::to_string(count) + "\r\n" + comment + "\r\n";
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (k) text += ' ';
    text += FormatValue(steps[k]);
  }
  return text + "\r\n";
}

inline bool WriteDataSet(const std::string& directory, long number, const DataSet& set,
                         std::string& error) {
  const std::size_t nx = set.xSteps.size(), ny = set.ySteps.size();
  if (nx < 2 || ny < 2 || set.values.size() != nx * ny || set.header.size() != 10) {
    error = "internal error: inconsistent output set";
    return false;
  }
  for (double v : set.values) {
    if (!std::isfinite(v)) {
      error = "the solution is no longer finite at set " + std::to_string(number);
      return false;
    }
  }
  std::string field;
  for (const auto& line : set.header) field += line + "\r\n";
  field += set.columnsNote + "\r\n";
  for (std::size_t i = 0; i < ny; ++i) {
    for (std::size_t j = 0; j < nx; ++j) {
      if (j) field += ' ';
      field += FormatValue(set.values[i * nx + j]);
    }
    field += "\r\n\r\n";  // each row is followed by an empty separator line
  }
  const std::string base = directory + "d505_" + NumberText(number);
  return WriteFileAtomically(base + ".0", StepFile(nx, set.xComment, set.xSteps), error) &&
         WriteFileAtomically(base + ".1", StepFile(ny, set.yComment, set.ySteps), error) &&
         WriteFileAtomically(base + ".2", field, error);
}

// A time-stepping method as the run sees it: level 0 is the initial state, and every further
// level is one output interval later.
class Solver {
 public:
  virtual ~Solver() = default;
  // What the progress lines call the method, e.g. "Heat equation".
  virtual std::string Name() const = 0;
  // Advances the solution to the output level (levels only ever increase).
  virtual void AdvanceTo(long level) = 0;
  virtual double Time() const = 0;
  // The current solution as an output set with the given number.
  virtual DataSet Output(long number) const = 0;
};

inline std::string ShortNumber(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The whole run of an algorithm program; returns the exit status.
inline int RunSample(Solver& solver) {
  const std::string name = solver.Name();
  auto fail = [&](const std::string& message) {
    std::cerr << name << ": " << message << "\n";
    return 1;
  };
  const std::string directory = ProgramDirectory();
  if (directory.empty()) return fail("cannot find the program's own folder");
  const std::string workFile = directory + "d505.wrk";
  OutputRange range;
  std::string error;
  if (!ReadWorkFile(workFile, range, error)) return fail(error);

  if (range.begin > range.end) {
    std::cout << name << ": no output numbers from " << range.begin << " to " << range.end
              << ", nothing to compute" << std::endl;
  } else {
    std::cout << name << ": computing sets " << range.begin << " to " << range.end << std::endl;
  }
  for (long n = range.begin; n <= range.end; ++n) {
    solver.AdvanceTo(n - range.begin);
    std::cout << name << ": writing set " << n << " (t = " << ShortNumber(solver.Time()) << ")"
              << std::endl;
    if (!WriteDataSet(directory, n, solver.Output(n), error)) return fail(error);
  }
  if (std::remove(workFile.c_str()) != 0)
    return fail("cannot delete the work file " + workFile + ": " + std::strerror(errno));
  std::cout << name << ": done" << std::endl;
  return 0;
}

}  // namespace olma_sample
