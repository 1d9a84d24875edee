#include "commands/information.h"

#include <chrono>
#include <cstdio>

#include "platform/system.h"
#include "ui/colour_roles.h"
#include "ui/keys.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/window_stack.h"

namespace olma {

namespace {

// Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on " " + std::string&&.
std::string UnitFigure(std::uint64_t value, char unit) {
  std::string out = " ";
  out += std::to_string(value);
  out += unit;
  return out;
}

}  // namespace

std::string MemoryFigureText(std::uint64_t bytes) {
  // Up to six digits the figure is the plain number; a longer one is never cut into a wrong
  // number but shown in whole units, rounded down so that it stays true.
  if (bytes <= 999999) return NumberToText(static_cast<long long>(bytes));
  static const char kUnits[] = {'K', 'M', 'G', 'T', 'P', 'E'};
  std::uint64_t value = bytes;
  for (char unit : kUnits) {
    value /= 1024;
    if (value <= 99999) return UnitFigure(value, unit);
  }
  return UnitFigure(value, 'E');
}

namespace {

std::string TwoDigits(int v) {
  return FormatNumber(v, 2);
}

std::string TimeText(const LocalTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string DateText(const LocalTime& t) {
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + FormatNumber(t.year, 4);
}

// How long to wait for a key so that the clock is rewritten just after the next second starts.
std::chrono::milliseconds UntilNextSecond() {
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  return milliseconds(1000 - now.count() % 1000 + 5);
}

}  // namespace

void InformationBox::ShowInformation() {
  out_.ShowStatus(6);
  windows_.OpenDialog(25, 8, 55, 17, role::kInformationFrame, role::kInformationTitle,
                      role::kInformationShadow, "Information");

  const MemoryFigures memory = sys_.Memory();
  const LocalTime now = sys_.Now();
  windows_.WriteText("", role::kInformationFrame, Stay::kNewLine);
  windows_.WriteText(" Free DYNAMIC Memory:", role::kInformationFrame, Stay::kOnLine);
  windows_.WriteText(MemoryFigureText(memory.dynamicData), role::kInformationValue, Stay::kNewLine);
  windows_.WriteText(" Free STRING  Memory:", role::kInformationFrame, Stay::kOnLine);
  windows_.WriteText(MemoryFigureText(memory.strings), role::kInformationValue, Stay::kNewLine);
  windows_.WriteText(" Free STACK   Memory:", role::kInformationFrame, Stay::kOnLine);
  windows_.WriteText(MemoryFigureText(memory.stack), role::kInformationValue, Stay::kNewLine);
  windows_.WriteText("", role::kInformationFrame, Stay::kNewLine);
  windows_.WriteText(" Current date: ", role::kInformationFrame, Stay::kOnLine);
  windows_.WriteText(DateText(now), role::kInformationValue, Stay::kNewLine);
  windows_.WriteText(" Current time: ", role::kInformationFrame, Stay::kOnLine);
  windows_.WriteText(TimeText(now), role::kInformationValue, Stay::kOnLine);

  // The clock waits for a key until the next second instead of polling without pause.
  const int timeColumn = windows_.TextColumn - 8;
  const int timeRow = windows_.TextRow;
  KeyResult key;
  while (true) {
    keys_.TryGetKey(key, UntilNextSecond());
    if (!key.none()) break;
    windows_.TextColumn = timeColumn;
    windows_.TextRow = timeRow;
    windows_.WriteText(TimeText(sys_.Now()), role::kInformationValue, Stay::kOnLine);
  }
  windows_.Restore();
}

}  // namespace olma
