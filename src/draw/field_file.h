#pragma once
// The one reader of the numbered data files: the step files and the field file of a set, by the
// rules both the drawing and the checker for algorithm writers go by, into a FieldSet.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draw/field_set.h"

namespace olma {

class ErrorHandler;
class FieldReader;
class System;
struct FileNames;

// The most memory the tables of one set may take; a larger grid ends in the error handler
// (out of memory) before anything is allocated.
constexpr std::uint64_t kMaxTableBytes = std::uint64_t{1} << 30;

// The bytes of the field table for a grid of nx by ny nodes, by which a grid is allowed.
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
// 1) and its row (from 1), and the byte offset in the file where the reading met the fault.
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
// which becomes the reference when `first`), a skipped line, then count spacings into steps[0]
// to steps[count - 1]. The file is closed when it was read through, and left open after a fault.
SetReading ReadStepFile(FieldReader& file, ErrorHandler& errors, const std::string& path,
                        bool first, int& reference, int& count, std::vector<double>& steps,
                        ReadTrace* trace = nullptr);

// How a field file is read: checked, with every end of the file before its last row a fault
// (the scan); or trusted, as a file the scan passed, where an end met is a read past the end in
// the error handler (the interactive drawing's second read).
enum class FieldRead { kChecked, kTrusted };

// Reads a field file: ten header items, a skipped line, then ny rows of nx values, each row
// followed by a line that is skipped. Row i (from 0) is read into row(i)[0 .. nx - 1];
// afterRow(i) is asked after each row and false stops the reading. The file is left open for the
// caller to close.
SetReading ReadFieldFile(FieldReader& file, const std::string& path, int nx, int ny,
                         std::array<std::string, 10>& header,
                         const std::function<double*(int)>& row,
                         const std::function<bool(int)>& afterRow, ReadTrace* trace = nullptr,
                         FieldRead how = FieldRead::kChecked);

// The scan of one set on its own, without a screen: whether its three files are there, its step
// files (its counts its own), the memory its table needs (out of memory through the error
// handler), the values and their range. keep(nx, ny), asked once the counts are known, says
// whether every value goes into `set` (else the rows pass through one row's room). `stop` is
// asked after each row. The set passed when `found`, the reading's fault is kNone and the
// table was not refused.
struct SetScan {
  bool found = true;
  SetReading reading;
  bool tableRefused = false;  // the memory check failed (and the error handler was told)
  bool kept = false;          // the set holds every value
  ValueRange range;
};
SetScan ScanSet(FieldReader& file, ErrorHandler& errors, System& sys, const FileNames& files,
                const std::string& numberText, FieldSet& set,
                const std::function<bool(int nx, int ny)>& keep, const std::function<bool()>& stop);

}  // namespace olma
