// The screen in a terminal smaller than 80 x 25: which rows and columns are left out, on small
// screens made for one point and on every screen the whole program shows on the way through
// its menus and boxes; how the choice holds from frame to frame; and mouse reports mapped back.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "terminal/key_decoder.h"
#include "terminal/screen_fit.h"

namespace olma::test {
namespace {

constexpr std::uint8_t kDesktop = 0x71, kBar = 0x70, kShadow = 0x08, kBox = 0x7F;

// The start-up desktop: the menu bar with the titles where the program puts them, the pattern,
// and a status line.
TextScreen Desktop(const std::string& status = " Choose menu ...") {
  TextScreen s;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) s.Put(r, c, Cell{0xB0, kDesktop});
  for (int c = 1; c <= kScreenColumns; ++c) {
    s.Put(1, c, Cell{' ', kBar});
    s.Put(25, c, Cell{' ', kBar});
  }
  auto text = [&](int row, int column, const std::string& t, std::uint8_t attr) {
    for (std::size_t k = 0; k < t.size(); ++k)
      s.Put(row, column + static_cast<int>(k), Cell{static_cast<std::uint8_t>(t[k]), attr});
  };
  text(1, 3, "Some  Input  Work  Output", kBar);
  text(1, 75, "Help", kBar);
  text(25, 1, status, kBar);
  s.ShowCursor(false);
  return s;
}

// A framed box with a two-cell shadow at the right and one row below, as dialogs have.
void Box(TextScreen& s, int left, int top, int right, int bottom, const std::string& line = "") {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      std::uint8_t ch = ' ';
      if (r == top || r == bottom) ch = 0xCD;
      if (c == left || c == right) ch = 0xBA;
      if (r == top && c == left) ch = 0xC9;
      if (r == top && c == right) ch = 0xBB;
      if (r == bottom && c == left) ch = 0xC8;
      if (r == bottom && c == right) ch = 0xBC;
      s.Put(r, c, Cell{ch, kBox});
    }
  for (std::size_t k = 0; k < line.size(); ++k)
    s.Put(top + 2, left + 2 + static_cast<int>(k), Cell{static_cast<std::uint8_t>(line[k]), kBox});
  for (int r = top + 1; r <= bottom + 1; ++r)
    for (int c = (r == bottom + 1 ? left + 2 : right + 1); c <= right + 2; ++c)
      if (TextScreen::OnScreen(r, c)) s.Put(r, c, Cell{s.At(r, c).ch, kShadow});
}

std::vector<int> LeftOutRows(const ScreenFit& f) {
  std::vector<int> out;
  for (int r = 1; r <= kScreenRows; ++r)
    if (!f.RowShown(r)) out.push_back(r);
  return out;
}
std::vector<int> LeftOutColumns(const ScreenFit& f) {
  std::vector<int> out;
  for (int c = 1; c <= kScreenColumns; ++c)
    if (!f.ColumnShown(c)) out.push_back(c);
  return out;
}

// A shown row as its text.
std::string ShownRow(const TextScreen& s, const ScreenFit& f, int shownRow) {
  std::string t;
  for (int c = 1; c <= f.columns(); ++c)
    t += static_cast<char>(s.At(f.ScreenRow(shownRow), f.ScreenColumn(c)).ch);
  return t;
}

