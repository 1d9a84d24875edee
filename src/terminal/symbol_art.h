#pragma once
// The graphics screen as Unicode symbol art, for terminals without pixel graphics: braille dots
// for the lines (2 x 4 dots a cell, in every common terminal font), the palette colour of each
// cell, and the screen's text cells as terminal text in their places.

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture_placement.h"
#include "screen/graphics_screen.h"
#include "terminal/terminal_writer.h"

namespace olma {

// One terminal cell: a character in a text attribute (a palette foreground on black).
struct SymbolCell {
  char32_t ch = U' ';
  std::uint8_t attr = 0;
  bool text = false;  // a character of the screen's text layer (or a blank beside it), not dots
  bool operator==(const SymbolCell&) const = default;
};

// The art on a grid of terminal cells: 80 x 25 in a terminal of that size, where every text
// column of the graphics screen is one terminal column; larger or smaller to fit the terminal.
struct SymbolArt {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  int columns = kColumns, rows = kRows;
  std::vector<SymbolCell> cells;  // row by row, 0-based
  const SymbolCell& At(int row, int column) const {
    return cells[static_cast<std::size_t>(row) * columns + column];
  }
};

// The cells the art takes in a terminal: the 80 x 25 area's shape as large as the terminal holds
// it, stretched by at most a twentieth to use its whole width or height (80 x 24 stays whole),
// and never more than twice 80 x 25.
struct SymbolSize {
  int columns = SymbolArt::kColumns, rows = SymbolArt::kRows;
  bool operator==(const SymbolSize&) const = default;
};
SymbolSize SymbolArtSize(const TerminalGeometry& geometry);
// The dots of that many cells: two across and four down each.
inline DotGrid SymbolDotGrid(SymbolSize size) {
  return {2 * size.columns, 4 * size.rows};
}

// Dots and colours of the screen (its dot layer where it has one, else its pixels: a dot lit
// when any pixel under it is), with the text layer laid over them as text.
SymbolArt DrawSymbolArt(const GraphicsScreen& screen, SymbolSize size = {});

// The art's row (0-based) of a text row (1-based) of the screen: text rows lie at the art row
// nearest to their middle, so a mode with more text rows than the art shares some art rows.
int SymbolRowOfTextRow(const GraphicsScreen& screen, int textRow, int artRows = SymbolArt::kRows);

// The attribute a colour number of the screen is shown in (two-colour modes: 1 is white).
std::uint8_t SymbolAttr(const GraphicsScreen& screen, int colour);

// Where the art goes: centred in the terminal, as the text screen is.
struct SymbolPlacement {
  int top = 1, left = 1;  // terminal cell of the art's top-left cell, 1-based
  int terminalColumns = 80, terminalRows = 25;
  SymbolSize size;
  bool operator==(const SymbolPlacement&) const = default;
};
SymbolPlacement PlaceSymbolArt(const TerminalGeometry& geometry);

// Bytes that change the terminal from showing `last` (nullptr: unknown) to showing `next`: only
// the cells that differ, each run placed with a cursor move, attributes reset at the end.
// Without UTF-8 the dots and the text become their nearest ASCII; on the Linux console (its
// colour mode) the dots become half blocks, which its fonts have.
std::string EncodeSymbolArt(const SymbolArt* last, const SymbolArt& next,
                            const SymbolPlacement& placement, ColourMode colours, bool utf8);

// An ASCII character that looks most like a braille pattern (bit k is dot k + 1).
char AsciiOfDots(std::uint8_t dots);
// The half block (or blank or full block) that covers the same halves as a braille pattern.
char32_t HalfBlockOfDots(std::uint8_t dots);

}  // namespace olma
