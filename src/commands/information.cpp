#include "commands/information.h"

#include <chrono>
#include <cstdio>

#include "app/program.h"
#include "ui/numbers.h"

namespace olma {

std::string MemoryFigureText(std::uint64_t bytes) {
  // Up to six digits the figure is the plain number; a longer one is never cut into a wrong
  // number but shown in whole units, rounded down so that it stays true.
  if (bytes <= 999999) return NumberToText(static_cast<long long>(bytes));
  static const char kUnits[] = {'K', 'M', 'G', 'T', 'P', 'E'};
  std::uint64_t value = bytes;
  for (char unit : kUnits) {
    value /= 1024;
    if (value <= 99999) return " " + std::to_string(value) + unit;
  }
  return " " + std::to_string(value) + 'E';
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
  WindowStack& w = p_.windows;
  p_.out.ShowStatus(6);
  w.OpenDialog(25, 8, 55, 17, 38, 39, 40, "Information");

  const MemoryFigures memory = p_.sys.Memory();
  const LocalTime now = p_.sys.Now();
  w.WriteText("", 38, 0);
  w.WriteText(" Free DYNAMIC Memory:", 38, 1);
  w.WriteText(MemoryFigureText(memory.dynamicData), 41, 0);
  w.WriteText(" Free STRING  Memory:", 38, 1);
  w.WriteText(MemoryFigureText(memory.strings), 41, 0);
  w.WriteText(" Free STACK   Memory:", 38, 1);
  w.WriteText(MemoryFigureText(memory.stack), 41, 0);
  w.WriteText("", 38, 0);
  w.WriteText(" Current date: ", 38, 1);
  w.WriteText(DateText(now), 41, 0);
  w.WriteText(" Current time: ", 38, 1);
  w.WriteText(TimeText(now), 41, 1);

  // The clock waits for a key until the next second instead of polling without pause.
  const int timeColumn = w.TextColumn - 8;
  const int timeRow = w.TextRow;
  KeyResult key;
  while (true) {
    p_.keys.TryGetKey(key, UntilNextSecond());
    if (!key.none()) break;
    w.TextColumn = timeColumn;
    w.TextRow = timeRow;
    w.WriteText(TimeText(p_.sys.Now()), 41, 1);
  }
  w.Restore();
}

}  // namespace olma