// What the user must still read, checked without the rule's own reasoning: every cell that is
// neither the desktop, a blank nor a line or shadow glyph is shown; in every shown row, each run
// of blanks between two other cells keeps a blank, and each run of one frame or shadow glyph
// keeps two cells (or all, when shorter); the same down every shown column.
void ExpectReadable(const TextScreen& s, const ScreenFit& f, const std::string& what) {
  auto filler = [&](int r, int c) {
    const Cell& cell = s.At(r, c);
    const bool cursor = s.cursorVisible() && r == s.cursorRow() && c == s.cursorColumn();
    if (cursor) return false;
    return cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xB0 || cell.ch == 0xB1 ||
           cell.ch == 0xB2 || cell.ch == 0xC4 || cell.ch == 0xCD || cell.ch == 0xDB ||
           cell.ch == 0xDC || cell.ch == 0xDF || cell.ch == 0xB3 || cell.ch == 0xBA;
  };
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      if (!filler(r, c)) {
        ASSERT_TRUE(f.RowShown(r) && f.ColumnShown(c))
            << what << ": cell " << r << "," << c << " '" << s.At(r, c).ch << "' left out\n"
            << Dump(s);
      }
  for (int r = 1; r <= kScreenRows; ++r) {
    if (!f.RowShown(r)) continue;
    for (int c = 1; c <= kScreenColumns;) {
      int end = c;
      while (end < kScreenColumns && s.At(r, end + 1) == s.At(r, c)) ++end;
      const Cell cell = s.At(r, c);
      int shown = 0;
      for (int k = c; k <= end; ++k) shown += f.ColumnShown(k);
      const bool inside = c > 1 && end < kScreenColumns;
      if (cell.ch == ' ' && inside) {
        EXPECT_GE(shown, 1) << what << ": the blanks of row " << r << " at " << c << "-" << end;
      } else if (cell.ch == 0xCD || cell.ch == 0xC4 || (cell.attr == kShadow && cell.ch == 0xB0)) {
        EXPECT_GE(shown, std::min(2, end - c + 1))
            << what << ": the line or shadow of row " << r << " at " << c << "-" << end;
      }
      c = end + 1;
    }
  }
  for (int c = 1; c <= kScreenColumns; ++c) {
    if (!f.ColumnShown(c)) continue;
    for (int r = 1; r <= kScreenRows;) {
      int end = r;
      while (end < kScreenRows && s.At(end + 1, c) == s.At(r, c)) ++end;
      int shown = 0;
      for (int k = r; k <= end; ++k) shown += f.RowShown(k);
      if (s.At(r, c).ch == 0xBA || s.At(r, c).ch == 0xB3 || s.At(r, c).attr == kShadow) {
        EXPECT_GE(shown, std::min(2, end - r + 1))
            << what << ": the side or shadow of column " << c << " at rows " << r << "-" << end;
      }
      r = end + 1;
    }
  }
}

// ---- Made screens: what goes and what stays ----

struct Made {
  const char* name;
  TextScreen screen;
  int columns, rows;
  std::vector<int> rowsOut;     // the rows left out; empty: not checked
  std::vector<int> columnsOut;  // the columns left out; empty: not checked
  bool fits;
};

std::vector<Made> MadeScreens() {
  std::vector<Made> cases;
  cases.push_back({"desktop 80x25", Desktop(), 80, 25, {}, {}, true});
  cases.push_back({"desktop 100x30", Desktop(), 100, 30, {}, {}, true});
  // Rows come from the bottom of the desktop.
  cases.push_back({"desktop 80x24", Desktop(), 80, 24, {24}, {}, true});
  cases.push_back({"desktop 80x23", Desktop(), 80, 23, {23, 24}, {}, true});
  // Columns from the edges: the blanks at the ends of the bar and the status line may go; of
  // the two blanks between the words, one stays.
  cases.push_back({"desktop 78x25", Desktop(), 78, 25, {}, {1, 80}, true});
  cases.push_back({"desktop 76x25", Desktop(), 76, 25, {}, {1, 74, 79, 80}, true});
  {
    // A box of 66 columns with its shadow: the desktop at its sides and one blank of each gap
    // in the bar go first, then the blank tail of the box's line, never its shadow.
    TextScreen s = Desktop("");
    Box(s, 9, 10, 72, 15, "Input directory :");
    cases.push_back({"box 72x23", s, 72, 23, {23, 24}, {}, true});
    cases.push_back({"box 71x23", s, 71, 23, {23, 24}, {}, true});
  }
  {
    // The whole screen framed, a line of text on every row: no row can go. (A box's blank
    // lines may lose some, as the blanks of a line do.)
    TextScreen s = Desktop();
    Box(s, 1, 2, 78, 23);
    for (int r = 3; r <= 22; ++r) s.Put(r, 3, Cell{'t', kBox});
    cases.push_back({"frame 80x24", s, 80, 24, {}, {}, false});
  }
  {
    // Words all along the status line: no column can go.
    std::string words = "F1";
    while (words.size() < 78) words += " word";
    words.resize(80, 'x');
    cases.push_back({"status 79x25", Desktop(words), 79, 25, {}, {}, false});
  }
  {
    // A blank between two words of the bar is the last to stay.
    TextScreen s = Desktop(" F1");
    for (int c = 1; c <= kScreenColumns; ++c)
      s.Put(1, c, Cell{static_cast<std::uint8_t>(c % 2 ? 'a' : ' '), kBar});
    cases.push_back({"bar of one blank gaps 79x25", s, 79, 25, {}, {80}, true});
    cases.push_back({"bar of one blank gaps 78x25", s, 78, 25, {}, {}, false});
  }
  {
    // The cursor's cell is where the user types: its row and column stay.
    TextScreen s = Desktop();
    s.MoveCursor(24, 1);
    s.ShowCursor(true);
    cases.push_back({"cursor on the desktop 79x24", s, 79, 24, {23}, {80}, true});
  }
  return cases;
}

