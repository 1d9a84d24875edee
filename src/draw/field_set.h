#pragma once
// One set of a range as the drawing uses it: the node counts, the spacings between nodes, the
// values of every node and the header items, all counted from 0; and the range of values the
// sets of a drawing are scaled by.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace olma {

struct FieldSet {
  int nodesX = 0, nodesY = 0;
  // stepsX[k] is the spacing from column k to column k + 1; the file gives one per node, so the
  // last is read and never used (likewise stepsY for rows).
  std::vector<double> stepsX, stepsY;
  // nodesY rows of nodesX values, row-major; row 0 is the file's first, drawn at the back.
  std::vector<double> values;
  std::array<std::string, 10> header;

  double* row(int i) { return values.data() + static_cast<std::size_t>(i) * Width(); }
  const double* row(int i) const { return values.data() + static_cast<std::size_t>(i) * Width(); }
  double& at(int i, int j) { return row(i)[j]; }
  double at(int i, int j) const { return row(i)[j]; }
  std::size_t cells() const { return static_cast<std::size_t>(nodesY) * Width(); }
  // The bytes the values of a set of nx x ny nodes take.
  static std::uint64_t ValueBytes(int nx, int ny) {
    return static_cast<std::uint64_t>(nx > 0 ? nx : 0) *
           static_cast<std::uint64_t>(ny > 0 ? ny : 0) * sizeof(double);
  }

 private:
  std::size_t Width() const { return static_cast<std::size_t>(nodesX > 0 ? nodesX : 0); }
};

// The lowest and highest value the sets are scaled by.
struct ValueRange {
  double low = 0, high = 0;
};

// Finds the range of values row by row with the drawing's own comparisons, which pass over a
// value that is no number. It starts from bounds of 1.0E+306 (low) and -1.0E+306 (high), as the
// drawing always has, so a range never reaches past them.
class RangeFinder {
 public:
  void Add(const double* values, int n) {
    double low = low_, high = high_;
    for (int j = 0; j < n; ++j) {
      const double v = values[j];
      if (v < low) low = v;
      if (v > high) high = v;
    }
    low_ = low;
    high_ = high;
  }
  void Add(const ValueRange& range) {
    low_ = std::min(low_, range.low);
    high_ = std::max(high_, range.high);
  }
  ValueRange range() const { return {low_, high_}; }

 private:
  double low_ = 1.0E+306, high_ = -1.0E+306;
};

}  // namespace olma
