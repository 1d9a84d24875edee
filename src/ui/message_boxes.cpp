/*
 * Shows a warning that waits for a key, and a percentage box for work that reports its progress.
 * Both are sized to their message, opened as a dialog on the window stack and restored at the end.
 * The progress box needs its three calls in order: opening records where the bar and the
 * percentage stand, updates draw at those places, and closing restores. These places and the count
 * of drawn cells exist once per object, so it can serve one progress box at a time.
 */
#include "ui/message_boxes.h"

#include <algorithm>

#include "errors/error_handler.h"
#include "platform/error_numbers.h"
#include "ui/colour_roles.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/window_stack.h"

namespace olma {

Abort MessageBoxes::WarningBox(const std::string& message, KeyResult& key) {
  out_.ShowStatus(6);
  // At least wide enough for the title.
  const int n = std::max(7, static_cast<int>(message.size())) + 2;
  const int left = WindowStack::CentredLeft(n);
  windows_.OpenDialog(left, 10, left + n + 1, 14, role::kWarningFrame, role::kWarningTitle,
                      role::kWarningShadow, "Warning");
  windows_.WriteText("", role::kWarningFrame, Stay::kNewLine);
  windows_.WriteText(" ", role::kWarningFrame, Stay::kOnLine);
  windows_.WriteText(message, role::kWarningMessage, Stay::kNewLine);
  const Abort abort = keys_.GetKey(key);
  windows_.Restore();
  return abort;
}

void MessageBoxes::OpenProgressBox(int barWidth, const std::string& message) {
  const int l = static_cast<int>(message.size());
  // The 7 is the length of the title. With a short message and bar n is 9 and the frame 11 wide,
  // exactly what DrawFrame needs for the title, two blanks and two corners.
  const int n = std::max({l, 7, barWidth}) + 2;
  cellsDrawn_ = 0;
  const int left = WindowStack::CentredLeft(n);
  windows_.OpenDialog(left, 8, left + n + 1, 16, role::kProgressFrame, role::kProgressTitle,
                      role::kProgressShadow, "Percent");
  const double half = n / 2.0;
  // With a bar of 20 and a message of 13, n is 22 and half is 11: the message indent 4.5 rounds to
  // 4, and the bar indent is 1.
  const int messageIndent = static_cast<int>(RoundHalfEven(half - l / 2.0));
  const int barIndent = static_cast<int>(RoundHalfEven(half - barWidth / 2.0));
  // Centred on the widest percentage, " 100 %".
  const int percentIndent = static_cast<int>(RoundHalfEven(half - 3));
  windows_.WriteText("", role::kProgressFrame, Stay::kNewLine);
  windows_.WriteText(Blanks(messageIndent), role::kProgressFrame, Stay::kOnLine);
  windows_.WriteText(message, role::kProgressMessage, Stay::kNewLine);
  windows_.WriteText("", role::kProgressFrame, Stay::kNewLine);
  windows_.WriteText(Blanks(barIndent), role::kProgressFrame, Stay::kOnLine);
  // Taken after the indent, in text-area coordinates. The six lines written fit the seven rows
  // inside the frame, so nothing scrolls and the saved rows stay right.
  barColumn_ = windows_.TextColumn;
  barRow_ = windows_.TextRow;
  windows_.WriteText(Blanks(barWidth), role::kProgressBarEmpty, Stay::kNewLine);
  windows_.WriteText("", role::kProgressFrame, Stay::kNewLine);
  windows_.WriteText(Blanks(percentIndent), role::kProgressFrame, Stay::kOnLine);
  percentColumn_ = windows_.TextColumn;
  percentRow_ = windows_.TextRow;
  windows_.WriteText(" 0 %", role::kProgressPercent, Stay::kNewLine);
}

void MessageBoxes::CloseProgressBox() {
  windows_.Restore();
}

// `barWidth` must be the width the box was opened with. A total of 0 is reported before anything
// is drawn or `key` is touched.
void MessageBoxes::UpdateProgressBox(int done, int total, int barWidth, KeyResult& key) {
  if (total == 0) {
    errors_.Fail(err::kDivisionByZero);
    return;
  }
  const double f = static_cast<double>(done) / total;
  // For 1 of 8 and a bar of 20, 12.5 becomes 12 percent and 2.5 becomes 2 cells; at 2 of 8 the bar
  // needs 5 cells, so 3 are added.
  const long long percent = static_cast<long long>(RoundHalfEven(100.0 * f));
  const int filled = static_cast<int>(RoundHalfEven(barWidth * f));
  const int grow = filled - cellsDrawn_;
  // Only the difference is drawn: cells already filled stay as they are.
  windows_.TextColumn = barColumn_ + cellsDrawn_;
  windows_.TextRow = barRow_;
  if (grow > 0)
    windows_.WriteText(std::string(static_cast<std::size_t>(grow), '\xDB'),
                       role::kProgressBarFilled, Stay::kOnLine);
  cellsDrawn_ += grow;
  windows_.TextColumn = percentColumn_;
  windows_.TextRow = percentRow_;
  // Appended, not " " + std::to_string(): GCC 12 at -O3 warns falsely (-Wrestrict) on that.
  std::string text = " ";
  text += std::to_string(percent);
  text += " %";
  windows_.WriteText(text, role::kProgressPercent, Stay::kOnLine);
  keys_.PollKey(key);
}

}  // namespace olma
