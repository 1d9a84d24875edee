// Algorithm 003: the heat equation on a cluster, with MPI.
//
// Solves u_t = a (u_xx + u_yy) on [0, 2] x [0, 1.5] with u = 0 on the edges, starting from two
// Gaussian hot spots, by explicit finite differences on a uniform 81 x 61 grid. The grid's rows
// are split into strips, one per MPI rank; before every step each rank swaps its edge rows
// with its neighbours (the halo rows), and for every output set rank 0 gathers the strips and
// writes the data files through olma_algorithm.h. Output set begin + m is the temperature at
// t = m * 0.005; the first set is the initial state.
//
// Every node is updated by the same arithmetic whatever the number of ranks, so any number of
// ranks writes the same bytes as the serial method, which `d505_003.exe --serial` runs without
// MPI. Started by OLMA with OLMA_LAUNCHER="mpirun -n 4" (or "srun -n 4"), or alone as one rank.
// Built by the project's build where Open MPI is installed, or by hand with
//   mpicxx -std=c++20 -O2 -I examples/common examples/d505_003.cpp -o build/d505_003.exe

#include <mpi.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "olma_algorithm.h"

namespace {

using olma_sample::DataSet;

constexpr int kNx = 81, kNy = 61;
constexpr double kH = 0.025;  // 2 / 80 along x and 1.5 / 60 along y
constexpr double kDiffusivity = 1.0;
constexpr double kOutputInterval = 0.005;

struct Spot {
  double x, y, radius, peak;
};
constexpr Spot kSpots[] = {{0.6, 0.5, 0.15, 100.0}, {1.35, 1.0, 0.2, 60.0}};

double InitialValue(int i, int j) {
  if (i == 0 || j == 0 || i + 1 == kNy || j + 1 == kNx) return 0.0;
  double u = 0.0;
  for (const Spot& s : kSpots) {
    const double dx = j * kH - s.x, dy = i * kH - s.y;
    u += s.peak * std::exp(-(dx * dx + dy * dy) / (s.radius * s.radius));
  }
  return u;
}

// A whole number of steps per output interval, each below the stability limit h^2 / (4 a).
long StepsPerOutput() {
  return static_cast<long>(std::ceil(kOutputInterval / (0.9 * kH * kH / (4.0 * kDiffusivity))));
}

// The new value of node j of `row` from the rows above and below: the serial method and the
// strips share it, so that both compute every node alike.
inline double Updated(const double* below, const double* row, const double* above, int j,
                      double factor) {
  return row[j] + factor * (row[j - 1] + row[j + 1] + below[j] + above[j] - 4.0 * row[j]);
}

DataSet Describe(long number, long level, long steps, const std::vector<double>& values) {
  std::vector<double> xSteps(kNx, kH), ySteps(kNy, kH);
  xSteps.back() = 0.0;
  ySteps.back() = 0.0;
  DataSet set;
  set.xSteps = xSteps;
  set.ySteps = ySteps;
  set.xComment = "x spacings of the heat equation grid (uniform)";
  set.yComment = "y spacings of the heat equation grid (uniform)";
  set.header = {
      "OLMA sample algorithm 003",
      "Two-dimensional heat equation u_t = a (u_xx + u_yy)",
      "Explicit finite differences in strips of rows over MPI ranks",
      "Plate 0 <= x <= 2 and 0 <= y <= 1.5 with u = 0 on the edges",
      "Initial state: Gaussian hot spots at (0.6 0.5) and (1.35 1)",
      "Diffusivity a = 1",
      "Output set " + std::to_string(number),
      "Time t = " + olma_sample::ShortNumber(static_cast<double>(level) * kOutputInterval),
      "Time steps per output interval: " + std::to_string(steps),
      "Field: temperature",
  };
  set.columnsNote = "Rows follow y from 0 to 1.5; each row lists the x nodes from 0 to 2";
  set.values = values;
  return set;
}

// The serial method: the whole grid in one process.
class SerialHeat : public olma_sample::Solver {
 public:
  SerialHeat() : u_(kNx * kNy), next_(kNx * kNy, 0.0), steps_(StepsPerOutput()) {
    for (int i = 0; i < kNy; ++i)
      for (int j = 0; j < kNx; ++j) u_[i * kNx + j] = InitialValue(i, j);
    factor_ = kDiffusivity * (kOutputInterval / static_cast<double>(steps_)) / (kH * kH);
  }
  std::string Name() const override { return "Heat equation (serial)"; }
  void AdvanceTo(long level) override {
    for (; level_ < level; ++level_) {
      for (long s = 0; s < steps_; ++s) {
        for (int i = 1; i + 1 < kNy; ++i) {
          const double* row = &u_[i * kNx];
          for (int j = 1; j + 1 < kNx; ++j)
            next_[i * kNx + j] = Updated(row - kNx, row, row + kNx, j, factor_);
        }
        u_.swap(next_);
      }
    }
  }
  double Time() const override { return static_cast<double>(level_) * kOutputInterval; }
  DataSet Output(long number) const override { return Describe(number, level_, steps_, u_); }