TEST(ScreenFit, MadeScreens) {
  for (const Made& m : MadeScreens()) {
    SCOPED_TRACE(m.name);
    const std::optional<ScreenFit> fit = FitScreen(m.screen, m.columns, m.rows);
    ASSERT_EQ(fit.has_value(), m.fits);
    if (!fit) continue;
    EXPECT_EQ(fit->columns(), std::min(m.columns, kScreenColumns));
    EXPECT_EQ(fit->rows(), std::min(m.rows, kScreenRows));
    if (!m.rowsOut.empty()) {
      EXPECT_EQ(LeftOutRows(*fit), m.rowsOut);
    }
    if (!m.columnsOut.empty()) {
      EXPECT_EQ(LeftOutColumns(*fit), m.columnsOut);
    }
    ExpectReadable(m.screen, *fit, m.name);
    EXPECT_TRUE(FitLeavesOutOnlyFiller(m.screen, *fit));
  }
}

TEST(ScreenFit, NarrowBoxKeepsItsTextAndFrame) {
  TextScreen s = Desktop("");
  Box(s, 9, 10, 72, 15, "Input directory :");
  const std::optional<ScreenFit> fit = FitScreen(s, 71, 23);
  ASSERT_TRUE(fit);
  // The frame's corners and the shadow, two cells wide, are all still there.
  const std::string top = ShownRow(s, *fit, fit->ShownRow(10));
  const std::string line = ShownRow(s, *fit, fit->ShownRow(12));
  EXPECT_NE(top.find("\xC9\xCD"), std::string::npos) << top;
  EXPECT_NE(top.find("\xCD\xBB"), std::string::npos) << top;
  EXPECT_NE(line.find("\xBA Input directory :"), std::string::npos) << line;
  EXPECT_TRUE(fit->ColumnShown(73) && fit->ColumnShown(74));
  // The bar, and the box with its shadow row less one of its two blank lines in a row; the
  // blank status line at the edge may go too.
  EXPECT_EQ(SmallestFit(s).rows, 1 + 6);
}

// ---- From frame to frame ----

