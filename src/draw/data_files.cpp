/*
 * Turns the typed begin and end numbers into a range of sets, makes sure the three files of each
 * set exist, then reads the sets one after another to check them and gather a common value range.
 * FindDataFiles must run before ScanDataFiles, which walks the FirstNumber and LastNumber it
 * leaves; with their defaults of 0 and -1 the scan makes no pass. One FieldSet serves the whole
 * scan, so at the end it holds the last set read, while the range covers them all.
 */
#include "draw/data_files.h"

#include <algorithm>

#include "draw/field_reader.h"
#include "errors/error_handler.h"
#include "platform/error_numbers.h"
#include "platform/system.h"
#include "screen/console.h"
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

bool DataFiles::CheckTableMemory(std::uint64_t bytes) {
  if (TablesFit(bytes, sys_)) return true;
  errors_.Fail(err::kOutOfMemory);
  return false;
}

bool DataFiles::FindDataFiles() {
  RoundNumber(errors_, working_.BeginNumber, FirstNumber);
  RoundNumber(errors_, working_.EndNumber, LastNumber);
  // Stops at the first incomplete set, so the box names the lowest such number.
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

// Returns false on both paths, so a caller can end the scan with its result. The cancelled flag is
// taken before Close, and the progress box goes before the warning opens.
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
  // A table of the same size is kept and refilled. Another size is swapped with an empty vector,
  // which gives the memory back where clear() would keep the capacity, and this comes before the
  // memory check.
  const std::size_t cells = set.cells();
  // The previous set's table goes first, so that only one set is ever held.
  if (set.values.size() != cells) std::vector<double>().swap(set.values);
  set.header.fill(std::string());
  if (!CheckTableMemory(FieldTableBytes(set.nodesX, set.nodesY))) return false;
  set.values.assign(cells, 0.0);
  return true;
}

bool DataFiles::ScanDataFiles() {
  RangeFinder found;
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
    // The two step files come first, because their node counts size the table and the rows of the
    // field file.
    if (ReadStepFile(file, errors_, SetFileName(numberText, 0), first, referenceX, set.nodesX,
                     set.stepsX)
            .fault != SetFault::kNone)
      return Incorrect(file, false);
    if (ReadStepFile(file, errors_, SetFileName(numberText, 1), first, referenceY, set.nodesY,
                     set.stepsY)
            .fault != SetFault::kNone)
      return Incorrect(file, false);
    if (!CreateFieldTable()) return false;

    KeyResult key;
    out_.ShowStatus(8);
    boxes_.OpenProgressBox(kProgressBarWidth, "Loading file with number " + numberText);
    const int nx = set.nodesX, ny = set.nodesY;
    bool escaped = false;
    const SetReading read = ReadFieldFile(
        file, SetFileName(numberText, 2), nx, ny, set.header, [this](int i) { return set.row(i); },
        [&](int i) {
          boxes_.UpdateProgressBox(i + 1, ny, kProgressBarWidth, key);
          // The interrupt above may already have taken the Esc from the keyboard, so the key alone
          // would not show it.
          escaped = key.code == chr::kEsc || file.cancelled();
          return !escaped;
        });
    // Tested before the fault, so that stopping after a row does not bring up the warning for
    // incorrect files.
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
    for (int i = 0; i < ny; ++i) {
      // The finder outlives the loop over the sets, so each row widens the range of all rows
      // before it.
      found.Add(set.row(i), nx);
      range = found.range();
      boxes_.UpdateProgressBox(i + 1, ny, kProgressBarWidth, key);
      if (key.code == chr::kEsc) {
        boxes_.CloseProgressBox();
        return false;
      }
    }
    Pause();
    boxes_.CloseProgressBox();
  }
  range = found.range();
  out_.ShowStatus(3);
  return true;
}

}  // namespace olma
