#pragma once
// The PC colour text screen: 25 x 80 cells of a code page 437 character and an attribute byte.

#include <array>
#include <cstdint>
#include <string_view>

namespace olma {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink (never set here).
constexpr std::uint8_t MakeAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground & 15) | ((background & 7) << 4));
}

class TextScreen {
 public:
  TextScreen();

  // Text mode with 40 or 80 columns; either clears the screen. Only 80 columns are shown.
  void SetTextMode(int columns);
  int textColumns() const { return textColumns_; }

  // Current colours; a background of 8 or more is shown modulo 8.
  void SetColours(int foreground, int background);
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  std::uint8_t currentAttribute() const { return MakeAttribute(foreground_, background_); }

  // Cursor, 1-based. A coordinate of 0 leaves that coordinate unchanged.
  void MoveCursor(int row, int column);
  void ShowCursor(bool visible) { cursorVisible_ = visible; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }

  // Writes code page 437 text at the cursor in the current colours and moves the cursor past it.
  // Never scrolls: characters beyond column 80 are dropped.
  void Write(std::string_view text);

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  void Put(int row, int column, Cell cell) { cells_[Index(row, column)] = cell; }

  // Fills rows top..bottom, columns left..right (inclusive) with blanks in the attribute.
  void FillBlank(int top, int left, int bottom, int right, std::uint8_t attr);
  // Scrolls the rectangle up by one line; the bottom row becomes blanks in the attribute.
  void ScrollUp(int top, int left, int bottom, int right, std::uint8_t attr);
  // Clears the whole screen to blanks in the current colours.
  void Clear();

  static bool OnScreen(int row, int column) {
    return row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns;
  }

  const std::array<Cell, kScreenRows * kScreenColumns>& cells() const { return cells_; }
  bool operator==(const TextScreen&) const = default;

 private:
  static int Index(int row, int column) { return (row - 1) * kScreenColumns + (column - 1); }

  std::array<Cell, kScreenRows * kScreenColumns> cells_;
  int textColumns_ = 80;
  int foreground_ = 7;
  int background_ = 0;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = true;
};

// Whether the screen's rows 1 to 24 are the same in both (row 25, the status line, aside): the
// run prompt over a child's output compares them.
bool SameAboveStatusRow(const TextScreen& a, const TextScreen& b);

}  // namespace olma
