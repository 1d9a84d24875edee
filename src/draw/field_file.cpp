/*
 * Reads the three files of a numbered set and reports how far the reading got. The two step files
 * give the node counts and spacings, and those counts set the shape in which the field file is
 * read, so the step files must come first. ScanSet runs the whole chain: presence, steps, memory,
 * values and range. Faults in a file's content come back as a SetReading with a position, and a
 * caller may pass a trace to record the stretches read.
 */
#include "draw/field_file.h"

#include "draw/field_reader.h"
#include "errors/error_handler.h"
#include "platform/error_numbers.h"
#include "platform/system.h"
#include "state/program_state.h"
#include "ui/numbers.h"

namespace olma {

std::uint64_t FieldTableBytes(int nx, int ny) {
  // The factors are widened before multiplying: two counts of 32767 give 32768 * 32768 * 8 =
  // 8589934592 bytes, more than 32 bits can hold.
  return static_cast<std::uint64_t>(ny + 1) * static_cast<std::uint64_t>(nx + 1) * sizeof(double);
}

bool TablesFit(std::uint64_t bytes, System& sys) {
  // Both limits are inclusive, and the system's memory is only asked about when the fixed bound is
  // met.
  return bytes <= kMaxTableBytes && bytes <= sys.Memory().dynamicData;
}

std::string SetFileName(const FileNames& files, const std::string& numberText, int extension) {
  // Any extension other than 0 or 1 selects the third name.
  const std::string& ext = extension == 0   ? files.DataExtension0
                           : extension == 1 ? files.DataExtension1
                                            : files.DataExtension2;
  return files.NumberedFilePrefix + numberText + ext;
}

namespace {
// Notes one stretch of the file in the trace, from `begin` to where the reading stands now.
inline void Note(ReadTrace* trace, ReadTrace::Part part, std::uint64_t begin,
                 const FieldReader& file) {
  // The end is the reader's present offset, so a stretch has to be noted after it is read and
  // before anything else is. Without a trace nothing is recorded.
  if (trace) trace->stretches.push_back({part, begin, file.Offset()});
}

// The reading ended here for this reason; an item too long is the reason whatever was due.
SetReading Stop(SetReading r, SetFault fault, const FieldReader& file, int item = 0, int row = 0) {
  // r came in by value with what was already found, so an earlier countOverflow survives into the
  // result.
  r.fault = file.itemTooLong() ? SetFault::kItemTooLong : fault;
  r.item = item;
  r.row = row;
  r.offset = file.itemTooLong() ? file.longItemOffset() : file.Offset();
  return r;
}
}  // namespace

SetReading ReadStepFile(FieldReader& file, ErrorHandler& errors, const std::string& path,
                        bool first, int& reference, int& count, std::vector<double>& steps,
                        ReadTrace* trace) {
  using Part = ReadTrace::Part;
  SetReading r;
  file.Open(path);
  if (file.AtEnd()) return Stop(r, SetFault::kNoCount, file);
  // Kept so that a wrong count can be reported at its own start and not where the reading stood
  // after it.
  const std::uint64_t countAt = file.Offset();
  int value = 0;
  if (ToInt16(file.ReadNumber(), value)) {
    count = value;
  } else {
    // The caller's old count stays in place, and if Fail returns, the checks below judge that old
    // value.
    r.countOverflow = true;
    errors.Fail(err::kOverflow);
  }
  Note(trace, Part::kCount, countAt, file);
  if (first) {
    // The first file sets the reference, so the comparison below applies to later files only. It
    // comes before the lower limit: a count of 1 against a reference of 5 is reported as
    // kCountDiffers.
    reference = count;
  } else if (count != reference) {
    r = Stop(r, SetFault::kCountDiffers, file);
    // Stop may have replaced the fault with kItemTooLong, whose offset already points at the long
    // item and must not be moved.
    if (r.fault == SetFault::kCountDiffers) r.offset = countAt;
    return r;
  }
  if (count < 2) {
    r = Stop(r, SetFault::kCountBelowTwo, file);
    if (r.fault == SetFault::kCountBelowTwo) r.offset = countAt;
    return r;
  }
  if (file.AtEnd()) return Stop(r, SetFault::kNoSpacings, file);
  const std::uint64_t lineAt = file.Offset();
  file.SkipLine();
  Note(trace, Part::kSkippedLine, lineAt, file);
  steps.assign(static_cast<std::size_t>(count), 0.0);
  const std::uint64_t stepsAt = file.Offset();
  for (int k = 0; k < count; ++k) {
    if (file.AtEnd()) {
      // The partial stretch is noted before leaving. If the file ends after 3 of 5 spacings, k is
      // 3 and the item reported as due is 4.
      Note(trace, Part::kSpacings, stepsAt, file);
      return Stop(r, SetFault::kTooFewSpacings, file, k + 1);
    }
    steps[static_cast<std::size_t>(k)] = file.ReadNumber();
  }
  Note(trace, Part::kSpacings, stepsAt, file);
  // No end check follows the last spacing, so a long item or an interrupt there would pass
  // unnoticed without these two tests.
  if (file.itemTooLong()) return Stop(r, SetFault::kItemTooLong, file);
  if (file.cancelled()) return Stop(r, SetFault::kStopped, file);
  file.Close();
  return r;
}

SetReading ReadFieldFile(FieldReader& file, const std::string& path, int nx, int ny,
                         std::array<std::string, 10>& header,
                         const std::function<double*(int)>& row,
                         const std::function<bool(int)>& afterRow, ReadTrace* trace,
                         FieldRead how) {
  using Part = ReadTrace::Part;
  // A trusted file is read on whatever it holds, as the scan found it.
  const bool checked = how == FieldRead::kChecked;
  SetReading r;
  file.Open(path);
  for (int k = 0; k < 10; ++k) {
    if (checked && file.AtEnd()) return Stop(r, SetFault::kTooFewHeaderItems, file, k + 1);
    const std::uint64_t itemAt = file.Offset();
    header[static_cast<std::size_t>(k)] = file.ReadText();
    Note(trace, Part::kHeaderItem, itemAt, file);
  }
  if (checked && file.AtEnd()) return Stop(r, SetFault::kNoSkippedLine, file);
  const std::uint64_t lineAt = file.Offset();
  file.SkipLine();
  Note(trace, Part::kSkippedLine, lineAt, file);
  if (checked && file.AtEnd()) return Stop(r, SetFault::kTooFewValues, file, 1, 1);
  for (int i = 0; i < ny; ++i) {
    // The callback must give room for nx values. It may return the same buffer for each row, so
    // afterRow has to use a row before the next one is read.
    double* values = row(i);
    const std::uint64_t rowAt = file.Offset();
    if (checked) {
      for (int j = 0; j < nx; ++j) {
        if (file.AtEnd()) {
          Note(trace, Part::kRow, rowAt, file);
          // With nx = 3 and a file that ends after two values of its second row, this reports item
          // 3 in row 2.
          return Stop(r, SetFault::kTooFewValues, file, j + 1, i + 1);
        }
        values[j] = file.ReadNumber();
      }
    } else {
      for (int j = 0; j < nx; ++j) values[j] = file.ReadNumber();
    }
    Note(trace, Part::kRow, rowAt, file);
    // The last row needs something after it too; a file that ends right behind its final value is
    // a fault.
    if (checked && file.AtEnd()) return Stop(r, SetFault::kNoLineAfterRow, file, 0, i + 1);
    const std::uint64_t separatorAt = file.Offset();
    file.SkipLine();
    Note(trace, Part::kRowSeparator, separatorAt, file);
    // Asked once the separator is skipped, so a row with no line after it does not reach the
    // callback in a checked reading.
    if (!afterRow(i)) return Stop(r, SetFault::kStopped, file, 0, i + 1);
  }
  return r;
}

namespace {
// Whether the file can be opened, asked so that a missing file is an answer, not a failure.
bool Exists(ErrorHandler& errors, System& sys, const std::string& path) {
  int fd = -1;
  if (!errors.Probe([&] { return sys.OpenRead(path, fd); })) return false;
  sys.Close(fd);
  return true;
}
}  // namespace

SetScan ScanSet(FieldReader& file, ErrorHandler& errors, System& sys, const FileNames& files,
                const std::string& numberText, FieldSet& set,
                const std::function<bool(int nx, int ny)>& keep,
                const std::function<bool()>& stop) {
  SetScan scan;
  for (int e = 0; e < 3; ++e)
    if (!Exists(errors, sys, SetFileName(files, numberText, e))) scan.found = false;
  if (!scan.found) return scan;
  int referenceX = 0, referenceY = 0;
  // Passing true makes each count its own reference, so the set is not compared with any other.
  scan.reading = ReadStepFile(file, errors, SetFileName(files, numberText, 0), true, referenceX,
                              set.nodesX, set.stepsX);
  if (scan.reading.fault == SetFault::kNone)
    scan.reading = ReadStepFile(file, errors, SetFileName(files, numberText, 1), true, referenceY,
                                set.nodesY, set.stepsY);
  if (scan.reading.fault != SetFault::kNone) {
    // ReadStepFile leaves the file open after a fault.
    file.Close();
    return scan;
  }
  const int nx = set.nodesX, ny = set.nodesY;
  // Tested before keep is asked and before any room for values is taken; both step files are
  // closed by now.
  if (!TablesFit(FieldTableBytes(nx, ny), sys)) {
    errors.Fail(err::kOutOfMemory);
    scan.tableRefused = true;
    return scan;
  }
  const bool kept = keep(nx, ny);
  scan.kept = kept;
  std::vector<double> one;
  if (kept) {
    set.values.assign(set.cells(), 0.0);
  } else {
    // Swapping with an empty vector gives the old table's memory back, which clear would not
    // promise.
    std::vector<double>().swap(set.values);
    one.assign(static_cast<std::size_t>(nx), 0.0);
  }
  RangeFinder range;
  scan.reading = ReadFieldFile(
      file, SetFileName(files, numberText, 2), nx, ny, set.header,
      [&](int i) { return kept ? set.row(i) : one.data(); },
      [&](int i) {
        // The row must be added now: when values are not kept, the next row overwrites the same
        // buffer.
        range.Add(kept ? set.row(i) : one.data(), nx);
        return !stop();
      });
  file.Close();
  // After a fault or a stop this covers only the rows that reached the callback, so it is the
  // set's full range only when the fault is kNone.
  scan.range = range.range();
  return scan;
}

}  // namespace olma
