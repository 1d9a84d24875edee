#include "terminal/symbol_art.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "screen/cp437.h"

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

int SymbolRowOfTextRow(const GraphicsScreen& screen, int textRow, int artRows) {
  const int h = screen.textCellHeight();
  if (h <= 0 || screen.height() <= 0 || artRows <= 0) return 0;
  // Twice the middle pixel row, to stay in whole numbers.
  const long long middle2 = static_cast<long long>(2 * (textRow - 1) + 1) * h;
  const int row = static_cast<int>(middle2 * artRows / (2LL * screen.height()));
  return std::clamp(row, 0, artRows - 1);
}

SymbolSize SymbolArtSize(const TerminalGeometry& g) {
  constexpr int kColumns = SymbolArt::kColumns, kRows = SymbolArt::kRows;
  // At most twice the text screen's size either way, so that a terminal claiming a huge size
  // gets no frame of millions of cells; more dots than that would show no more of the drawing.
  const int columns = std::clamp(g.columns, 1, 2 * kColumns);
  const int rows = std::clamp(g.rows, 1, 2 * kRows);
  // Whichever way the terminal is the tighter fit takes all its cells; the other way gets the
  // shape's share, up to a twentieth more.
  const bool byColumns =
      static_cast<long long>(columns) * kRows <= static_cast<long long>(rows) * kColumns;
  SymbolSize size;
  if (byColumns) {
    size.columns = columns;
    size.rows = std::min(rows, std::max(1, columns * kRows * 21 / (kColumns * 20)));
  } else {
    size.rows = rows;
    size.columns = std::min(columns, std::max(1, rows * kColumns * 21 / (kRows * 20)));
  }
  return size;
}

namespace {

// The text layer laid over the art: the runs of used cells of each text row at their place
// scaled to the art's columns, each kept whole (pushed right past the run before, cut at the
// right edge after its blanks), and the cells over the text's pixels blank around them.
void LayText(const GraphicsScreen& screen, SymbolArt& art) {
  const int columns = art.columns, rows = art.rows;
  const int w = screen.width(), h = screen.height(), th = screen.textCellHeight();
  constexpr int kTextColumns = GraphicsScreen::kTextColumns;
  std::vector<long long> distance(art.cells.size(), -1);
  for (int r = 1; r <= screen.textRows(); ++r) {
    const int row = SymbolRowOfTextRow(screen, r, rows);
    const long long off =
        std::llabs(static_cast<long long>(2 * (r - 1) + 1) * th * rows - (2LL * row + 1) * h);
    // Other art rows whose middle lies on this text row would show its glyphs' pixels: they are
    // blank wherever the text is, as the art row the text goes to is.
    std::vector<int> zoneRows{row};
    for (int a = 0; a < rows; ++a) {
      const long long middle2 = (2LL * a + 1) * h;  // twice the middle pixel row, times rows
      if (a != row && middle2 >= 2LL * (r - 1) * th * rows && middle2 < 2LL * r * th * rows)
        zoneRows.push_back(a);
    }
    int nextFree = 0;
    for (int c = 1; c <= kTextColumns;) {
      if (!screen.TextCell(r, c).used) {
        ++c;
        continue;
      }
      int end = c;
      while (end <= kTextColumns && screen.TextCell(r, end).used) ++end;
      // Text cells c .. end - 1: first the blanks over their pixels.
      const int zoneLeft = static_cast<int>(static_cast<long long>(c - 1) * 8 * columns / w);
      const int zoneRight = std::min(
          columns - 1, static_cast<int>((static_cast<long long>(end - 1) * 8 - 1) * columns / w));
      for (int a : zoneRows)
        for (int b = zoneLeft; b <= zoneRight; ++b) {
          const std::size_t i = static_cast<std::size_t>(a) * columns + b;
          if (distance[i] >= 0) continue;
          art.cells[i] = SymbolCell{U' ', 0, true};
        }
      const int start = std::max(
          static_cast<int>(static_cast<long long>(c - 1) * columns / kTextColumns), nextFree);
      int last = end - 1;
      if (start + (last - c + 1) > columns)
        while (last >= c && screen.TextCell(r, last).code == ' ') --last;
      for (int k = c; k <= last && start + (k - c) < columns; ++k) {
        const std::size_t i = static_cast<std::size_t>(row) * columns + start + (k - c);
        if (distance[i] >= 0 && distance[i] <= off) continue;
        distance[i] = off;
        const GraphicsTextCell& t = screen.TextCell(r, k);
        art.cells[i] = SymbolCell{t.code == 0 ? U' ' : cp437::ToUnicode(t.code),
                                  SymbolAttr(screen, t.colour), true};
      }
      nextFree = start + (last - c + 1) + 1;
      c = end;
    }
  }
}

}  // namespace

