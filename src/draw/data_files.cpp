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

std::string DataFiles::SetFileName(const std::string& numberText, int extension) const {
  const FileNames& g = files_;
  const std::string& ext =
      extension == 0 ? g.DataExtension0 : (extension == 1 ? g.DataExtension1 : g.DataExtension2);
  return g.NumberedFilePrefix + numberText + ext;
}

bool DataFiles::CheckTableMemory(std::uint64_t bytes) {
  if (bytes <= kMaxTableBytes && bytes <= sys_.Memory().dynamicData) return true;
  errors_.Fail(err::kOutOfMemory);
  return false;
}

bool DataFiles::FindDataFiles() {
  RoundNumber(errors_, working_.BeginNumber, FirstNumber);
  RoundNumber(errors_, working_.EndNumber, LastNumber);
  for (int n = FirstNumber; n <= LastNumber; ++n) {
    const std::string numberText = FormatNumber(n, 3);
    int found = 0;
    for (int e = 0; e < 3; ++e) found += out_.FileExists(SetFileName(numberText, e)) ? 1 : 0;
    if (found < 3) {
      state_.HelpTopic = TopicPrefix + "002";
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
  state_.HelpTopic = TopicPrefix + "003";
  out_.ShowStatus(3);
  boxes_.WarningBox("Data files are incorrect !");
  return false;
}

bool DataFiles::ReadStepFile(FieldReader& file, const std::string& name, bool first, int& reference,
                             int& count, std::vector<double>& steps) {
  file.Open(name);
  if (file.AtEnd()) return false;
  int value = 0;
  if (ToInt16(file.ReadNumber(), value)) {
    count = value;
  } else {
    errors_.Fail(err::kOverflow);
  }
  if (first) {
    reference = count;
  } else if (count != reference) {
    return false;
  }
  if (count < 2) return false;
  if (file.AtEnd()) return false;
  file.SkipLine();
  steps.assign(static_cast<std::size_t>(count) + 1, 0.0);
  for (int k = 1; k <= count; ++k) {
    if (file.AtEnd()) return false;
    steps[k] = file.ReadNumber();
  }
  if (file.itemTooLong() || file.cancelled()) return false;
  file.Close();
  return true;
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
    if (!ReadStepFile(file, SetFileName(numberText, 0), first, referenceX, NodeCountX, XSteps))
      return Incorrect(file, false);
    if (!ReadStepFile(file, SetFileName(numberText, 1), first, referenceY, NodeCountY, YSteps))
      return Incorrect(file, false);
    if (!CreateFieldTable()) return false;

    KeyResult key;
    out_.ShowStatus(8);
    boxes_.OpenProgressBox(kProgressBarWidth, "Loading file with number " + numberText);
    file.Open(SetFileName(numberText, 2));
    for (int k = 1; k <= 10; ++k) {
      if (file.AtEnd()) return Incorrect(file, true);
      HeaderItems[k] = file.ReadText();
    }
    if (file.AtEnd()) return Incorrect(file, true);
    file.SkipLine();
    if (file.AtEnd()) return Incorrect(file, true);
    const int nx = NodeCountX, ny = NodeCountY;
    for (int i = 1; i <= ny; ++i) {
      double* row = FieldRow(i);
      for (int j = 1; j <= nx; ++j) {
        if (file.AtEnd()) return Incorrect(file, true);
        row[j] = file.ReadNumber();
      }
      if (file.AtEnd()) return Incorrect(file, true);
      file.SkipLine();
      boxes_.UpdateProgressBox(i, ny, kProgressBarWidth, key);
      if (key.code == chr::kEsc || file.cancelled()) {
        file.Close();
        boxes_.CloseProgressBox();
        return false;
      }
    }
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