 private:
  std::vector<double> u_, next_;
  long steps_;
  double factor_ = 0.0;
  long level_ = 0;
};

// What rank 0 tells the others to do next; they follow until told to stop.
enum Order : long { kAdvance, kGather, kStop };

// The grid in strips: this rank's rows [first, first + count), with one halo row on each side.
class StripHeat : public olma_sample::Solver {
 public:
  StripHeat(int rank, int ranks) : rank_(rank), ranks_(ranks), steps_(StepsPerOutput()) {
    for (int r = 0; r < ranks_; ++r) {
      const int first = kNy * r / ranks_, last = kNy * (r + 1) / ranks_;
      counts_.push_back((last - first) * kNx);
      offsets_.push_back(first * kNx);
    }
    first_ = offsets_[rank_] / kNx;
    count_ = counts_[rank_] / kNx;
    u_.assign((count_ + 2) * kNx, 0.0);
    next_ = u_;
    for (int k = 0; k < count_; ++k)
      for (int j = 0; j < kNx; ++j) u_[(k + 1) * kNx + j] = InitialValue(first_ + k, j);
    factor_ = kDiffusivity * (kOutputInterval / static_cast<double>(steps_)) / (kH * kH);
  }

  std::string Name() const override { return "Heat equation"; }

  // Rank 0's calls from RunSample: each is sent to the other ranks first, which do the same.
  void AdvanceTo(long level) override {
    Tell(kAdvance, level);
    Advance(level);
  }
  double Time() const override { return static_cast<double>(level_) * kOutputInterval; }
  DataSet Output(long number) const override {
    Tell(kGather, number);
    return Describe(number, level_, steps_, Gather());
  }
  void Stop() const { Tell(kStop, 0); }

  // The other ranks: do as rank 0 says.
  void Follow() {
    while (true) {
      long order[2] = {kStop, 0};
      MPI_Bcast(order, 2, MPI_LONG, 0, MPI_COMM_WORLD);
      if (order[0] == kAdvance) {
        Advance(order[1]);
      } else if (order[0] == kGather) {
        Gather();
      } else {
        return;
      }
    }
  }

 private:
  void Tell(long what, long argument) const {
    long order[2] = {what, argument};
    MPI_Bcast(order, 2, MPI_LONG, 0, MPI_COMM_WORLD);
  }

  void Advance(long level) {
    const int above = rank_ > 0 ? rank_ - 1 : MPI_PROC_NULL;
    const int below = rank_ + 1 < ranks_ ? rank_ + 1 : MPI_PROC_NULL;
    for (; level_ < level; ++level_) {
      for (long s = 0; s < steps_; ++s) {
        // The halo rows: the first row goes up and the last row down, the neighbours' rows
        // come back into the rows around the strip.
        MPI_Sendrecv(&u_[kNx], kNx, MPI_DOUBLE, above, 0, &u_[(count_ + 1) * kNx], kNx, MPI_DOUBLE,
                     below, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        MPI_Sendrecv(&u_[count_ * kNx], kNx, MPI_DOUBLE, below, 1, &u_[0], kNx, MPI_DOUBLE, above,
                     1, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        for (int k = 1; k <= count_; ++k) {
          const int i = first_ + k - 1;
          if (i == 0 || i + 1 == kNy) continue;  // the edges stay at 0
          const double* row = &u_[k * kNx];
          for (int j = 1; j + 1 < kNx; ++j)
            next_[k * kNx + j] = Updated(row - kNx, row, row + kNx, j, factor_);
        }
        u_.swap(next_);
      }
    }
  }

  // The whole grid on rank 0 (empty elsewhere).
  std::vector<double> Gather() const {
    std::vector<double> all(rank_ == 0 ? kNx * kNy : 0);
    MPI_Gatherv(&u_[kNx], count_ * kNx, MPI_DOUBLE, all.data(), counts_.data(), offsets_.data(),
                MPI_DOUBLE, 0, MPI_COMM_WORLD);
    return all;
  }

  int rank_, ranks_;
  long steps_;
  std::vector<int> counts_, offsets_;
  int first_ = 0, count_ = 0;
  std::vector<double> u_, next_;
  double factor_ = 0.0;
  long level_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--serial") == 0) {
    SerialHeat heat;
    return olma_sample::RunSample(heat);
  }
  MPI_Init(&argc, &argv);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  int status = 0;
  if (ranks > kNy) {
    if (rank == 0)
      std::cerr << "Heat equation: " << ranks << " ranks for " << kNy
                << " rows of the grid; give at most " << kNy << "\n";
    status = 1;
  } else {
    StripHeat heat(rank, ranks);
    if (rank == 0) {
      const char* plural = ranks == 1 ? "" : "s";
      std::cout << heat.Name() << ": the grid's " << kNy << " rows in " << ranks << " strip"
                << plural << " over " << ranks << " rank" << plural << std::endl;
      status = olma_sample::RunSample(heat);
      heat.Stop();
    } else {
      heat.Follow();
    }
  }
  MPI_Finalize();
  return status;
}
