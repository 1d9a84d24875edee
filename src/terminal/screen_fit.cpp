#include "terminal/screen_fit.h"

#include <algorithm>
#include <map>
#include <vector>

namespace olma {

namespace {

// What a cell is to the rule.
enum class Kind : std::uint8_t {
  kText,     // read by the user, or a frame's corner or side: never left out
  kDesktop,  // the desktop pattern: may all go
  kBlank,    // a blank: its run keeps one
  kRepeat,   // a line, shadow or shading glyph repeated along a run: the run keeps two
};

bool IsBlank(std::uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

// The glyphs a frame's edge, a shadow or a pattern repeats along a run.
bool IsRepeatGlyph(std::uint8_t ch) {
  switch (ch) {
    case 0xB0:  // light, medium and dark shade
    case 0xB1:
    case 0xB2:
    case 0xB3:  // single and double vertical line
    case 0xBA:
    case 0xC4:  // single and double horizontal line
    case 0xCD:
    case 0xDB:  // full block, lower and upper half
    case 0xDC:
    case 0xDF:
      return true;
    default:
      return false;
  }
}

// The screen's cells as the rule sees them, with the runs of equal cells in every row and
// column of the whole screen (a run is counted on the whole screen, so what an earlier choice
// left out still belongs to it).
class Classified {
 public:
  explicit Classified(const TextScreen& screen) : screen_(screen) {
    // The desktop's colour is the one most of the pattern has; a shadow over it has another.
    std::map<std::uint8_t, int> patternColours;
    for (const Cell& cell : screen.cells()) {
      if (cell.ch == 0xB0) ++patternColours[cell.attr];
    }
    int desktop = -1, most = 0;
    for (auto [attr, count] : patternColours) {
      if (count > most) {
        most = count;
        desktop = attr;
      }
    }
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        const Cell& cell = screen.At(r, c);
        Kind kind = Kind::kText;
        if (cell.ch == 0xB0 && cell.attr == desktop) {
          kind = Kind::kDesktop;
        } else if (IsBlank(cell.ch)) {
          kind = Kind::kBlank;
        } else if (IsRepeatGlyph(cell.ch)) {
          kind = Kind::kRepeat;
        }
        kind_[r][c] = kind;
      }
    }
    // The cursor marks where the user types or reads.
    if (screen.cursorVisible() && TextScreen::OnScreen(screen.cursorRow(), screen.cursorColumn()))
      kind_[screen.cursorRow()][screen.cursorColumn()] = Kind::kText;
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        rowRunStart_[r][c] =
            static_cast<std::uint8_t>(c > 1 && Same(r, c, r, c - 1) ? rowRunStart_[r][c - 1] : c);
        columnRunStart_[r][c] = static_cast<std::uint8_t>(
            r > 1 && Same(r, c, r - 1, c) ? columnRunStart_[r - 1][c] : r);
      }
    }
    for (int r = kScreenRows; r >= 1; --r) {
      for (int c = kScreenColumns; c >= 1; --c) {
        rowRunEnd_[r][c] = static_cast<std::uint8_t>(
            c < kScreenColumns && Same(r, c, r, c + 1) ? rowRunEnd_[r][c + 1] : c);
        columnRunEnd_[r][c] = static_cast<std::uint8_t>(
            r < kScreenRows && Same(r, c, r + 1, c) ? columnRunEnd_[r + 1][c] : r);
      }
    }
  }

  // Whether column c may be left out with `fit` showing the rest: in every row shown, the cell
  // is filler and its run along the row keeps enough cells shown.
  bool ColumnMayGo(const ScreenFit& fit, int c, bool repeats) const {
    for (int r = 1; r <= kScreenRows; ++r) {
      if (!fit.RowShown(r)) continue;
      const Kind kind = kind_[r][c];
      if (kind == Kind::kDesktop) continue;
      if (kind == Kind::kText || (kind == Kind::kRepeat && !repeats)) return false;
      const int start = rowRunStart_[r][c], end = rowRunEnd_[r][c];
      int shown = 0;
      for (int k = start; k <= end; ++k) shown += k != c && fit.ColumnShown(k);
      if (shown < Keep(kind, end - start + 1, start == 1 || end == kScreenColumns)) return false;
    }
    return true;
  }

  bool RowMayGo(const ScreenFit& fit, int r, bool repeats) const {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (!fit.ColumnShown(c)) continue;
      const Kind kind = kind_[r][c];
      if (kind == Kind::kDesktop) continue;
      if (kind == Kind::kText || (kind == Kind::kRepeat && !repeats)) return false;
      const int start = columnRunStart_[r][c], end = columnRunEnd_[r][c];
      int shown = 0;
      for (int k = start; k <= end; ++k) shown += k != r && fit.RowShown(k);
      if (shown < Keep(kind, end - start + 1, start == 1 || end == kScreenRows)) return false;
    }
    return true;
  }

 private:
  bool Same(int r1, int c1, int r2, int c2) const {
    return kind_[r1][c1] == kind_[r2][c2] && screen_.At(r1, c1) == screen_.At(r2, c2);
  }
  // How many cells of a run stay: a blank between words stays, blanks at the screen's edge
  // may all go; a repeated edge or shadow keeps its width, so a shadow two cells wide is never
  // thinned.
  static int Keep(Kind kind, int length, bool atEdge) {
    if (kind == Kind::kBlank) return atEdge ? 0 : 1;
    return std::min(length, 2);
  }

  const TextScreen& screen_;
  Kind kind_[kScreenRows + 1][kScreenColumns + 1];
  std::uint8_t rowRunStart_[kScreenRows + 1][kScreenColumns + 1];
  std::uint8_t rowRunEnd_[kScreenRows + 1][kScreenColumns + 1];
  std::uint8_t columnRunStart_[kScreenRows + 1][kScreenColumns + 1];
  std::uint8_t columnRunEnd_[kScreenRows + 1][kScreenColumns + 1];
};

