#include "console/symbol_art.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "console/cp437.h"

namespace olma {
namespace {

// Braille dot bits by dot column and dot row: dots 1-3 and 7 down the left, 4-6 and 8 the right.
constexpr std::uint8_t kDotBit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

// Colour numbers ordered by brightness, for a cell whose lit pixels are split evenly.
constexpr std::array<int, 16> kBrightness = {0, 1, 4, 5, 8, 6, 9, 12, 2, 13, 3, 7, 10, 11, 14, 15};

int BrightnessRank(int colour) {
  for (int i = 0; i < 16; ++i)
    if (kBrightness[i] == colour) return i;
  return 0;
}

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

void MoveTo(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

// The nearest ASCII of a code page 437 character, for terminals that cannot take UTF-8.
char AsciiOfCode(std::uint8_t code) {
  if (code >= 32 && code < 127) return static_cast<char>(code);
  switch (code) {
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return '#';
    case 0xC4:
    case 0xCD:
      return '-';
    case 0xB3:
    case 0xBA:
      return '|';
    case 0:
    case 0xFF:
      return ' ';
    default:
      return code >= 0xB3 && code <= 0xDA ? '+' : '?';
  }
}

bool IsDots(const SymbolCell& cell) {
  return !cell.text && cell.ch >= 0x2800 && cell.ch <= 0x28FF;
}

}  // namespace

char32_t HalfBlockOfDots(std::uint8_t dots) {
  const bool top = dots & (kDotBit[0][0] | kDotBit[0][1] | kDotBit[1][0] | kDotBit[1][1]);
  const bool bottom = dots & (kDotBit[0][2] | kDotBit[0][3] | kDotBit[1][2] | kDotBit[1][3]);
  return top ? (bottom ? U'\u2588' : U'\u2580') : (bottom ? U'\u2584' : U' ');
}

std::uint8_t SymbolAttr(const GraphicsScreen& screen, int colour) {
  if (screen.mode() && screen.mode()->colours == 2) return (colour & 1) ? 0x0F : 0x00;
  return static_cast<std::uint8_t>(colour & 15);
}

int SymbolRowOfTextRow(const GraphicsScreen& screen, int textRow) {
  const int h = screen.textCellHeight();
  if (h <= 0 || screen.height() <= 0) return 0;
  // Twice the middle pixel row, to stay in whole numbers.
  const long long middle2 = static_cast<long long>(2 * (textRow - 1) + 1) * h;
  const int row = static_cast<int>(middle2 * SymbolArt::kRows / (2LL * screen.height()));
  return std::clamp(row, 0, SymbolArt::kRows - 1);
}

SymbolArt DrawSymbolArt(const GraphicsScreen& screen) {
  constexpr int kColumns = SymbolArt::kColumns, kRows = SymbolArt::kRows;
  SymbolArt art;
  art.cells.assign(static_cast<std::size_t>(kColumns) * kRows, SymbolCell{});
  if (!screen.active()) return art;
  const int w = screen.width(), h = screen.height();
  // A dot is lit when any pixel under it is, so that one-pixel lines never vanish.
  std::array<std::uint8_t, kColumns * kRows> dots{};
  std::array<std::array<std::uint16_t, 16>, kColumns * kRows> counts{};
  const int dotColumns = 2 * kColumns;
  std::vector<int> columnOfX(static_cast<std::size_t>(w)), halfOfX(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) {
    const int d = static_cast<int>(static_cast<long long>(x) * dotColumns / w);
    columnOfX[x] = d / 2;
    halfOfX[x] = d % 2;
  }
  const std::uint8_t* px = screen.pixels().data();
  for (int y = 0; y < h; ++y) {
    const int d = static_cast<int>(static_cast<long long>(y) * 4 * kRows / h);
    const int row = d / 4, dotRow = d % 4;
    const std::uint8_t* line = px + static_cast<std::size_t>(y) * w;
    std::uint8_t* rowDots = &dots[static_cast<std::size_t>(row) * kColumns];
    auto* rowCounts = &counts[static_cast<std::size_t>(row) * kColumns];
    for (int x = 0; x < w; ++x) {
      const std::uint8_t c = line[x];
      if (c == 0) continue;
      const int column = columnOfX[x];
      rowDots[column] |= kDotBit[halfOfX[x]][dotRow];
      ++rowCounts[column][c & 15];
    }
  }
  for (std::size_t i = 0; i < art.cells.size(); ++i) {
    if (dots[i] == 0) continue;
    int best = 0;
    for (int c = 1; c < 16; ++c) {
      const int n = counts[i][c], m = counts[i][best];
      if (n > m || (n == m && n > 0 && BrightnessRank(c) > BrightnessRank(best))) best = c;
    }
    art.cells[i] =
        SymbolCell{static_cast<char32_t>(0x2800 + dots[i]), SymbolAttr(screen, best), false};
  }
  // Text cells on top; where text rows share an art row, the one whose middle is nearest wins.
  if (!screen.HasText()) return art;
  const int th = screen.textCellHeight();
  std::array<long long, kColumns * kRows> distance;
  distance.fill(-1);
  for (int r = 1; r <= screen.textRows(); ++r) {
    const int row = SymbolRowOfTextRow(screen, r);
    const long long off =
        std::llabs(static_cast<long long>(2 * (r - 1) + 1) * th * kRows - (2LL * row + 1) * h);
    for (int c = 1; c <= GraphicsScreen::kTextColumns && c <= kColumns; ++c) {
      const GraphicsTextCell& t = screen.TextCell(r, c);
      if (!t.used) continue;
      const std::size_t i = static_cast<std::size_t>(row) * kColumns + (c - 1);
      if (distance[i] >= 0 && distance[i] <= off) continue;
      distance[i] = off;
      art.cells[i] = SymbolCell{t.code == 0 ? U' ' : cp437::ToUnicode(t.code),
                                SymbolAttr(screen, t.colour), true};
    }
  }
  return art;
}

SymbolPlacement PlaceSymbolArt(const TerminalGeometry& g) {
  SymbolPlacement p;
  p.terminalColumns = std::max(g.columns, 1);
  p.terminalRows = std::max(g.rows, 1);
  p.left = std::max((p.terminalColumns - SymbolArt::kColumns) / 2, 0) + 1;
  p.top = std::max((p.terminalRows - SymbolArt::kRows) / 2, 0) + 1;
  return p;
}

char AsciiOfDots(std::uint8_t dots) {
  if (dots == 0) return ' ';
  int rows = 0, columns = 0, count = 0;
  for (int col = 0; col < 2; ++col)
    for (int row = 0; row < 4; ++row)
      if (dots & kDotBit[col][row]) {
        rows |= 1 << row;
        columns |= 1 << col;
        ++count;
      }
  const bool topLeft = dots & (kDotBit[0][0] | kDotBit[0][1]);
  const bool topRight = dots & (kDotBit[1][0] | kDotBit[1][1]);
  const bool bottomLeft = dots & (kDotBit[0][2] | kDotBit[0][3]);
  const bool bottomRight = dots & (kDotBit[1][2] | kDotBit[1][3]);
  if (count >= 7) return '#';
  if (columns != 3 && (rows == 0xF || rows == 0x7 || rows == 0xE)) return '|';
  // Lit rows next to each other, across both columns: a level stroke.
  if (columns == 3 && (rows == 1 || rows == 2 || rows == 3)) return '-';
  if (columns == 3 && (rows == 4 || rows == 8 || rows == 12 || rows == 6)) return '_';
  if (topLeft && bottomRight && !topRight && !bottomLeft) return '\\';
  if (topRight && bottomLeft && !topLeft && !bottomRight) return '/';
  if (count <= 2) return rows & 3 ? '\'' : '.';
  return '+';
}

std::string EncodeSymbolArt(const SymbolArt* last, const SymbolArt& next, const SymbolPlacement& at,
                            ColourMode colours, bool utf8) {
  constexpr int kColumns = SymbolArt::kColumns, kRows = SymbolArt::kRows;
  if (last && last->cells.size() != next.cells.size()) last = nullptr;
  std::string out;
  out.reserve(last ? 256 : 8192);
  int attr = -1;
  bool any = false;
  // The Linux console's fonts hold the code page 437 blocks but no braille.
  const bool halfBlocks = colours == ColourMode::kLinux8;
  for (int row = 0; row < kRows; ++row) {
    const int terminalRow = at.top + row;
    if (terminalRow > at.terminalRows) break;
    int cursor = -1;  // the art column the cursor is at, -1 when unknown
    for (int column = 0; column < kColumns; ++column) {
      const int terminalColumn = at.left + column;
      if (terminalColumn > at.terminalColumns) break;
      const SymbolCell& cell = next.At(row, column);
      if (last && last->At(row, column) == cell) continue;
      if (cursor != column) MoveTo(out, terminalRow, terminalColumn);
      any = true;
      // A blank shows only the black background, which every attribute here has.
      if (cell.attr != attr && (cell.ch != U' ' || attr < 0)) {
        out += AttributeSgr(cell.attr, colours);
        attr = cell.attr;
      }
      const bool corner = terminalRow == at.terminalRows && terminalColumn == at.terminalColumns;
      // The bottom-right cell with auto-wrap off, so the terminal never scrolls.
      if (corner) out += "\x1b[?7l";
      if (utf8 && halfBlocks && IsDots(cell)) {
        cp437::AppendUtf8(out, HalfBlockOfDots(static_cast<std::uint8_t>(cell.ch - 0x2800)));
      } else if (utf8) {
        cp437::AppendUtf8(out, cell.ch);
      } else if (IsDots(cell)) {
        out += AsciiOfDots(static_cast<std::uint8_t>(cell.ch - 0x2800));
      } else {
        const auto code = cp437::FromUnicode(cell.ch);
        out += code ? AsciiOfCode(*code) : '?';
      }
      if (corner) out += "\x1b[?7h";
      // After the last column the cursor may wait to wrap: its place is not reliable.
      cursor = terminalColumn == at.terminalColumns || corner ? -1 : column + 1;
    }
  }
  if (any) out += "\x1b[0m";
  return out;
}

}  // namespace olma
