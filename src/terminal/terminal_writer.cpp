#include "terminal/terminal_writer.h"

#include <array>
#include <cstring>

#include "screen/cp437.h"
#include "screen/graphics_screen.h"

namespace olma {

namespace {

// ANSI colour index of a PC colour 0-7 (the PC puts blue where ANSI puts red).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The G0 character set a glyph needs. DEC line drawing replaces 0x5f-0x7e, and the Linux console
// and tmux also + , - . 0 (arrows and a block); every other byte shows the same in either set.
enum class G0 : std::uint8_t { kEither, kAscii, kDec, kUnknown };

struct Glyph {
  char bytes[4];
  std::uint8_t size;
  G0 set;
  bool solid;  // a full block: a space in reverse video, since neither set has one
};

const std::array<Glyph, 256>& Utf8Glyphs() {
  static const std::array<Glyph, 256> table = [] {
    std::array<Glyph, 256> t{};
    for (int code = 0; code < 256; ++code) {
      // Code 0 is a blank cell on the PC screen, not a character to send.
      std::string utf8 =
          code == 0 ? std::string(" ") : cp437::ToUtf8(static_cast<std::uint8_t>(code));
      Glyph& g = t[code];
      g.size = static_cast<std::uint8_t>(utf8.size());
      std::memcpy(g.bytes, utf8.data(), utf8.size());
      g.set = G0::kEither;
      g.solid = false;
    }
    return t;
  }();
  return table;
}

// Code page 437 for a terminal without UTF-8, 16 codes a line; 0x20-0x7e are ASCII itself. Each
// code is shown by its character here, taken from the DEC line-drawing set where kHow says 'd'
// (the lines, shading and the symbols that set has exactly), or sent as a space in reverse video
// where it says 's' (the full block and the left and right halves, which are solid areas). The
// upper and lower halves become the top and bottom scan lines, keeping the edge they sit on (the
// program draws button shadows with them); double lines become single ones; accented letters
// lose their accents.
constexpr char kChars[] =
    " oO*`**~#o#*****"   // 00
    "><|!PS_|^v><m-^v"   // 10
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUc}YPf"   // 90
    "aiounNao?--%%!<>"   // A0
    "aaaxuuukkuxkjjjk"   // B0
    "mvwtqnttmlvwtqnv"   // C0
    "vwwmmllnnjl s  o"   // D0
    "aBG{SsutFOOd8oen"   // E0
    "=gzy||/~f~~vn2# ";  // F0
constexpr char kHow[] =
    "....d..d........"   // 00
    "............d..."   // 10
    "................"   // 80
    "............d..."   // 90
    "................"   // A0
    "dddddddddddddddd"   // B0
    "dddddddddddddddd"   // C0
    "dddddddddddsdssd"   // D0
    "...d............"   // E0
    ".ddd....ddd.....";  // F0
static_assert(sizeof kChars == 161 && sizeof kHow == 161);

const std::array<Glyph, 256>& EightBitGlyphs() {
  static const std::array<Glyph, 256> table = [] {
    std::array<Glyph, 256> t{};
    for (int code = 0; code < 256; ++code) {
      char ch = static_cast<char>(code);
      char how = '.';
      if (code < 0x20 || code >= 0x80) {
        const int index = code < 0x20 ? code : code - 0x60;
        ch = kChars[index];
        how = kHow[index];
      } else if (code == 0x7f) {
        ch = '^';  // the house
      }
      Glyph& g = t[code];
      g.bytes[0] = ch;
      g.size = 1;
      g.solid = how == 's';
      const bool replaced = (ch >= 0x5f && ch <= 0x7e) || std::strchr("+,-.0", ch) != nullptr;
      g.set = how == 'd' ? G0::kDec : replaced ? G0::kAscii : G0::kEither;
    }
    return t;
  }();
  return table;
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

class FrameWriter {
 public:
  FrameWriter(const TextScreen* last, const TextScreen& next, const WriterOptions& options)
      : last_(last),
        next_(next),
        options_(options),
        glyphs_(options.utf8 ? Utf8Glyphs() : EightBitGlyphs()) {
    out_.reserve(last ? 256 : 8192);
    const ScreenFit whole;
    const ScreenFit& fit = options.fit ? *options.fit : whole;
    rows_ = fit.rows();
    columns_ = fit.columns();
    for (int r = 1; r <= rows_; ++r) rowOf_[r] = fit.ScreenRow(r);
    for (int c = 1; c <= columns_; ++c) columnOf_[c] = fit.ScreenColumn(c);
    for (int r = 1; r <= kScreenRows; ++r) shownRow_[r] = fit.ShownRow(r);
    for (int c = 1; c <= kScreenColumns; ++c) shownColumn_[c] = fit.ShownColumn(c);
    if (last && last->cursorVisible()) {
      // The previous frame left the cursor where that screen had it.
      row_ = ClampRow(last->cursorRow());
      column_ = ClampColumn(last->cursorColumn());
    }
  }

  std::string Render() {
    const bool visible = next_.cursorVisible();
    if (!visible && (!last_ || last_->cursorVisible())) out_ += "\x1b[?25l";
    for (int r = 1; r <= rows_; ++r) {
      const int row = rowOf_[r];
      if (last_ && RowsEqual(*last_, next_, row)) continue;
      for (int c = 1; c <= columns_; ++c) {
        if (!last_ || !(last_->At(row, columnOf_[c]) == At(r, c))) PutCell(r, c);
      }
    }
    // A child, the shell or the next frame finds ASCII in G0.
    if (wroteCells_ && !options_.utf8 && g0_ != G0::kAscii) out_ += "\x1b(B";
    if (visible) {
      int r = ClampRow(next_.cursorRow());
      int c = ClampColumn(next_.cursorColumn());
      if (row_ != r || column_ != c) MoveTo(r, c);
      if (!last_ || !last_->cursorVisible()) out_ += "\x1b[?25h";
    }
    return std::move(out_);
  }

 private:
  static bool RowsEqual(const TextScreen& a, const TextScreen& b, int r) {
    static_assert(sizeof(Cell) == 2);
    return std::memcmp(&a.At(r, 1), &b.At(r, 1), kScreenColumns * sizeof(Cell)) == 0;
  }
  // The shown row or column of a screen one, or of the nearest shown after or before it.
  int ClampRow(int r) const { return Nearest(shownRow_.data(), kScreenRows, r); }
  int ClampColumn(int c) const { return Nearest(shownColumn_.data(), kScreenColumns, c); }
  static int Nearest(const int* shown, int size, int k) {
    k = k < 1 ? 1 : (k > size ? size : k);
    for (int j = k; j <= size; ++j) {
      if (shown[j]) return shown[j];
    }
    for (int j = k; j >= 1; --j) {
      if (shown[j]) return shown[j];
    }
    return 1;
  }
  // The cell of `next` at a place of the shown area.
  const Cell& At(int r, int c) const { return next_.At(rowOf_[r], columnOf_[c]); }

  void PutCell(int r, int c) {
    if (row_ != r || column_ != c) {
      if (!FillGap(r, c)) MoveTo(r, c);
    }
    const Cell& cell = At(r, c);
    const Glyph& g = glyphs_[cell.ch];
    const int key = Key(cell);
    if (key != attr_) {
      std::string sgr = AttributeSgr(cell.attr, options_.colours);
      // Reverse video right after the reset, so the sequence stays absolute.
      if (g.solid) sgr.insert(4, "7;");
      out_ += sgr;
      attr_ = key;
    }
    // An unknown G0 is made ASCII at the first cell, so text is not split by a late switch.
    const G0 wanted = g.set == G0::kEither && g0_ == G0::kUnknown ? G0::kAscii : g.set;
    if (!options_.utf8 && wanted != G0::kEither && wanted != g0_) {
      out_ += wanted == G0::kDec ? "\x1b(0" : "\x1b(B";
      g0_ = wanted;
    }
    wroteCells_ = true;
    if (r == rows_ && c == columns_) {
      // The last cell with auto-wrap off, so a terminal of exactly this size never scrolls.
      out_ += "\x1b[?7l";
      out_.append(g.bytes, g.size);
      out_ += "\x1b[?7h";
      column_ = kUnknown;
    } else {
      out_.append(g.bytes, g.size);
      // After the last column the cursor may wait to wrap: its column is not reliable.
      column_ = c == columns_ ? kUnknown : c + 1;
    }
  }

  // Rewrites the unchanged cells between the cursor and column c when that is cheaper than a
  // cursor move and needs no change of attribute.
  bool FillGap(int r, int c) {
    if (row_ != r || column_ == kUnknown || column_ > c || attr_ < 0) return false;
    std::size_t bytes = 0;
    for (int k = column_; k < c; ++k) {
      const Cell& cell = At(r, k);
      const Glyph& g = glyphs_[cell.ch];
      if (Key(cell) != attr_ || (g.set != G0::kEither && g.set != g0_)) return false;
      bytes += g.size;
      if (bytes > 6) return false;  // no move within a row costs more than this
    }
    std::string move = Move(r, c);
    if (bytes > move.size()) return false;
    for (int k = column_; k < c; ++k) {
      const Glyph& g = glyphs_[At(r, k).ch];
      out_.append(g.bytes, g.size);
    }
    column_ = c;
    return true;
  }

  void MoveTo(int r, int c) {
    out_ += Move(r, c);
    row_ = r;
    column_ = c;
  }

  // The shortest bytes that take the cursor from where it is to (r, c).
  std::string Move(int r, int c) const {
    const int termRow = options_.originRow + r;
    const int termColumn = options_.originColumn + c;
    std::string best = "\x1b[";
    if (termRow != 1 || termColumn != 1) AppendNumber(best, termRow);
    if (termColumn != 1) {
      best += ';';
      AppendNumber(best, termColumn);
    }
    best += 'H';
    if (row_ == kUnknown) return best;

    auto consider = [&best](std::string candidate) {
      if (candidate.size() < best.size()) best = std::move(candidate);
    };
    // Within a row, from a known column or from the start of the terminal's line.
    auto inRow = [&](int fromColumn, const std::string& prefix) {
      if (fromColumn != kUnknown) {
        if (fromColumn == c) consider(prefix);
        std::string s = prefix;
        if (fromColumn < c) {
          AppendCsi(s, c - fromColumn, 'C');
          consider(s);
        } else if (fromColumn > c) {
          if (fromColumn - c == 1) {
            s += '\b';
          } else {
            AppendCsi(s, fromColumn - c, 'D');
          }
          consider(s);
        }
      }
      std::string cha = prefix;
      AppendCsi(cha, termColumn, 'G');
      consider(cha);
      if (options_.originColumn == 0) {
        std::string cr = "\r" + prefix;
        if (c > 1) AppendCsi(cr, c - 1, 'C');
        consider(cr);
      }
    };
    if (row_ == r) inRow(column_, "");
    if (row_ + 1 == r) inRow(column_, "\n");
    return best;
  }

  // The attribute as sent: the byte, and reverse video for a solid glyph.
  int Key(const Cell& cell) const { return cell.attr | (glyphs_[cell.ch].solid ? 0x100 : 0); }

  static constexpr int kUnknown = -1000;

  const TextScreen* last_;
  const TextScreen& next_;
  const WriterOptions& options_;
  const std::array<Glyph, 256>& glyphs_;
  std::string out_;
  int row_ = kUnknown;
  int column_ = kUnknown;
  int attr_ = -1;
  // The shown area: its size, the screen's row and column at each of its places, and the place
  // of each of the screen's rows and columns (0 for one left out).
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  std::array<int, kScreenRows + 1> rowOf_{};
  std::array<int, kScreenColumns + 1> columnOf_{};
  std::array<int, kScreenRows + 1> shownRow_{};
  std::array<int, kScreenColumns + 1> shownColumn_{};
  G0 g0_ = G0::kUnknown;  // not assumed: a child may have left the line-drawing set in G0
  bool wroteCells_ = false;
};

}  // namespace

std::string AttributeSgr(std::uint8_t attr, ColourMode colours) {
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  std::string s = "\x1b[0;";
  switch (colours) {
    case ColourMode::k16:
      AppendNumber(s, (fg < 8 ? 30 : 90) + kAnsiOfPc[fg & 7]);
      s += ';';
      AppendNumber(s, 40 + kAnsiOfPc[bg]);
      break;
    case ColourMode::kLinux8:
      if (fg >= 8) s += "1;";
      AppendNumber(s, 30 + kAnsiOfPc[fg & 7]);
      s += ';';
      AppendNumber(s, 40 + kAnsiOfPc[bg]);
      break;
    case ColourMode::k256:
      s += "38;5;";
      AppendNumber(s, Palette256OfPc()[fg]);
      s += ";48;5;";
      AppendNumber(s, Palette256OfPc()[bg]);
      break;
    case ColourMode::kTrueColour: {
      const Rgb& f = VgaPalette()[fg];
      const Rgb& b = VgaPalette()[bg];
      // Two sequences: mlterm keeps only the first ten parameters of one, and both colours with
      // the reset take eleven.
      for (auto [prefix, rgb] : {std::pair{"38;2;", f}, std::pair{"m\x1b[48;2;", b}}) {
        s += prefix;
        AppendNumber(s, rgb.r);
        s += ';';
        AppendNumber(s, rgb.g);
        s += ';';
        AppendNumber(s, rgb.b);
      }
      break;
    }
  }
  s += 'm';
  return s;
}

std::string RenderFrame(const TextScreen* last, const TextScreen& next,
                        const WriterOptions& options) {
  return FrameWriter(last, next, options).Render();
}

}  // namespace olma