TEST(ScreenFit, KeepsItsChoiceWhileItLeavesOutOnlyFiller) {
  const TextScreen about = [] {
    TextScreen s = Desktop(" Press any key ...");
    Box(s, 23, 6, 59, 19, "OLMA");
    return s;
  }();
  const std::optional<ScreenFit> first = FitScreen(about, 72, 23);
  ASSERT_TRUE(first);
  // The desktop under it, and a pull-down at the left, are shown with the same choice even
  // though a fresh one would differ.
  TextScreen bar = Desktop();
  TextScreen pullDown = Desktop();
  Box(pullDown, 2, 2, 27, 10, "About program ...");
  for (const TextScreen* next : std::vector<const TextScreen*>{&bar, &pullDown, &about}) {
    const std::optional<ScreenFit> again = FitScreen(*next, 72, 23, &*first);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
  }
  // A pull-down over a column left out takes it back, and only what it must changes: the rows
  // stay, and so do the columns still filler.
  TextScreen help = Desktop();
  Box(help, 50, 2, 78, 8, "Help about program");
  const std::optional<ScreenFit> moved = FitScreen(help, 72, 23, &*first);
  ASSERT_TRUE(moved);
  ExpectReadable(help, *moved, "the Help pull-down");
  EXPECT_EQ(LeftOutRows(*moved), LeftOutRows(*first));
  for (int c : LeftOutColumns(*first)) {
    if (c < 50) {
      EXPECT_FALSE(moved->ColumnShown(c)) << "column " << c << " came back";
    }
  }
  // And a size that changes asks for a new count.
  const std::optional<ScreenFit> smaller = FitScreen(about, 71, 23, &*first);
  ASSERT_TRUE(smaller);
  EXPECT_EQ(smaller->columns(), 71);
  for (int c : LeftOutColumns(*first)) EXPECT_FALSE(smaller->ColumnShown(c)) << c;
}

// ---- Every screen of the program ----

// Notes the screen at every wait for a key.
class ScreenKeyboard : public ScriptKeyboard {
 public:
  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override {
    if (program) screens.push_back(program->console().text());
    return ScriptKeyboard::Read(timeout);
  }
  Program* program = nullptr;
  std::vector<TextScreen> screens;
};

TEST(ScreenFit, EveryScreenOfTheMenusAndBoxesFitsSmallWindows) {
  TempDir dir;
  // The help file as built, so that help shows its real pages.
  std::ifstream in(OLMA_BUILD_DIR "/d505.hlp", std::ios::binary);
  ASSERT_TRUE(in) << "no d505.hlp in " << OLMA_BUILD_DIR;
  std::stringstream help;
  help << in.rdbuf();
  dir.Write("d505.hlp", help.str());
  for (int n = 201; n <= 211; ++n) WriteSmallDataSet(dir, n);
  HeadlessDisplay display;
  ScreenKeyboard keys;
  TestSystem system(dir.str() + "olma");
  Program program(display, keys, system);
  keys.program = &program;
  const Key esc = Key::Char(27), enter = Key::Char(13), down = Key::Extended(scan::kDown);
  const Key right = Key::Extended(scan::kRight), f1 = Key::Extended(scan::kF1);
  const Key pgDn = Key::Extended(scan::kPgDn);
  auto alt = [](int code) { return Key::Extended(code); };
  // The About box, every pull-down and its items, help on F1 and from the Help menu, the
  // input dialogs, Change dir with a name typed, Get info, and the drawing's two questions.
  keys.Type(esc).Type({enter, down, down, down, right, down, right, right, right, esc});
  keys.Type({f1, pgDn, pgDn, esc});
  keys.Type({alt(scan::kAltS), down, enter}).Text("abc").Type({esc});
  keys.Type({alt(scan::kAltS), down, down, enter, esc});
  keys.Type({alt(scan::kAltS), enter, esc});
  for (int item = 0; item < 5; ++item) {
    keys.Type({alt(scan::kAltI)});
    for (int k = 0; k < item; ++k) keys.Type({down});
    keys.Type({enter, esc});
  }
  for (int item = 0; item < 4; ++item) {
    keys.Type({alt(scan::kAltH)});
    for (int k = 0; k < item; ++k) keys.Type({down});
    keys.Type({enter, pgDn, esc});
  }
  keys.Type({alt(scan::kAltO), enter, enter, esc, Key::Extended(scan::kAltX)});
  try {
    program.Run();
  } catch (const ScriptExhausted&) {
  }
  ASSERT_GT(keys.screens.size(), 40u);
  const struct { int columns, rows; } sizes[] = {{80, 24}, {80, 23}, {72, 23}, {71, 23}};
  for (auto [columns, rows] : sizes) {
    std::optional<ScreenFit> last;
    int changes = 0;
    for (std::size_t k = 0; k < keys.screens.size(); ++k) {
      const TextScreen& s = keys.screens[k];
      const std::string what =
          std::to_string(columns) + "x" + std::to_string(rows) + ", wait " + std::to_string(k);
      const std::optional<ScreenFit> fit = FitScreen(s, columns, rows, last ? &*last : nullptr);
      ASSERT_TRUE(fit) << what << "\n" << Dump(s);
      ExpectReadable(s, *fit, what);
      // A change is only made when the last choice would leave out something read.
      if (last && !(*fit == *last)) {
        EXPECT_FALSE(FitLeavesOutOnlyFiller(s, *last)) << what;
        ++changes;
      }
      last = fit;
    }
    // At full width the rows at the bottom are always free: the choice never changes.
    if (columns == kScreenColumns) {
      EXPECT_EQ(changes, 0) << columns << "x" << rows;
    }
  }
}

