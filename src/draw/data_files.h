#pragma once
// The numbered data files: finding them, the rules by which a set's files are read, and the
// first pass that checks every set and finds the common value range.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draw/field_file.h"
#include "draw/field_set.h"
#include "draw/geometry.h"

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

// Each finished step stays on the screen this long before the next one.
constexpr std::chrono::milliseconds kStepPause{250};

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
  const FileNames& files() const { return files_; }
  // Whether tables of `bytes` fit in memory; otherwise the error handler is told (out of memory).
  bool CheckTableMemory(std::uint64_t bytes);

  int FirstNumber = 0;
  int LastNumber = -1;
  // The set last read, with the counts and spacings every set of the range is drawn by.
  FieldSet set;
  // The range of every set scanned.
  ValueRange range;

 private:
  // Re-creates the set's values for its counts and clears its header.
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
