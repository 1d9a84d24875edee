/*
 * Holds the text screen in memory as one array of cells, row after row, which writing, filling and
 * scrolling change in place. Write takes its place from the cursor and its attribute from the
 * current colours, so both must be set before it; FillBlank and ScrollUp get theirs as arguments
 * and leave the cursor alone.
 */
#include "screen/text_screen.h"

#include <algorithm>

namespace olma {

TextScreen::TextScreen() {
  cells_.fill(Cell{' ', 0x07});
}

void TextScreen::SetTextMode(int columns) {
  textColumns_ = columns;
  // Reset before Clear, which blanks the cells in the current colours: here 7 on 0, attribute
  // 0x07.
  foreground_ = 7;
  background_ = 0;
  Clear();
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void TextScreen::SetColours(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 15;
}

void TextScreen::MoveCursor(int row, int column) {
  if (row != 0) cursorRow_ = std::clamp(row, 1, kScreenRows);
  // Column 81 is allowed: it is where the cursor rests after text that fills a row.
  if (column != 0) cursorColumn_ = std::clamp(column, 1, kScreenColumns + 1);
}

void TextScreen::Write(std::string_view text) {
  const std::uint8_t attr = currentAttribute();
  for (char c : text) {
    if (cursorColumn_ <= kScreenColumns) {
      cells_[Index(cursorRow_, cursorColumn_)] = Cell{static_cast<std::uint8_t>(c), attr};
    }
    ++cursorColumn_;
  }
  // The cursor rests just after the text; past the last column it stays on the same row.
  cursorColumn_ = std::min(cursorColumn_, kScreenColumns + 1);
}

void TextScreen::FillBlank(int top, int left, int bottom, int right, std::uint8_t attr) {
  for (int r = std::max(top, 1); r <= std::min(bottom, kScreenRows); ++r)
    for (int c = std::max(left, 1); c <= std::min(right, kScreenColumns); ++c)
      cells_[Index(r, c)] = Cell{' ', attr};
}

void TextScreen::ScrollUp(int top, int left, int bottom, int right, std::uint8_t attr) {
  top = std::max(top, 1);
  bottom = std::min(bottom, kScreenRows);
  left = std::max(left, 1);
  right = std::min(right, kScreenColumns);
  // Goes from the top down, so each row is copied upwards before the next step overwrites it.
  for (int r = top; r < bottom; ++r)
    for (int c = left; c <= right; ++c) cells_[Index(r, c)] = cells_[Index(r + 1, c)];
  for (int c = left; c <= right; ++c) cells_[Index(bottom, c)] = Cell{' ', attr};
}

void TextScreen::Clear() {
  cells_.fill(Cell{' ', currentAttribute()});
}

bool SameAboveStatusRow(const TextScreen& a, const TextScreen& b) {
  return std::equal(a.cells().begin(), a.cells().end() - kScreenColumns, b.cells().begin());
}

}  // namespace olma
