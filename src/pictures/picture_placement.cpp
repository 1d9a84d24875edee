#include "pictures/picture_placement.h"

#include <algorithm>

#include "screen/fonts.h"

namespace olma {

PicturePlacement PlacePicture(const TerminalGeometry& g, bool keepLastRow) {
  PicturePlacement p;
  const int columns = std::max(g.columns, 1);
  const int rows = std::max(keepLastRow ? g.rows - 1 : g.rows, 1);
  // Cell size in pixels; a terminal that does not say gets the VGA text cell of 8 x 16.
  p.cellWidth = g.pixelWidth > 0 && g.columns > 0 ? std::max(g.pixelWidth / g.columns, 1) : 8;
  p.cellHeight = g.pixelHeight > 0 && g.rows > 0 ? std::max(g.pixelHeight / g.rows, 1) : 16;
  // The 640-pixel-wide modes were made for 4:3 monitors, whatever their pixel count.
  const long long areaW = static_cast<long long>(columns) * p.cellWidth;
  const long long areaH = static_cast<long long>(rows) * p.cellHeight;
  long long w, h;
  if (areaW * 3 <= areaH * 4) {
    w = areaW;
    h = areaW * 3 / 4;
  } else {
    h = areaH;
    w = areaH * 4 / 3;
  }
  p.pixelWidth = static_cast<int>(std::max(w, 1LL));
  p.pixelHeight = static_cast<int>(std::max(h, 1LL));
  p.columns = std::clamp(static_cast<int>((w + p.cellWidth / 2) / p.cellWidth), 1, columns);
  p.rows = std::clamp(static_cast<int>((h + p.cellHeight / 2) / p.cellHeight), 1, rows);
  p.left = (columns - p.columns) / 2 + 1;
  p.top = (rows - p.rows) / 2 + 1;
  return p;
}

// Colour numbers of the screen at w x h: enlarged by repeating pixels, reduced by letting any
// non-zero colour of a block win over colour 0, so thin lines on the black ground never vanish.
std::vector<std::uint8_t> ScaleColours(const GraphicsScreen& s, int w, int h) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h, 0);
  const int sw = s.width(), sh = s.height();
  const std::uint8_t* px = s.pixels().data();
  for (int y = 0; y < h; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * sh / h);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * sh / h));
    for (int x = 0; x < w; ++x) {
      const int x0 = static_cast<int>(static_cast<long long>(x) * sw / w);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * sw / w));
      std::uint8_t c = px[static_cast<std::size_t>(y0) * sw + x0];
      for (int yy = y0; yy < y1 && c == 0; ++yy)
        for (int xx = x0; xx < x1 && c == 0; ++xx) c = px[static_cast<std::size_t>(yy) * sw + xx];
      out[static_cast<std::size_t>(y) * w + x] = c & 15;
    }
  }
  return out;
}

std::vector<int> LinesToKeep(const std::vector<Glyph>& glyphs, int keep) {
  std::vector<int> alive;
  const int lines = glyphs.empty() ? 0 : static_cast<int>(glyphs.front().size());
  for (int i = 0; i < lines; ++i) alive.push_back(i);
  while (static_cast<int>(alive.size()) > std::max(keep, 1)) {
    const int n = static_cast<int>(alive.size());
    int best = 0;
    long long bestCost = 0;
    for (int k = 0; k < n; ++k) {
      // What leaving a line out costs in one glyph: nothing for a repeat of its neighbour (a
      // stroke gets thinner), little for a blank at the edge or beside another blank, more for
      // a stroke of its own, most for the only gap between two strokes (they would merge).
      long long cost = 0, worst = 0;
      for (const Glyph& g : glyphs) {
        const long long before = cost;
        auto blank = [&](int i) {
          return std::all_of(g[i].begin(), g[i].end(), [](std::uint8_t v) { return v == 0; });
        };
        const int i = alive[k];
        if ((k > 0 && g[alive[k - 1]] == g[i]) || (k + 1 < n && g[alive[k + 1]] == g[i])) continue;
        if (!blank(i)) {
          // A stroke like its neighbour's is missed least.
          int nearest = 1 << 20;
          for (int j : {k - 1, k + 1}) {
            if (j < 0 || j >= n) continue;
            int differ = 0;
            for (std::size_t p = 0; p < g[i].size(); ++p) differ += g[i][p] != g[alive[j]][p];
            nearest = std::min(nearest, differ);
          }
          cost += 10 + std::min(4 * nearest, 80);
        } else if (k == 0 || k + 1 == n) {
          cost += 1;
        } else if (blank(alive[k - 1]) || blank(alive[k + 1])) {
          cost += 2;
        } else {
          cost += 100;
        }
        worst = std::max(worst, cost - before);
      }
      // The glyph that suffers most decides first, so no character is spoilt for the others.
      cost = worst * 1000000 + std::min(cost, 999999LL);
      // Among equals, the line farthest from the middle goes first, so the glyph stays centred.
      cost = cost * 64 - std::abs(2 * k - (n - 1));
      if (k == 0 || cost < bestCost) {
        bestCost = cost;
        best = k;
      }
    }
    alive.erase(alive.begin() + best);
  }
  return alive;
}

