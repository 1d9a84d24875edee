#include "draw/data_files.h"

#include <algorithm>

#include "console/console.h"
#include "draw/field_reader.h"
#include "errors/error_handler.h"
#include "platform/error_numbers.h"
#include "platform/system.h"
#include "state/program_state.h"
#include "ui/keys.h"
#include "ui/message_boxes.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"

namespace olma {

namespace {
// A number text rounded into a 16-bit output number; an overflow goes to the error handler and
// leaves the old value.
void RoundNumber(ErrorHandler& errors, const std::string& text, int& number) {
  int value = 0;
  if (ToInt16(TextValue(text), value)) {
    number = value;
  } else {
    errors.Fail(err::kOverflow);
  }
}
}  // namespace

std::uint64_t FieldTableBytes(int nx, int ny) {
  return static_cast<std::uint64_t>(ny + 1) * static_cast<std::uint64_t>(nx + 1) * sizeof(double);
}

bool TablesFit(std::uint64_t bytes, System& sys) {
  return bytes <= kMaxTableBytes && bytes <= sys.Memory().dynamicData;
}

std::string SetFileName(const FileNames& files, const std::string& numberText, int extension) {
  const std::string& ext = extension == 0   ? files.DataExtension0
                           : extension == 1 ? files.DataExtension1
                                            : files.DataExtension2;
  return files.NumberedFilePrefix + numberText + ext;
}

bool DataFiles::CheckTableMemory(std::uint64_t bytes) {
  if (TablesFit(bytes, sys_)) return true;
  errors_.Fail(err::kOutOfMemory);
  return false;
}

namespace {
// Notes one stretch of the file in the trace, from `begin` to where the reading stands now.
inline void Note(ReadTrace* trace, ReadTrace::Part part, std::uint64_t begin,
                 const FieldReader& file) {
  if (trace) trace->stretches.push_back({part, begin, file.Offset()});
}

// The reading ended here for this reason; an item too long is the reason whatever was due.
SetReading Stop(SetReading r, SetFault fault, const FieldReader& file, int item = 0, int row = 0) {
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
  const std::uint64_t countAt = file.Offset();
  int value = 0;
  if (ToInt16(file.ReadNumber(), value)) {
    count = value;
  } else {
    r.countOverflow = true;
    errors.Fail(err::kOverflow);
  }
  Note(trace, Part::kCount, countAt, file);
  if (first) {
    reference = count;
  } else if (count != reference) {
    r = Stop(r, SetFault::kCountDiffers, file);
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
  steps.assign(static_cast<std::size_t>(count) + 1, 0.0);
  const std::uint64_t stepsAt = file.Offset();
  for (int k = 1; k <= count; ++k) {
    if (file.AtEnd()) {
      Note(trace, Part::kSpacings, stepsAt, file);
      return Stop(r, SetFault::kTooFewSpacings, file, k);
    }
    steps[k] = file.ReadNumber();
  }
  Note(trace, Part::kSpacings, stepsAt, file);
  if (file.itemTooLong()) return Stop(r, SetFault::kItemTooLong, file);
  if (file.cancelled()) return Stop(r, SetFault::kStopped, file);
  file.Close();
  return r;
}

SetReading ReadFieldFile(FieldReader& file, const std::string& path, int nx, int ny,
                         std::vector<std::string>& header, const std::function<double*(int)>& row,
                         const std::function<bool(int)>& afterRow, ReadTrace* trace) {
  using Part = ReadTrace::Part;
  SetReading r;
  if (header.size() < 11) header.resize(11);
  file.Open(path);
  for (int k = 1; k <= 10; ++k) {
    if (file.AtEnd()) return Stop(r, SetFault::kTooFewHeaderItems, file, k);
    const std::uint64_t itemAt = file.Offset();
    header[k] = file.ReadText();
    Note(trace, Part::kHeaderItem, itemAt, file);
  }
  if (file.AtEnd()) return Stop(r, SetFault::kNoSkippedLine, file);
  const std::uint64_t lineAt = file.Offset();
  file.SkipLine();
  Note(trace, Part::kSkippedLine, lineAt, file);
  if (file.AtEnd()) return Stop(r, SetFault::kTooFewValues, file, 1, 1);
  for (int i = 1; i <= ny; ++i) {
    double* values = row(i);
    const std::uint64_t rowAt = file.Offset();
    for (int j = 1; j <= nx; ++j) {
      if (file.AtEnd()) {
        Note(trace, Part::kRow, rowAt, file);
        return Stop(r, SetFault::kTooFewValues, file, j, i);
      }
      values[j] = file.ReadNumber();
    }
    Note(trace, Part::kRow, rowAt, file);
    if (file.AtEnd()) return Stop(r, SetFault::kNoLineAfterRow, file, 0, i);
    const std::uint64_t separatorAt = file.Offset();
    file.SkipLine();
    Note(trace, Part::kRowSeparator, separatorAt, file);
    if (!afterRow(i)) return Stop(r, SetFault::kStopped, file, 0, i);
  }
  return r;
}

bool DataFiles::FindDataFiles() {
  RoundNumber(errors_, working_.BeginNumber, FirstNumber);
  RoundNumber(errors_, working_.EndNumber, LastNumber);
  for (int n = FirstNumber; n <= LastNumber; ++n) {
    const std::string numberText = FormatNumber(n, 3);
    int found = 0;
    for (int e = 0; e < 3; ++e) found += out_.FileExists(SetFileName(numberText, e)) ? 1 : 0;
    if (found < 3) {
      state_.SetHelpStep(2);
      boxes_.WarningBox("File(s) with number " + numberText + " not found !");
      return false;
    }
  }
  return true;
}

void DataFiles::Pause() {
  console_.Flush();
  sys_.Sleep(kStepPause);
}

bool DataFiles::Incorrect(FieldReader& file, bool inBox) {
  const bool cancelled = file.cancelled();
  file.Close();
  if (inBox) boxes_.CloseProgressBox();
  // Esc in the middle of a long file ends the command as Esc after a row does: silently.
  if (cancelled) return false;
  state_.SetHelpStep(3);
  out_.ShowStatus(3);
  boxes_.WarningBox("Data files are incorrect !");
  return false;
}

bool DataFiles::CreateFieldTable() {
  const std::uint64_t cells =
      static_cast<std::uint64_t>(NodeCountY + 1) * static_cast<std::uint64_t>(NodeCountX + 1);
  // The previous set's table goes first, so that only one set is ever held.
  if (FieldValues.size() != cells) std::vector<double>().swap(FieldValues);
  HeaderItems.assign(11, std::string());
  if (!CheckTableMemory(cells * sizeof(double))) return false;
  FieldValues.assign(cells, 0.0);
  return true;
}

bool DataFiles::ScanDataFiles() {
  FieldMin = 1.0E+306;
  FieldMax = -1.0E+306;
  int referenceX = 0, referenceY = 0;
  FieldReader file(errors_, sys_);
  // Esc and a request to end stay live inside a long file, not only between rows.
  file.SetInterrupt([this] {
    KeyResult key;
    keys_.PollKey(key);
    return key.code == chr::kEsc && key.scan == 0;
  });
  for (int n = FirstNumber; n <= LastNumber; ++n) {
    const std::string numberText = FormatNumber(n, 3);
    const bool first = n == FirstNumber;
    if (ReadStepFile(file, errors_, SetFileName(numberText, 0), first, referenceX, NodeCountX,
                     XSteps)
            .fault != SetFault::kNone)
      return Incorrect(file, false);
    if (ReadStepFile(file, errors_, SetFileName(numberText, 1), first, referenceY, NodeCountY,
                     YSteps)
            .fault != SetFault::kNone)
      return Incorrect(file, false);
    if (!CreateFieldTable()) return false;

    KeyResult key;
    out_.ShowStatus(8);
    boxes_.OpenProgressBox(kProgressBarWidth, "Loading file with number " + numberText);
    const int nx = NodeCountX, ny = NodeCountY;
    bool escaped = false;
    const SetReading read = ReadFieldFile(
        file, SetFileName(numberText, 2), nx, ny, HeaderItems,
        [this](int i) { return FieldRow(i); },
        [&](int i) {
          boxes_.UpdateProgressBox(i, ny, kProgressBarWidth, key);
          escaped = key.code == chr::kEsc || file.cancelled();
          return !escaped;
        });
    if (escaped) {
      file.Close();
      boxes_.CloseProgressBox();
      return false;
    }
    if (read.fault != SetFault::kNone) return Incorrect(file, true);
    file.Close();
    Pause();
    boxes_.CloseProgressBox();

    out_.ShowStatus(8);
    boxes_.OpenProgressBox(kProgressBarWidth, "Preparing file with number " + numberText);
    for (int i = 1; i <= ny; ++i) {
      const double* row = FieldRow(i);
      double low = FieldMin, high = FieldMax;
      for (int j = 1; j <= nx; ++j) {
        const double v = row[j];
        if (v < low) low = v;
        if (v > high) high = v;
      }
      FieldMin = low;
      FieldMax = high;
      boxes_.UpdateProgressBox(i, ny, kProgressBarWidth, key);
      if (key.code == chr::kEsc) {
        boxes_.CloseProgressBox();
        return false;
      }
    }
    Pause();
    boxes_.CloseProgressBox();
  }
  out_.ShowStatus(3);
  return true;
}

}  // namespace olma
