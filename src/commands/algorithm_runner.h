#pragma once
// Running an algorithm program with the work file.

#include <string>

namespace olma {

class Program;

class AlgorithmRunner {
 public:
  explicit AlgorithmRunner(Program& p) : p_(p) {}
  void RunAlgorithm();

  std::string AlgorithmProgram;

 private:
  Program& p_;
};

}  // namespace olma