namespace {

// Target pixels [first, last) whose source pixel (as ScaleColours picks it) lies in
// [from, to) of a source of n pixels shown as m.
void TargetSpan(int from, int to, int n, int m, int& first, int& last) {
  first = static_cast<int>((static_cast<long long>(from) * m + n - 1) / n);
  last = static_cast<int>((static_cast<long long>(to) * m + n - 1) / n);
  last = std::min(last, m);
}

// Of the console fonts no taller than the screen's (`own` rows), the one nearest `rows`; the
// smaller of two as near, since rows added take nothing from a glyph and rows left out may.
const ConsoleFont& NearestFont(int rows, int own) {
  const ConsoleFont* best = nullptr;
  for (int height : {8, 14}) {
    if (height > own) continue;
    const ConsoleFont& font = FontForHeight(height);
    if (!best || std::abs(height - rows) < std::abs(best->height - rows)) best = &font;
  }
  return best ? *best : FontForHeight(own);
}

}  // namespace

std::vector<std::uint8_t> ScalePicture(const GraphicsScreen& s, int w, int h) {
  std::vector<std::uint8_t> out = ScaleColours(s, w, h);
  if (!s.mode() || !s.HasText() || (w >= s.width() && h >= s.height())) return out;
  const int th = std::min(s.textCellHeight(), 16);
  const ConsoleFont& own = FontForHeight(th);
  const int sw = s.width(), sh = s.height();
  // Reduced directions leave lines out; enlarged ones repeat lines.
  auto pick = [](const std::vector<Glyph>& glyphs, int n, int m) {
    if (m < n) return LinesToKeep(glyphs, m);
    std::vector<int> picked;
    for (int t = 0; t < m; ++t) picked.push_back(t * n / m);
    return picked;
  };
  struct Cell {
    int x;
    std::uint8_t ink;
    bool blank;
    Glyph rows, columns;
  };
  // The screen's text layer says which cells still show the character written there.
  for (int row = 1; row <= s.textRows(); ++row) {
    const int cy = (row - 1) * th;
    if (cy + th > sh) break;
    int ty0, ty1;
    TargetSpan(cy, cy + th, sh, h, ty0, ty1);
    if (ty1 <= ty0) continue;
    // Fewer rows than the screen's font has: the console font nearest the rows there are,
    // so that the characters are drawn as a font of that size draws them, not thinned out.
    const int shown = ty1 - ty0;
    const ConsoleFont& font = shown < th ? NearestFont(shown, th) : own;
    const int gh = &font == &own ? th : font.height;
    std::vector<Cell> cells;
    for (int column = 1; column <= GraphicsScreen::kTextColumns; ++column) {
      const GraphicsTextCell& text = s.TextCell(row, column);
      const int cx = (column - 1) * 8;
      if (!text.used || cx + 8 > sw) continue;
      Cell cell{cx, text.colour, true, Glyph(gh), Glyph(8)};
      for (int r = 0; r < gh; ++r)
        for (int b = 0; b < 8; ++b) {
          const std::uint8_t bit = (font.glyphs[text.code][r] >> (7 - b)) & 1;
          cell.rows[r].push_back(bit);
          cell.columns[b].push_back(bit);
          if (bit && text.colour != 0) cell.blank = false;
        }
      cells.push_back(std::move(cell));
    }
    // One choice of rows for the whole text row keeps its characters on one baseline.
    std::vector<Glyph> rowGlyphs;
    for (const Cell& c : cells)
      if (!c.blank) rowGlyphs.push_back(c.rows);
    std::vector<int> keepRows;
    if (!rowGlyphs.empty() && gh < shown) {
      // A smaller font than the rows: centred in them as it is, blank rows (-1) around it.
      keepRows.assign(static_cast<std::size_t>(shown), -1);
      for (int r = 0; r < gh; ++r) keepRows[static_cast<std::size_t>((shown - gh) / 2 + r)] = r;
    } else if (!rowGlyphs.empty()) {
      keepRows = pick(rowGlyphs, gh, shown);
    }
    for (const Cell& c : cells) {
      int tx0, tx1;
      TargetSpan(c.x, c.x + 8, sw, w, tx0, tx1);
      if (tx1 <= tx0) continue;
      // A blank cell stays blank, whatever lit pixels of its neighbours reached it.
      const std::vector<int> keepColumns =
          c.blank ? std::vector<int>{} : pick({c.columns}, 8, tx1 - tx0);
      for (int y = ty0; y < ty1; ++y)
        for (int x = tx0; x < tx1; ++x) {
          std::uint8_t v = 0;
          const int r = c.blank ? -1 : keepRows[static_cast<std::size_t>(y - ty0)];
          if (r >= 0) v = c.rows[r][keepColumns[x - tx0]] ? c.ink & 15 : 0;
          out[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
  }
  return out;
}

}  // namespace olma
