#include "pictures/svg.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "screen/cp437.h"

namespace olma {
namespace {

std::string Hex(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

void AppendNumber(std::string& out, int v) {
  out += std::to_string(v);
}

// A pixel's centre, in the half units the lines use.
void AppendCentre(std::string& out, int v) {
  AppendNumber(out, v);
  out += ".5";
}

// A code page 437 character as XML character data.
void AppendEscaped(std::string& out, std::uint8_t code) {
  switch (code) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    default:
      break;
  }
  const char32_t cp = cp437::ToUnicode(code);
  // Control characters are not allowed in XML 1.0 even as references; the PC shows nothing
  // readable for code 0 either.
  if (cp < 0x20) {
    out += ' ';
    return;
  }
  cp437::AppendUtf8(out, cp);
}

using Point = std::array<int, 2>;
struct Piece {
  Point from, to;
};

// A line with few steps along its minor axis becomes the straight runs of pixels the screen
// lights for it (each run a horizontal or vertical piece), since a renderer strokes a short
// slanted line about a pixel wider than the screen draws it, and dense grids consist of such
// lines side by side. Longer lines stay one straight piece.
void AppendPieces(const VectorLine& l, std::vector<Piece>& out) {
  constexpr int kMostRuns = 4;
  const int dx = std::abs(l.x2 - l.x1), dy = std::abs(l.y2 - l.y1);
  const bool xMajor = dx >= dy;
  const int major = std::max(dx, dy), minor = std::min(dx, dy);
  if (minor == 0 || minor >= kMostRuns) {
    out.push_back({{l.x1, l.y1}, {l.x2, l.y2}});
    return;
  }
  const int sa = (xMajor ? l.x2 > l.x1 : l.y2 > l.y1) ? 1 : -1;
  const int sb = (xMajor ? l.y2 > l.y1 : l.x2 > l.x1) ? 1 : -1;
  const int a0 = xMajor ? l.x1 : l.y1, b0 = xMajor ? l.y1 : l.x1;
  auto point = [&](int a, int b) { return xMajor ? Point{a, b} : Point{b, a}; };
  int runStart = 0, runMinor = 0;
  for (int i = 1; i <= major + 1; ++i) {
    // The minor offset at step i, as the screen's line steps it.
    const int k = i <= major ? (2 * i * minor + major) / (2 * major) : -1;
    if (k == runMinor) continue;
    const int b = b0 + sb * runMinor;
    out.push_back({point(a0 + sa * runStart, b), point(a0 + sa * (i - 1), b)});
    runStart = i;
    runMinor = k;
  }
}

// Path data as path elements of about a megabyte each at most, for libxml2 (under rsvg and
// others) refuses an attribute of more than ten. A piece that a cut would begin with a line
// begins instead at the point before it.
void AppendPaths(std::string& out, const std::string& head, const std::string& d) {
  constexpr std::size_t kMost = std::size_t{1} << 20;
  std::size_t from = 0;
  std::string restart;
  while (from < d.size()) {
    std::size_t to = d.size();
    if (d.size() - from > kMost) {
      to = d.find_first_of("ML", from + kMost);
      if (to == std::string::npos) to = d.size();
    }
    out += head;
    out += restart;
    out.append(d, from, to - from);
    out += "\"/>\n";
    restart.clear();
    if (to < d.size() && d[to] == 'L') {
      const std::size_t at = d.find_last_of("ML", to - 1);
      restart = 'M';
      restart.append(d, at + 1, to - at - 1);
    }
    from = to;
  }
}

// One path per colour with square ends, and one of single pixels, which a renderer does not
// draw as lines of no length. A piece that continues where the last one ended adds one point, a
// horizontal or vertical one that goes on in the same direction moves the last point, and a
// single pixel already drawn adds nothing. The paths are written as text as the lines come, so
// that only the picture's own bytes are held, not the points besides.
void AppendLines(std::string& out, const GraphicsScreen& screen,
                 const std::vector<VectorLine>& lines) {
  struct Path {
    std::string d;     // the path's data so far
    std::string dots;  // the single pixels' path data
    Point before{}, last{};
    bool any = false;
    bool lastStarts = false;  // whether the last point starts a subpath
    std::size_t lastAt = 0;   // where the last point's text begins in d
  };
  auto appendPoint = [](Path& p, char command, Point at) {
    p.lastAt = p.d.size();
    p.d += command;
    AppendCentre(p.d, at[0]);
    p.d += ' ';
    AppendCentre(p.d, at[1]);
    p.before = p.last;
    p.last = at;
    p.lastStarts = command == 'M';
    p.any = true;
  };
  std::map<int, Path> paths;
  std::vector<Piece> pieces;
  for (const VectorLine& l : lines) {
    Path& p = paths[l.colour & 15];
    pieces.clear();
    AppendPieces(l, pieces);
    for (const Piece& piece : pieces) {
      const Point from = piece.from, to = piece.to;
      const bool continues = p.any && p.last == from;
      if (from == to) {
        if (!continues) {
          p.dots += 'M';
          AppendNumber(p.dots, from[0]);
          p.dots += ' ';
          AppendCentre(p.dots, from[1]);
          p.dots += "h1";
        }
        continue;
      }
      if (continues && !p.lastStarts) {
        const Point& before = p.before;
        const bool sameRow =
            before[1] == from[1] && to[1] == from[1] && (before[0] < from[0]) == (from[0] < to[0]);
        const bool sameColumn =
            before[0] == from[0] && to[0] == from[0] && (before[1] < from[1]) == (from[1] < to[1]);
        if (sameRow || sameColumn) {
          p.d.resize(p.lastAt);
          const Point keep = p.before;
          appendPoint(p, 'L', to);
          p.before = keep;
          continue;
        }
      }
      if (!continues) appendPoint(p, 'M', from);
      appendPoint(p, 'L', to);
    }
  }
  for (auto& [colour, p] : paths) {
    const std::string stroke = Hex(screen.ColourOf(colour));
    if (!p.d.empty()) {
      AppendPaths(out,
                  "<path fill=\"none\" stroke=\"" + stroke +
                      "\" stroke-width=\"1\" stroke-linecap=\"square\" d=\"",
                  p.d);
      std::string().swap(p.d);
    }
    if (!p.dots.empty()) {
      AppendPaths(out, "<path fill=\"none\" stroke=\"" + stroke + "\" stroke-width=\"1\" d=\"",
                  p.dots);
      std::string().swap(p.dots);
    }
  }
}

void AppendBox(std::string& out, const GraphicsScreen& screen, const VectorBox& b) {
  const int left = std::min(b.x1, b.x2), right = std::max(b.x1, b.x2);
  const int top = std::min(b.y1, b.y2), bottom = std::max(b.y1, b.y2);
  const std::string colour = Hex(screen.ColourOf(b.colour));
  if (b.filled) {
    out += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
           std::to_string(right - left + 1) + "\" height=\"" + std::to_string(bottom - top + 1) +
           "\" fill=\"" + colour + "\"/>\n";
    return;
  }
  std::string x, y;
  AppendCentre(x, left);
  AppendCentre(y, top);
  out += "<rect x=\"" + x + "\" y=\"" + y + "\" width=\"" + std::to_string(right - left) +
         "\" height=\"" + std::to_string(bottom - top) + "\" fill=\"none\" stroke=\"" + colour +
         "\" stroke-width=\"1\"/>\n";
}

// The text layer: each run of used cells gets its background of colour 0, and each run of
// visible characters of one colour becomes one text element with every character placed at its
// cell, whatever the font's own widths.
void AppendText(std::string& out, const GraphicsScreen& screen) {
  const int cellHeight = screen.textCellHeight();
  if (!screen.HasText() || cellHeight <= 0) return;
  constexpr int kCellWidth = 8;
  // DejaVu Sans Mono advances 0.602 em and spans 1.164 em from descender to ascender: the size
  // makes a character exactly one cell wide and the vertical scale one cell high, as the PC's
  // fonts are, so that renderers that place text only by its start still keep to the cells.
  const double fontSize = kCellWidth / 0.602;
  const double squeeze = cellHeight / (1.164 * fontSize);
  const double baseline = 0.928 * fontSize * squeeze;
  char size[96];
  std::snprintf(size, sizeof size, "%.3f\" transform=\"scale(1 %.5f)", fontSize, squeeze);
  std::string backgrounds, texts;
  const std::string black = Hex(screen.ColourOf(0));
  for (int row = 1; row <= screen.textRows(); ++row) {
    const int top = (row - 1) * cellHeight;
    int column = 1;
    while (column <= GraphicsScreen::kTextColumns) {
      if (!screen.TextCell(row, column).used) {
        ++column;
        continue;
      }
      int end = column;
      while (end <= GraphicsScreen::kTextColumns && screen.TextCell(row, end).used) ++end;
      backgrounds += "<rect x=\"" + std::to_string((column - 1) * kCellWidth) + "\" y=\"" +
                     std::to_string(top) + "\" width=\"" +
                     std::to_string((end - column) * kCellWidth) + "\" height=\"" +
                     std::to_string(cellHeight) + "\" fill=\"" + black + "\"/>\n";
      for (int c = column; c < end;) {
        const GraphicsTextCell& first = screen.TextCell(row, c);
        if (first.code == ' ' || first.code == 0 || first.code == 0xFF) {
          ++c;
          continue;
        }
        int stop = c;
        std::string chars, xs;
        while (stop < end) {
          const GraphicsTextCell& cell = screen.TextCell(row, stop);
          if (cell.code == ' ' || cell.code == 0 || cell.code == 0xFF ||
              cell.colour != first.colour)
            break;
          AppendEscaped(chars, cell.code);
          if (!xs.empty()) xs += ' ';
          xs += std::to_string((stop - 1) * kCellWidth);
          ++stop;
        }
        char y[32];
        std::snprintf(y, sizeof y, "%.2f", (top + baseline) / squeeze);
        texts += "<text x=\"" + xs + "\" y=\"" + y + "\" fill=\"" +
                 Hex(screen.ColourOf(first.colour)) + "\">" + chars + "</text>\n";
        c = stop;
      }
      column = end;
    }
  }
  out += backgrounds;
  out += "<g font-family=\"DejaVu Sans Mono, monospace\" font-size=\"";
  out += size;
  out += "\">\n";
  out += texts;
  out += "</g>\n";
}

}  // namespace

std::string EncodeSvg(const GraphicsScreen& screen, const VectorShapes& shapes) {
  if (!screen.active()) return "";
  const std::string w = std::to_string(screen.width()), h = std::to_string(screen.height());
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\" shape-rendering=\"crispEdges\">\n";
  out +=
      "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"" + Hex(screen.ColourOf(0)) + "\"/>\n";
  for (const VectorBox& b : shapes.boxes) AppendBox(out, screen, b);
  AppendLines(out, screen, shapes.lines);
  AppendText(out, screen);
  out += "</svg>\n";
  return out;
}

}  // namespace olma
