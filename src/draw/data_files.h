#pragma once
// The numbered data files: finding them, the rules by which a set's files are read, and the
// first pass that checks every set and finds the common value range.

#include <chrono>
#include <cstdint>
#include <functional>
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
class ToolkitState;
struct WorkingValues;

// The progress bars of both passes are this many cells wide.
constexpr int kProgressBarWidth = 20;
// Each finished step stays on the screen this long before the next one.
constexpr std::chrono::milliseconds kStepPause{250};

// The most memory the tables of one set may take; a larger grid ends in the error handler
// (out of memory) before anything is allocated.
constexpr std::uint64_t kMaxTableBytes = std::uint64_t{1} << 30;

// The bytes of the field table for a grid of nx by ny nodes.
std::uint64_t FieldTableBytes(int nx, int ny);
// Whether tables of `bytes` may be held: within the bound and the memory there is.
bool TablesFit(std::uint64_t bytes, System& sys);
// The name of one file of the set with this number text; extension 0, 1 or 2.
std::string SetFileName(const FileNames& files, const std::string& numberText, int extension);

// Why the reading of one file of a set stopped short, where the drawing says "Data files are
// incorrect !". The reading rules live in ReadStepFile and ReadFieldFile alone, so that the
// drawing's scan and the checker for algorithm writers cannot disagree.
enum class SetFault {
  kNone,
  kNoCount,            // a step file with nothing to read (empty, or not readable)
  kCountBelowTwo,      // a count under 2, or no number at all
  kCountDiffers,       // another count than the first set's
  kNoSpacings,         // a step file that ends after its count
  kTooFewSpacings,     // ... or before its last spacing
  kTooFewHeaderItems,  // a field file that ends inside its ten header items
  kNoSkippedLine,      // ... or right after them
  kTooFewValues,       // ... or inside the rows
  kNoLineAfterRow,     // ... or right after a row, before its separator line
  kItemTooLong,
  kStopped,  // the row callback asked to stop: not a fault of the file
};

// How a reading ended: the fault, the item that was due (a spacing, header item or value, from
// 1) and its row, and the byte offset in the file where the reading met the fault.
struct SetReading {
  SetFault fault = SetFault::kNone;
  int item = 0;
  int row = 0;
  std::uint64_t offset = 0;
  // The count did not fit in 16 bits: the error handler was told, and the count kept its value.
  bool countOverflow = false;
};

// The stretches of a file that one reading passed through, as byte offsets, in order: what a
// checker needs to say afterwards why the reading went wrong.
struct ReadTrace {
  enum class Part { kCount, kSkippedLine, kSpacings, kHeaderItem, kRow, kRowSeparator };
  struct Stretch {
    Part part;
    std::uint64_t begin, end;
  };
  std::vector<Stretch> stretches;
};

// Reads an x-step or y-step file: the count (which must be at least 2, and the first set's,
// which becomes the reference when `first`), a skipped line, then count spacings. The file is
// closed when it was read through, and left open after a fault.
SetReading ReadStepFile(FieldReader& file, ErrorHandler& errors, const std::string& path,
                        bool first, int& reference, int& count, std::vector<double>& steps,
                        ReadTrace* trace = nullptr);

// Reads a field file: ten header items, a skipped line, then ny rows of nx values, each row
// followed by a line that is skipped. Row i is read into row(i)[1..nx]; afterRow(i) is asked
// after each row and false stops the reading. The file is left open for the caller to close.
SetReading ReadFieldFile(FieldReader& file, const std::string& path, int nx, int ny,
                         std::vector<std::string>& header, const std::function<double*(int)>& row,
                         const std::function<bool(int)>& afterRow, ReadTrace* trace = nullptr);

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
  std::string SetFileName(const std::string& numberText, int extension) const {
    return olma::SetFileName(files_, numberText, extension);
  }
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