SymbolArt DrawSymbolArt(const GraphicsScreen& screen, SymbolSize size) {
  const int columns = std::max(size.columns, 1), rows = std::max(size.rows, 1);
  SymbolArt art;
  art.columns = columns;
  art.rows = rows;
  const std::size_t cellCount = static_cast<std::size_t>(columns) * rows;
  art.cells.assign(cellCount, SymbolCell{});
  if (!screen.active()) return art;
  const int w = screen.width(), h = screen.height();
  const DotGrid grid = SymbolDotGrid({columns, rows});
  // Where the drawing drew dots of its own, they stand for the pixels; a layer of another grid
  // (the terminal was resized since) is taken dot by nearest dot.
  const DotLayer& layer = screen.dots();
  DotRect inLayer{0, 0, -1, -1};
  if (!layer.empty())
    inLayer = DotsInside(w, h, grid, layer.pixelLeft, layer.pixelTop, layer.pixelRight,
                         layer.pixelBottom);
  std::vector<std::uint8_t> dots(cellCount, 0);
  std::vector<std::array<std::uint16_t, 16>> counts(cellCount);
  std::vector<int> dotOfX(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x)
    dotOfX[x] = static_cast<int>(static_cast<long long>(x) * grid.columns / w);
  // A dot is lit when any pixel under it is, so that one-pixel lines never vanish.
  const std::uint8_t* px = screen.pixels().data();
  for (int y = 0; y < h; ++y) {
    const int d = static_cast<int>(static_cast<long long>(y) * grid.rows / h);
    const int row = d / 4, dotRow = d % 4;
    const bool layerRow = d >= inLayer.top && d <= inLayer.bottom;
    const std::uint8_t* line = px + static_cast<std::size_t>(y) * w;
    std::uint8_t* rowDots = &dots[static_cast<std::size_t>(row) * columns];
    auto* rowCounts = &counts[static_cast<std::size_t>(row) * columns];
    for (int x = 0; x < w; ++x) {
      const std::uint8_t c = line[x];
      if (c == 0) continue;
      const int dx = dotOfX[x];
      if (layerRow && dx >= inLayer.left && dx <= inLayer.right) continue;
      rowDots[dx / 2] |= kDotBit[dx % 2][dotRow];
      ++rowCounts[dx / 2][c & 15];
    }
  }
  if (inLayer.right >= inLayer.left) {
    // A dot of the layer weighs as much as the pixels under it would.
    const auto weight = static_cast<std::uint16_t>(std::max(
        1LL, static_cast<long long>(w) * h / (static_cast<long long>(grid.columns) * grid.rows)));
    const int lw = layer.grid.columns, lh = layer.grid.rows;
    for (int d = inLayer.top; d <= inLayer.bottom; ++d) {
      const int sy = static_cast<int>((2LL * d + 1) * lh / (2LL * grid.rows));
      const std::uint8_t* source = layer.colours.data() + static_cast<std::size_t>(sy) * lw;
      for (int e = inLayer.left; e <= inLayer.right; ++e) {
        const int sx = static_cast<int>((2LL * e + 1) * lw / (2LL * grid.columns));
        const std::uint8_t c = source[sx];
        if (c == 0) continue;
        const std::size_t i = static_cast<std::size_t>(d / 4) * columns + e / 2;
        dots[i] |= kDotBit[e % 2][d % 4];
        counts[i][c & 15] = static_cast<std::uint16_t>(counts[i][c & 15] + weight);
      }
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
  if (screen.HasText()) LayText(screen, art);
  return art;
}

SymbolPlacement PlaceSymbolArt(const TerminalGeometry& g) {
  SymbolPlacement p;
  p.terminalColumns = std::max(g.columns, 1);
  p.terminalRows = std::max(g.rows, 1);
  p.size = SymbolArtSize(g);
  p.left = (p.terminalColumns - p.size.columns) / 2 + 1;
  p.top = (p.terminalRows - p.size.rows) / 2 + 1;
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
  const int columns = next.columns, rows = next.rows;
  if (last && (last->columns != next.columns || last->rows != next.rows)) last = nullptr;
  std::string out;
  out.reserve(last ? 256 : 8192);
  int attr = -1;
  bool any = false;
  // The Linux console's fonts hold the code page 437 blocks but no braille.
  const bool halfBlocks = colours == ColourMode::kLinux8;
  for (int row = 0; row < rows; ++row) {
    const int terminalRow = at.top + row;
    if (terminalRow > at.terminalRows) break;
    int cursor = -1;  // the art column the cursor is at, -1 when unknown
    for (int column = 0; column < columns; ++column) {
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
