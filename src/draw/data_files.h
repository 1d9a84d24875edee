#pragma once
// The numbered data files: finding them, and the first pass that checks every set and finds the
// common value range.

#include <string>
#include <vector>

namespace olma {

class Program;

class DataFiles {
 public:
  explicit DataFiles(Program& p) : p_(p) {}

  // Both return false when they ended the drawing command (after their message, or on Esc).
  bool FindDataFiles();
  bool ScanDataFiles();

  int FirstNumber = 0;
  int LastNumber = -1;
  std::string TopicPrefix;
  int NodeCountX = 0;
  int NodeCountY = 0;
  std::vector<double> XSteps;
  std::vector<double> YSteps;
  // (NodeCountY + 1) x (NodeCountX + 1), row-major: element (i, j) at i * (NodeCountX + 1) + j.
  std::vector<double> FieldValues;
  std::vector<std::string> HeaderItems;
  double FieldMin = 1.0E+306;
  double FieldMax = -1.0E+306;

 private:
  Program& p_;
};

}  // namespace olma
