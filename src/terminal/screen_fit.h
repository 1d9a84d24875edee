#pragma once
// Which of the screen's rows and columns a terminal smaller than 80 x 25 shows. Only cells no
// one reads are left out: the desktop pattern, and cells of a run of blanks or of a repeated
// line, shadow or shading glyph, of which every run keeps some (a blank between two words
// stays, a frame keeps its corners and sides, a shadow its width). Frame sides and every other
// character stop a row or column from going, so the text of a box, a menu or the status line
// is shown whole, only its surroundings closer together.

#include <array>
#include <optional>

#include "screen/text_screen.h"

namespace olma {

class ScreenFit {
 public:
  // Every row and column shown.
  ScreenFit();

  bool whole() const { return rows_ == kScreenRows && columns_ == kScreenColumns; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool RowShown(int row) const { return rowAt_[row] != 0; }
  bool ColumnShown(int column) const { return columnAt_[column] != 0; }
  // The screen's row or column at a place of the shown area (1-based); 0 outside it.
  int ScreenRow(int shownRow) const {
    return shownRow >= 1 && shownRow <= rows_ ? rowOf_[shownRow] : 0;
  }
  int ScreenColumn(int shownColumn) const {
    return shownColumn >= 1 && shownColumn <= columns_ ? columnOf_[shownColumn] : 0;
  }
  // Place in the shown area of a screen row or column; 0 for one left out.
  int ShownRow(int row) const { return rowAt_[row]; }
  int ShownColumn(int column) const { return columnAt_[column]; }

  void LeaveOutRow(int row);
  void LeaveOutColumn(int column);
  bool operator==(const ScreenFit&) const = default;

 private:
  void Number();

  std::array<bool, kScreenRows + 1> rowOut_{};
  std::array<bool, kScreenColumns + 1> columnOut_{};
  std::array<int, kScreenRows + 1> rowAt_{};
  std::array<int, kScreenColumns + 1> columnAt_{};
  std::array<int, kScreenRows + 1> rowOf_{};
  std::array<int, kScreenColumns + 1> columnOf_{};
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
};

// The rows and columns of `screen` to show in a terminal of `columns` x `rows`: all where it has
// at least 80 x 25; `last` again while it has the size needed and leaves out only filler, so the
// screen does not jump between frames; otherwise a choice that keeps what it can of `last`.
// Nothing when the screen's text cannot fit.
std::optional<ScreenFit> FitScreen(const TextScreen& screen, int columns, int rows,
                                   const ScreenFit* last = nullptr);

// Whether `fit` leaves out only filler of `screen`.
bool FitLeavesOutOnlyFiller(const TextScreen& screen, const ScreenFit& fit);

struct ScreenSize {
  int columns;
  int rows;
};
// The smallest terminal that shows `screen` whole (80 x 25 when nothing can go).
ScreenSize SmallestFit(const TextScreen& screen);

}  // namespace olma
