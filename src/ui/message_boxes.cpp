#include "ui/message_boxes.h"

#include "app/program.h"
#include "platform/error_numbers.h"
#include "ui/numbers.h"

namespace olma {

namespace {
std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' ');
}
}  // namespace

void MessageBoxes::WarningBox(const std::string& message, KeyResult& key) {
  WindowStack& w = p_.windows;
  p_.out.ShowStatus(6);
  // At least wide enough for the title.
  const int n = std::max(7, static_cast<int>(message.size())) + 2;
  const int left = WindowStack::CentredLeft(n);
  w.OpenDialog(left, 10, left + n + 1, 14, 34, 35, 36, "Warning");
  w.WriteText("", 34, 0);
  w.WriteText(" ", 34, 1);
  w.WriteText(message, 37, 0);
  p_.keys.GetKey(key);
  w.Restore();
}

void MessageBoxes::ProgressBox(int done, int total, int barWidth, int action,
                               const std::string& message, KeyResult& key) {
  WindowStack& w = p_.windows;
  if (action == 1) {
    const int l = static_cast<int>(message.size());
    const int n = std::max({l, 7, barWidth}) + 2;
    cellsDrawn_ = 0;
    const int left = WindowStack::CentredLeft(n);
    w.OpenDialog(left, 8, left + n + 1, 16, 58, 59, 60, "Percent");
    const double half = n / 2.0;
    const int messageIndent = static_cast<int>(RoundHalfEven(half - l / 2.0));
    const int barIndent = static_cast<int>(RoundHalfEven(half - barWidth / 2.0));
    // Centred on the widest percentage, " 100 %".
    const int percentIndent = static_cast<int>(RoundHalfEven(half - 3));
    w.WriteText("", 58, 0);
    w.WriteText(Blanks(messageIndent), 58, 1);
    w.WriteText(message, 61, 0);
    w.WriteText("", 58, 0);
    w.WriteText(Blanks(barIndent), 58, 1);
    barColumn_ = w.TextColumn;
    barRow_ = w.TextRow;
    w.WriteText(Blanks(barWidth), 62, 0);
    w.WriteText("", 58, 0);
    w.WriteText(Blanks(percentIndent), 58, 1);
    percentColumn_ = w.TextColumn;
    percentRow_ = w.TextRow;
    w.WriteText(" 0 %", 64, 0);
    return;
  }
  if (action == 2) {
    w.Restore();
    return;
  }
  if (total == 0) {
    p_.errors.Fail(err::kDivisionByZero);
    return;
  }
  const double f = static_cast<double>(done) / total;
  const long long percent = static_cast<long long>(RoundHalfEven(100.0 * f));
  const int filled = static_cast<int>(RoundHalfEven(barWidth * f));
  const int grow = filled - cellsDrawn_;
  // Only the difference is drawn: cells already filled stay as they are.
  w.TextColumn = barColumn_ + cellsDrawn_;
  w.TextRow = barRow_;
  if (grow > 0) w.WriteText(std::string(static_cast<std::size_t>(grow), '\xDB'), 63, 1);
  cellsDrawn_ += grow;
  w.TextColumn = percentColumn_;
  w.TextRow = percentRow_;
  w.WriteText(" " + std::to_string(percent) + " %", 64, 1);
  p_.keys.PollKey(key);
}

}  // namespace olma