// Rows are taken from the bottom of the desktop up, where neither pull-downs nor the boxes
// centred on the screen reach; columns from the edges in, so that centred boxes stay near the
// centre.
const std::vector<int>& RowOrder() {
  static const std::vector<int> order = [] {
    std::vector<int> o;
    for (int r = kScreenRows - 1; r >= 2; --r) o.push_back(r);
    o.push_back(kScreenRows);
    o.push_back(1);
    return o;
  }();
  return order;
}

const std::vector<int>& ColumnOrder() {
  static const std::vector<int> order = [] {
    std::vector<int> o;
    for (int k = 1; k <= kScreenColumns / 2; ++k) {
      o.push_back(k);
      o.push_back(kScreenColumns + 1 - k);
    }
    return o;
  }();
  return order;
}

// Leaves out up to `need` rows (or columns): first those `last` left out, then in the usual
// order, cells of the desktop and blanks before repeated edges and shadows, so a box is made
// narrower only when the space around it is not enough.
void LeaveOut(const Classified& cells, ScreenFit& fit, bool rows, int need, const ScreenFit* last) {
  const int total = rows ? kScreenRows : kScreenColumns;
  auto left = [&] { return need - (total - (rows ? fit.rows() : fit.columns())); };
  auto shown = [&](int k) { return rows ? fit.RowShown(k) : fit.ColumnShown(k); };
  auto mayGo = [&](int k, bool repeats) {
    return rows ? cells.RowMayGo(fit, k, repeats) : cells.ColumnMayGo(fit, k, repeats);
  };
  auto take = [&](int k) { rows ? fit.LeaveOutRow(k) : fit.LeaveOutColumn(k); };
  const std::vector<int>& order = rows ? RowOrder() : ColumnOrder();
  if (last) {
    for (int k : order) {
      if (left() <= 0) return;
      const bool lastLeftOut = rows ? !last->RowShown(k) : !last->ColumnShown(k);
      if (lastLeftOut && shown(k) && mayGo(k, true)) take(k);
    }
  }
  for (bool repeats : {false, true}) {
    for (int k : order) {
      if (left() <= 0) return;
      if (shown(k) && mayGo(k, repeats)) take(k);
    }
  }
}

ScreenFit Choose(const Classified& cells, int needRows, int needColumns, const ScreenFit* last,
                 bool rowsFirst) {
  ScreenFit fit;
  if (rowsFirst) {
    LeaveOut(cells, fit, true, needRows, last);
    LeaveOut(cells, fit, false, needColumns, last);
  } else {
    LeaveOut(cells, fit, false, needColumns, last);
    LeaveOut(cells, fit, true, needRows, last);
  }
  return fit;
}

bool Valid(const Classified& cells, const ScreenFit& fit) {
  for (int r = 1; r <= kScreenRows; ++r) {
    if (!fit.RowShown(r) && !cells.RowMayGo(fit, r, true)) return false;
  }
  for (int c = 1; c <= kScreenColumns; ++c) {
    if (!fit.ColumnShown(c) && !cells.ColumnMayGo(fit, c, true)) return false;
  }
  return true;
}

}  // namespace

ScreenFit::ScreenFit() {
  Number();
}

void ScreenFit::Number() {
  rows_ = columns_ = 0;
  rowOf_.fill(0);
  columnOf_.fill(0);
  for (int r = 1; r <= kScreenRows; ++r) {
    rowAt_[r] = rowOut_[r] ? 0 : ++rows_;
    if (!rowOut_[r]) rowOf_[rows_] = r;
  }
  for (int c = 1; c <= kScreenColumns; ++c) {
    columnAt_[c] = columnOut_[c] ? 0 : ++columns_;
    if (!columnOut_[c]) columnOf_[columns_] = c;
  }
}

void ScreenFit::LeaveOutRow(int row) {
  rowOut_[row] = true;
  Number();
}

void ScreenFit::LeaveOutColumn(int column) {
  columnOut_[column] = true;
  Number();
}

std::optional<ScreenFit> FitScreen(const TextScreen& screen, int columns, int rows,
                                   const ScreenFit* last) {
  const int needRows = std::max(0, kScreenRows - rows);
  const int needColumns = std::max(0, kScreenColumns - columns);
  if (needRows == 0 && needColumns == 0) return ScreenFit();
  if (needRows >= kScreenRows || needColumns >= kScreenColumns) return std::nullopt;
  const Classified cells(screen);
  auto fits = [&](const ScreenFit& fit) {
    return fit.rows() == kScreenRows - needRows && fit.columns() == kScreenColumns - needColumns;
  };
  if (last && fits(*last) && Valid(cells, *last)) return *last;
  for (bool rowsFirst : {true, false}) {
    ScreenFit fit = Choose(cells, needRows, needColumns, last, rowsFirst);
    if (fits(fit)) return fit;
  }
  return std::nullopt;
}

bool FitLeavesOutOnlyFiller(const TextScreen& screen, const ScreenFit& fit) {
  return Valid(Classified(screen), fit);
}

ScreenSize SmallestFit(const TextScreen& screen) {
  const Classified cells(screen);
  const ScreenFit rows = Choose(cells, kScreenRows, 0, nullptr, true);
  const ScreenFit columns = Choose(cells, 0, kScreenColumns, nullptr, false);
  const ScreenSize both{columns.columns(), rows.rows()};
  if (FitScreen(screen, both.columns, both.rows)) return both;
  if (FitScreen(screen, kScreenColumns, rows.rows())) return {kScreenColumns, rows.rows()};
  return {kScreenColumns, kScreenRows};
}

}  // namespace olma
