// Algorithm 000: heat spreading from a hot spot on a rectangular plate.
//
// Solves u_t = a (u_xx + u_yy) on [0, 2] x [0, 1.5] with u = 0 on the edges, starting from a
// Gaussian hot spot, by explicit finite differences on a grid that is finer around the spot.
// The time step keeps every update a weighted mean of the neighbours (all weights positive),
// so the scheme is stable and the temperature never leaves its initial range. Output set
// begin + m is the temperature at t = m * 0.005; the first set is the initial state.

#include <algorithm>
#include <cmath>
#include <vector>

#include "olma_algorithm.h"

namespace {

using olma_sample::DataSet;

class HeatEquation : public olma_sample::Solver {
 public:
  HeatEquation()
      : x_(olma_sample::RefinedNodes(kNx, kLx, kSpotX, 0.35, 2.5)),
        y_(olma_sample::RefinedNodes(kNy, kLy, kSpotY, 0.3, 2.5)),
        u_(kNx * kNy, 0.0),
        next_(u_) {
    for (int i = 1; i + 1 < kNy; ++i) {
      for (int j = 1; j + 1 < kNx; ++j) {
        const double dx = x_[j] - kSpotX, dy = y_[i] - kSpotY;
        u_[Index(i, j)] = kPeak * std::exp(-(dx * dx + dy * dy) / (kRadius * kRadius));
      }
    }
    // The largest step for which the centre weight 1 - dt a (2/(h- h+) + 2/(k- k+)) stays
    // positive at every node, with a margin, and a whole number of steps per output interval.
    double limit = kOutputInterval;
    for (int i = 1; i + 1 < kNy; ++i) {
      for (int j = 1; j + 1 < kNx; ++j) {
        const double hm = x_[j] - x_[j - 1], hp = x_[j + 1] - x_[j];
        const double km = y_[i] - y_[i - 1], kp = y_[i + 1] - y_[i];
        limit = std::min(limit, 1.0 / (kDiffusivity * (2.0 / (hm * hp) + 2.0 / (km * kp))));
      }
    }
    stepsPerOutput_ = static_cast<long>(std::ceil(kOutputInterval / (0.9 * limit)));
    dt_ = kOutputInterval / static_cast<double>(stepsPerOutput_);
  }

  std::string Name() const override { return "Heat equation"; }

  void AdvanceTo(long level) override {
    while (level_ < level) {
      for (long s = 0; s < stepsPerOutput_; ++s) Step();
      ++level_;
    }
  }

  double Time() const override { return static_cast<double>(level_) * kOutputInterval; }

  DataSet Output(long number) const override {
    DataSet set;
    set.xSteps = olma_sample::StepsOf(x_);
    set.ySteps = olma_sample::StepsOf(y_);
    set.xComment = "x spacings of the heat equation grid (finer around the hot spot)";
    set.yComment = "y spacings of the heat equation grid (finer around the hot spot)";
    set.header = {
        "OLMA sample algorithm 000",
        "Two-dimensional heat equation u_t = a (u_xx + u_yy)",
        "Explicit finite differences on a non-uniform grid",
        "Plate 0 <= x <= 2 and 0 <= y <= 1.5 with u = 0 on the edges",
        "Initial state: Gaussian hot spot at x = 0.6 and y = 0.5",
        "Diffusivity a = 1",
        "Output set " + std::to_string(number),
        "Time t = " + olma_sample::ShortNumber(Time()),
        "Time steps per output interval: " + std::to_string(stepsPerOutput_),
        "Field: temperature",
    };
    set.columnsNote = "Rows follow y from 0 to 1.5; each row lists the x nodes from 0 to 2";
    set.values = u_;
    return set;
  }

 private:
  static constexpr int kNx = 41, kNy = 31;
  static constexpr double kLx = 2.0, kLy = 1.5;
  static constexpr double kSpotX = 0.6, kSpotY = 0.5, kRadius = 0.15, kPeak = 100.0;
  static constexpr double kDiffusivity = 1.0;
  static constexpr double kOutputInterval = 0.005;

  static int Index(int i, int j) { return i * kNx + j; }

  void Step() {
    for (int i = 1; i + 1 < kNy; ++i) {
      const double km = y_[i] - y_[i - 1], kp = y_[i + 1] - y_[i];
      for (int j = 1; j + 1 < kNx; ++j) {
        const double hm = x_[j] - x_[j - 1], hp = x_[j + 1] - x_[j];
        const double c = u_[Index(i, j)];
        // Second differences on uneven spacing: the three-point formula weighted by the
        // neighbours' distances.
        const double uxx =
            2.0 / (hm + hp) * ((u_[Index(i, j + 1)] - c) / hp - (c - u_[Index(i, j - 1)]) / hm);
        const double uyy =
            2.0 / (km + kp) * ((u_[Index(i + 1, j)] - c) / kp - (c - u_[Index(i - 1, j)]) / km);
        next_[Index(i, j)] = c + dt_ * kDiffusivity * (uxx + uyy);
      }
    }
    u_.swap(next_);
  }

  std::vector<double> x_, y_;
  std::vector<double> u_, next_;
  long stepsPerOutput_ = 1;
  double dt_ = 0.0;
  long level_ = 0;
};

}  // namespace

int main() {
  HeatEquation heat;
  return olma_sample::RunSample(heat);
}