TEST(ScreenFit, TheErrorLineFitsWithAllItsAnswers) {
  Rig rig;
  rig.Prepare();
  rig.p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
  rig.p().out().ShowStatus(2);
  rig.keys.Text("i");
  rig.p().errors().Handle(53, 1234);
  const TextScreen& s = rig.display.textFrames.back();
  ASSERT_NE(RowText(s, 25).find("Quit Retry Ignore Begin"), std::string::npos);
  for (auto [columns, rows] : {std::pair{80, 24}, {72, 23}, {71, 23}}) {
    const std::optional<ScreenFit> fit = FitScreen(s, columns, rows);
    ASSERT_TRUE(fit) << columns << "x" << rows;
    ExpectReadable(s, *fit, "the error line");
    std::string shown = ShownRow(s, *fit, fit->rows());
    EXPECT_NE(shown.find("Error 53 at Adr = 1234"), std::string::npos) << shown;
    // The blanks at the line's ends may go, never those between the answers.
    EXPECT_NE(shown.find(" Quit Retry Ignore Begin"), std::string::npos) << shown;
  }
}

// ---- Mouse reports ----

TEST(ScreenFit, MouseReportsAreMappedThroughTheFit) {
  ScreenFit fit;
  fit.LeaveOutRow(24);
  fit.LeaveOutColumn(1);
  fit.LeaveOutColumn(40);
  struct Case {
    int column, row;              // terminal cell
    int screenColumn, screenRow;  // 0: no event
  } cases[] = {
      {1, 1, 2, 1},     {39, 5, 41, 5}, {38, 5, 39, 5}, {78, 24, 80, 25},
      {78, 23, 80, 23}, {79, 10, 0, 0}, {5, 25, 0, 0},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    decoder.SetScreenFit(fit);
    const auto now = KeyDecoder::Clock::now();
    decoder.Feed("\x1b[<0;" + std::to_string(c.column) + ";" + std::to_string(c.row) + "M", now);
    const std::optional<Key> key = decoder.Next(now);
    SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
    if (c.screenColumn == 0) {
      EXPECT_FALSE(key);
      continue;
    }
    ASSERT_TRUE(key && key->isMouse());
    EXPECT_EQ(key->mouse.column, c.screenColumn);
    EXPECT_EQ(key->mouse.row, c.screenRow);
  }
  // With an origin as well (a terminal wider than the fit is tall): the origin first.
  KeyDecoder decoder;
  decoder.SetScreenOrigin(0, 10);
  decoder.SetScreenFit(fit);
  const auto now = KeyDecoder::Clock::now();
  decoder.Feed("\x1b[<0;11;24M", now);
  const std::optional<Key> key = decoder.Next(now);
  ASSERT_TRUE(key && key->isMouse());
  EXPECT_EQ(key->mouse.column, 2);
  EXPECT_EQ(key->mouse.row, 25);
}

}  // namespace
}  // namespace olma::test
