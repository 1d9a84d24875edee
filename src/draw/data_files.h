#pragma once
// The numbered data files: finding them, and the first pass that checks every set and finds the
// common value range.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace olma {

class Console;
class ErrorHandler;
class FieldReader;
class Keys;
class MessageBoxes;
class System;
class TextOutput;
struct FileNames;
struct ToolkitState;
struct WorkingValues;

// The progress bars of both passes are this many cells wide.
constexpr int kProgressBarWidth = 20;
// Each finished step stays on the screen this long before the next one.
constexpr std::chrono::milliseconds kStepPause{250};

// The most memory the tables of one set may take; a larger grid ends in the error handler
// (out of memory) before anything is allocated.
constexpr std::uint64_t kMaxTableBytes = std::uint64_t{1} << 30;

class DataFiles {
 public:
  DataFiles(Console& console, System& sys, ErrorHandler& errors, TextOutput& out, Keys& keys,
            MessageBoxes& boxes, ToolkitState& state, const WorkingValues& working,
            const FileNames& files)
      : console_(console),
        sys_(sys),
        errors_(errors),
        out_(out),
        keys_(keys),
        boxes_(boxes),
        state_(state),
        working_(working),
        files_(files) {}

  // Both return false when they ended the drawing command (after their message, or on Esc).
  bool FindDataFiles();
  bool ScanDataFiles();

  // The name of one file of the set with this number text; extension 0, 1 or 2.
  std::string SetFileName(const std::string& numberText, int extension) const;
  // Whether tables of `bytes` fit in memory; otherwise the error handler is told (out of memory).
  bool CheckTableMemory(std::uint64_t bytes);

  // Element (i, j) of FieldValues.
  double& Field(int i, int j) {
    return FieldValues[static_cast<std::size_t>(i) * static_cast<std::size_t>(NodeCountX + 1) +
                       static_cast<std::size_t>(j)];
  }
  double* FieldRow(int i) { return &Field(i, 0); }

  int FirstNumber = 0;
  int LastNumber = -1;
  std::string TopicPrefix;
  int NodeCountX = 0;
  int NodeCountY = 0;
  std::vector<double> XSteps;
  std::vector<double> YSteps;
  // (NodeCountY + 1) x (NodeCountX + 1), row-major: element (i, j) at i * (NodeCountX + 1) + j.
  std::vector<double> FieldValues;
  // Elements 1 to 10; element 0 is unused.
  std::vector<std::string> HeaderItems;
  double FieldMin = 1.0E+306;
  double FieldMax = -1.0E+306;

 private:
  // Reads an x-step or y-step file; false when it is incorrect.
  bool ReadStepFile(FieldReader& file, const std::string& name, bool first, int& reference,
                    int& count, std::vector<double>& steps);
  // Re-creates FieldValues for the current counts and clears HeaderItems.
  bool CreateFieldTable();
  // "Data files are incorrect !" after closing the file (and the progress box when open).
  bool Incorrect(FieldReader& file, bool inBox);
  void Pause();

  Console& console_;
  System& sys_;
  ErrorHandler& errors_;
  TextOutput& out_;
  Keys& keys_;
  MessageBoxes& boxes_;
  ToolkitState& state_;
  const WorkingValues& working_;
  const FileNames& files_;
};

}  // namespace olma
