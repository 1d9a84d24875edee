// Algorithm 001: a vibrating membrane released from a bump.
//
// Solves u_tt = c^2 (u_xx + u_yy) on [0, 2] x [0, 1.5] with the edges fixed (u = 0), starting
// at rest from a Gaussian bump, by the leapfrog scheme (central differences in time and space)
// on a uniform grid. The time step is half the CFL limit, so the scheme is stable and the
// discrete energy is conserved: the waves run out from the bump, reflect at the edges with the
// sign reversed and interfere. Output set begin + m is the displacement at t = m * 0.1; the
// first set is the initial displacement.

#include <cmath>
#include <vector>

#include "olma_algorithm.h"

namespace {

using olma_sample::DataSet;

class Membrane : public olma_sample::Solver {
 public:
  Membrane() : u_(kNx * kNy, 0.0), previous_(u_), next_(u_) {
    for (int i = 1; i + 1 < kNy; ++i) {
      for (int j = 1; j + 1 < kNx; ++j) {
        const double dx = j * kH - kBumpX, dy = i * kH - kBumpY;
        u_[Index(i, j)] = kAmplitude * std::exp(-(dx * dx + dy * dy) / (kRadius * kRadius));
      }
    }
    const double cfl = kH / (kSpeed * std::sqrt(2.0));
    stepsPerOutput_ = static_cast<long>(std::ceil(kOutputInterval / (0.5 * cfl)));
    dt_ = kOutputInterval / static_cast<double>(stepsPerOutput_);
    r2_ = (kSpeed * dt_ / kH) * (kSpeed * dt_ / kH);
    // At rest the solution is even in time, so the level before the start is u(-dt) = u(dt)
    // = u0 + dt^2/2 c^2 lap(u0); with it the first step has the same form as every other.
    for (int i = 1; i + 1 < kNy; ++i)
      for (int j = 1; j + 1 < kNx; ++j)
        previous_[Index(i, j)] = u_[Index(i, j)] + 0.5 * r2_ * Laplacian(i, j);
  }

  std::string Name() const override { return "Vibrating membrane"; }

  void AdvanceTo(long level) override {
    while (level_ < level) {
      for (long s = 0; s < stepsPerOutput_; ++s) Step();
      ++level_;
    }
  }

  double Time() const override { return static_cast<double>(level_) * kOutputInterval; }

  DataSet Output(long number) const override {
    std::vector<double> steps(kNx, kH), ySteps(kNy, kH);
    steps.back() = 0.0;
    ySteps.back() = 0.0;
    DataSet set;
    set.xSteps = steps;
    set.ySteps = ySteps;
    set.xComment = "x spacings of the membrane grid (uniform)";
    set.yComment = "y spacings of the membrane grid (uniform)";
    set.header = {
        "OLMA sample algorithm 001",
        "Vibrating membrane u_tt = c^2 (u_xx + u_yy)",
        "Leapfrog scheme on a uniform grid",
        "Membrane 0 <= x <= 2 and 0 <= y <= 1.5 with fixed edges",
        "Initial state: Gaussian bump at x = 0.7 and y = 0.6 released at rest",
        "Wave speed c = 1",
        "Output set " + std::to_string(number),
        "Time t = " + olma_sample::ShortNumber(Time()),
        "Time steps per output interval: " + std::to_string(stepsPerOutput_),
        "Field: displacement",
    };
    set.columnsNote = "Rows follow y from 0 to 1.5; each row lists the x nodes from 0 to 2";
    set.values = u_;
    return set;
  }

 private:
  static constexpr int kNx = 41, kNy = 31;
  static constexpr double kH = 0.05;  // 2 / 40 along x and 1.5 / 30 along y
  static constexpr double kBumpX = 0.7, kBumpY = 0.6, kRadius = 0.18, kAmplitude = 1.0;
  static constexpr double kSpeed = 1.0;
  static constexpr double kOutputInterval = 0.1;

  static int Index(int i, int j) { return i * kNx + j; }

  // The five-point Laplacian times h^2.
  double Laplacian(int i, int j) const {
    return u_[Index(i + 1, j)] + u_[Index(i - 1, j)] + u_[Index(i, j + 1)] + u_[Index(i, j - 1)] -
           4.0 * u_[Index(i, j)];
  }

  void Step() {
    for (int i = 1; i + 1 < kNy; ++i)
      for (int j = 1; j + 1 < kNx; ++j)
        next_[Index(i, j)] = 2.0 * u_[Index(i, j)] - previous_[Index(i, j)] + r2_ * Laplacian(i, j);
    previous_.swap(u_);
    u_.swap(next_);
  }

  std::vector<double> u_, previous_, next_;
  long stepsPerOutput_ = 1;
  double dt_ = 0.0;
  double r2_ = 0.0;
  long level_ = 0;
};

}  // namespace

int main() {
  Membrane membrane;
  return olma_sample::RunSample(membrane);
}
