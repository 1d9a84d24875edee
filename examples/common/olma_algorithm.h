#pragma once
// What every OLMA algorithm program shares: finding its own folder, reading the work file,
// writing the three data files of one output set, and the run that ties them together.
//
// The contract with the front end: the work file d505.wrk next to the program holds the begin
// and end output numbers, one per line. For every number n from begin to end the program writes
// d505_NNN.0 (x spacings), d505_NNN.1 (y spacings) and d505_NNN.2 (field values), NNN being n
// zero-padded to three digits, and deletes the work file only when all of them were written.
// A work file left behind tells the front end that the run failed. The program is started with
// no arguments, in the front end's current directory, which need not be its own folder.
//
// A set the front end would not draw as written (see `olma --check`) is refused before any of its
// files is written: RefusalOf says why, naming the set, the value and the rule.
//
// Only the C++ standard library and POSIX calls are used, so a program can be built anywhere with
//   g++ -std=c++20 -O2 -I examples/common my_method.cpp -o build/d505_004.exe

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
  // Ten header lines; none may hold a comma or a double quote, or the reader would split or
  // join them. Then the line after them, which the reader skips.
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

inline std::string ShortNumber(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// What the sets written so far in one run have in common, for the rules that hold over a run:
// the drawing shows every set of the range on the grid of the last one, scaled by the range of
// values of them all.
struct RunRecord {
  bool any = false;
  long firstNumber = 0;
  std::vector<double> xSteps, ySteps;
  double low = 0, high = 0;
};

// One way the drawing can be shown: a graphics mode in one layout, as `olma --check` names it.
struct DrawingView {
  int mode, width, height, textHeight;
  bool framed;
};
inline const std::vector<DrawingView>& DrawingViews() {
  static const std::vector<DrawingView> views = {
      {2, 640, 200, 8, false},   {2, 640, 200, 8, true},   {8, 640, 200, 8, false},
      {8, 640, 200, 8, true},    {9, 640, 350, 14, false}, {9, 640, 350, 14, true},
      {11, 640, 480, 14, false}, {11, 640, 480, 14, true}, {12, 640, 480, 14, false},
      {12, 640, 480, 14, true}};
  return views;
}

// The drawing's rounding into 16 bits (halves to even); false where it stops with error 6.
inline bool DrawingRound16(double value, int& out) {
  if (!(value > -65536.0 && value < 65536.0)) return false;
  const double r = std::nearbyint(value);
  if (r < -32768.0 || r > 32767.0) return false;
  out = static_cast<int>(r);
  return true;
}

// Empty when OLMA would draw the set as written, after the sets already in `run`; else why not,
// naming the value, the set and the rule, in the words of `olma --check`.
inline std::string RefusalOf(long number, const DataSet& set, const RunRecord& run) {
  const std::string name = "set " + std::to_string(number) + ": ";
  const std::size_t nx = set.xSteps.size(), ny = set.ySteps.size();
  if (nx < 2 || ny < 2 || nx > 32767 || ny > 32767)
    return name + "the node counts " + std::to_string(nx) + " x " + std::to_string(ny) +
           " are not from 2 to 32767";
  if (set.values.size() != nx * ny)
    return name + "it has " + std::to_string(set.values.size()) + " values; " +
           std::to_string(nx * ny) + " expected, one for each node";
  if (set.header.size() != 10)
    return name + "it has " + std::to_string(set.header.size()) + " header lines; 10 expected";
  auto oneLine = [](const std::string& text) {
    return text.find_first_of(std::string("\r\n\x1a", 3)) == std::string::npos &&
           text.size() < 65536;
  };
  for (std::size_t k = 0; k < 10; ++k) {
    const std::string& line = set.header[k];
    if (line.find(',') != std::string::npos)
      return name + "header line " + std::to_string(k + 1) + " \"" + line +
             "\" holds a comma, which ends the item there: the field would be read one item late";
    if (line.find('"') != std::string::npos)
      return name + "header line " + std::to_string(k + 1) + " \"" + line +
             "\" holds a double quote, which starts a quoted item: the field would be read out "
             "of step";
    if (!oneLine(line))
      return name + "header line " + std::to_string(k + 1) +
             " is not one line (a line break, a Ctrl-Z or more than 65535 bytes)";
  }
  for (const std::string* line : {&set.columnsNote, &set.xComment, &set.yComment})
    if (!oneLine(*line))
      return name + "the comment \"" + *line +
             "\" is not one line (a line break, a Ctrl-Z or more than 65535 bytes)";
  const std::vector<double>* steps[2] = {&set.xSteps, &set.ySteps};
  const char* axis[2] = {"x", "y"};
  double span[2] = {0, 0};
  for (int e = 0; e < 2; ++e) {
    const std::vector<double>& s = *steps[e];
    for (std::size_t k = 0; k < s.size(); ++k)
      if (!std::isfinite(s[k]))
        return name + axis[e] + " spacing " + std::to_string(k + 1) + " is " + ShortNumber(s[k]) +
               ": every value must be a finite number";
    for (std::size_t k = 0; k + 1 < s.size(); ++k) span[e] += s[k];
    if (span[e] == 0)
      return name + "the " + axis[e] + " spacings add up to 0: the grid has no " +
             (e == 0 ? "width" : "depth") + " and the drawing stops with error 11";
    // 423 is the widest the drawing scales a span to (the width of a row on the screen).
    if (!std::isfinite(span[e]) || !std::isfinite(423.0 / span[e]))
      return name + "the " + axis[e] + " spacings add up to " + ShortNumber(span[e]) +
             ", which the drawing cannot scale to the screen: it stops with error 6";
  }
  double low = set.values[0], high = set.values[0];
  for (std::size_t k = 0; k < set.values.size(); ++k) {
    const double v = set.values[k];
    if (!std::isfinite(v))
      return name + "the value at x node " + std::to_string(k % nx + 1) + " of row " +
             std::to_string(k / nx + 1) + " is " + ShortNumber(v) +
             ": every value must be a finite number";
    low = std::min(low, v);
    high = std::max(high, v);
  }
  if (run.any) {
    if (run.xSteps.size() != nx || run.ySteps.size() != ny)
      return name + "its grid of " + std::to_string(nx) + " x " + std::to_string(ny) +
             " nodes differs from set " + std::to_string(run.firstNumber) + "'s " +
             std::to_string(run.xSteps.size()) + " x " + std::to_string(run.ySteps.size()) +
             ": every set of a run must have the same node counts";
    for (int e = 0; e < 2; ++e) {
      const std::vector<double>& first = e == 0 ? run.xSteps : run.ySteps;
      for (std::size_t k = 0; k + 1 < first.size(); ++k)
        if ((*steps[e])[k] != first[k])
          return name + axis[e] + " spacing " + std::to_string(k + 1) + " is " +
                 ShortNumber((*steps[e])[k]) + " but " + ShortNumber(first[k]) + " in set " +
                 std::to_string(run.firstNumber) +
                 ": the drawing draws every set of a run on the grid of the last one";
    }
    low = std::min(low, run.low);
    high = std::max(high, run.high);
  }
  const double spread = high - low;
  if (high > low && !std::isfinite(spread))
    return name + "the values run from " + ShortNumber(low) + " to " + ShortNumber(high) +
           ", a span beyond the largest number: the drawing stops with error 6";
  for (const DrawingView& view : DrawingViews()) {
    const std::string in =
        " (in mode " + std::to_string(view.mode) + (view.framed ? " framed)" : " full screen)");
    // The drawing's layout and its arithmetic, step by step.
    const int areaTop = view.framed ? 10 + view.textHeight : 0, bottom = view.height - 1;
    const int x0 = 10, x1 = view.width - 1 - 10, y0 = 10, y1 = bottom - areaTop - 10;
    const int dx = static_cast<int>(std::nearbyint((x1 - x0) / 3.0));
    const int dy = static_cast<int>(std::nearbyint((y1 - y0) / 2.0));
    const int wX = x1 - dx, wY = dy - y0, hZ = y1 - dy;
    const double zScale = high > low ? hZ / spread : 0.0;
    if (high > low && !std::isfinite(zScale))
      return name + "the values span only " + ShortNumber(spread) +
             ", too little to scale the picture's height by: the drawing stops with error 6";
    const double sx = wX / span[0], sy = wY / span[1], sk = (dx - x0) / span[1];
    std::vector<double> columnX(nx);
    double cx = 0, lowX = 0, highX = 0;
    for (std::size_t j = 0; j < nx; ++j) {
      columnX[j] = sx * cx + dx;
      cx += set.xSteps[j];
      int x = 0;
      if (!DrawingRound16(columnX[j], x) || x < 0 || x >= view.width)
        return name + "x spacing " + std::to_string(j) + " (" +
               ShortNumber(set.xSteps[j > 0 ? j - 1 : 0]) + ") puts x node " +
               std::to_string(j + 1) + " off the screen (columns 0 to " +
               std::to_string(view.width - 1) + "): the drawing stops with error " +
               (DrawingRound16(columnX[j], x) ? "9" : "6");
      if (j == 0 || columnX[j] < lowX) lowX = columnX[j];
      if (j == 0 || columnX[j] > highX) highX = columnX[j];
    }
    double cy = 0;
    for (std::size_t i = 0; i < ny; ++i) {
      const double back = sk * cy;
      int base = 0, a = 0, b = 0;
      const std::string spacing =
          i == 0 ? ""
                 : "y spacing " + std::to_string(i) + " (" + ShortNumber(set.ySteps[i - 1]) + ") ";
      if (!DrawingRound16(dy - sy * cy, base))
        return name + spacing + "puts row " + std::to_string(i + 1) +
               " beyond the heights the drawing can convert: it stops with error 6" + in;
      cy += set.ySteps[i];
      if (!DrawingRound16(lowX - back, a) || !DrawingRound16(highX - back, b) || a < 0 ||
          b >= view.width)
        return name + spacing + "slants row " + std::to_string(i + 1) +
               " off the screen (columns 0 to " + std::to_string(view.width - 1) +
               "): the drawing stops with error 9";
      if (!(high > low)) continue;
      double rowLow = set.values[i * nx], rowHigh = rowLow;
      for (std::size_t j = 1; j < nx; ++j) {
        rowLow = std::min(rowLow, set.values[i * nx + j]);
        rowHigh = std::max(rowHigh, set.values[i * nx + j]);
      }
      int hl = 0, hh = 0;
      if (!DrawingRound16(zScale * (rowLow - low) + base, hl) ||
          !DrawingRound16(zScale * (rowHigh - low) + base, hh))
        return name + spacing + "puts row " + std::to_string(i + 1) +
               " beyond the heights the drawing can convert: it stops with error 6" + in;
      if (hh > bottom || hl < 0)
        return name + spacing + "puts row " + std::to_string(i + 1) + " at heights " +
               std::to_string(hl) + " to " + std::to_string(hh) +
               ", off the screen (heights 0 to " + std::to_string(bottom) +
               "): the drawing would leave part of it out" + in;
    }
  }
  return {};
}

// Notes a set that was written in the run's record.
inline void Record(RunRecord& run, long number, const DataSet& set) {
  double low = set.values[0], high = set.values[0];
  for (double v : set.values) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  if (!run.any) {
    run.any = true;
    run.firstNumber = number;
    run.xSteps = set.xSteps;
    run.ySteps = set.ySteps;
    run.low = low;
    run.high = high;
  }
  run.low = std::min(run.low, low);
  run.high = std::max(run.high, high);
}

// Writes the three files of a set, or none: a set that OLMA would not draw as written is
// refused before anything is written (with `error` saying why), and any files of its number
// left from an earlier run are removed, so that no old picture stands in for it.
inline bool WriteDataSet(const std::string& directory, long number, const DataSet& set,
                         std::string& error, RunRecord* run = nullptr) {
  const RunRecord none;
  const std::string base = directory + "d505_" + NumberText(number);
  error = RefusalOf(number, set, run ? *run : none);
  if (!error.empty()) {
    for (const char* extension : {".0", ".1", ".2"}) std::remove((base + extension).c_str());
    return false;
  }
  const std::size_t nx = set.xSteps.size(), ny = set.ySteps.size();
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
  const bool written =
      WriteFileAtomically(base + ".0", StepFile(nx, set.xComment, set.xSteps), error) &&
      WriteFileAtomically(base + ".1", StepFile(ny, set.yComment, set.ySteps), error) &&
      WriteFileAtomically(base + ".2", field, error);
  if (!written) {
    for (const char* extension : {".0", ".1", ".2"}) std::remove((base + extension).c_str());
    return false;
  }
  if (run) Record(*run, number, set);
  return true;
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
  RunRecord run;
  for (long n = range.begin; n <= range.end; ++n) {
    solver.AdvanceTo(n - range.begin);
    std::cout << name << ": writing set " << n << " (t = " << ShortNumber(solver.Time()) << ")"
              << std::endl;
    if (!WriteDataSet(directory, n, solver.Output(n), error, &run)) return fail(error);
  }
  // One value over the whole run leaves the drawing nothing to scale by.
  if (run.any && run.low == run.high) {
    for (long n = range.begin; n <= range.end; ++n)
      for (const char* extension : {".0", ".1", ".2"})
        std::remove((directory + "d505_" + NumberText(n) + extension).c_str());
    return fail("every value of sets " + std::to_string(range.begin) + " to " +
                std::to_string(range.end) + " is " + ShortNumber(run.low) +
                ": the drawing needs at least two different values (it would stop with error 11)");
  }
  if (std::remove(workFile.c_str()) != 0)
    return fail("cannot delete the work file " + workFile + ": " + std::strerror(errno));
  std::cout << name << ": done" << std::endl;
  return 0;
}

}  // namespace olma_sample
