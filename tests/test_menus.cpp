// The menu system driven directly: the definition parser, the bar on row 1 and every pull-down,
// with scripted keys on the headless devices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace olma::test {
namespace {

// Drives the parser, the bar and the pull-downs with scripted keys and reads the outcome from the
// returned numbers, the cells and the frame recorded at the last wait. MenuBar and PullDownMenu
// take a menu number through a reference and give their choice back through it, counting from 0,
// while pending menus and help topics count from 1. The item tables belong to the one Menus
// object, so each ParseMenuItems call replaces them. Hot keys come back through the program's
// abort state, not through the returned choice.
constexpr int kBar = 0x70, kBarHot = 0x74, kCurrent = 0x20, kCurrentHot = 0x24;
constexpr int kShadow = 0x08, kDesktop = 0x71;

const Key kEsc = Key::Char(27), kEnter = Key::Char(13);
const Key kUp = Key::Extended(scan::kUp), kDown = Key::Extended(scan::kDown);
const Key kLeft = Key::Extended(scan::kLeft), kRight = Key::Extended(scan::kRight);
const Key kHome = Key::Extended(scan::kHome), kEnd = Key::Extended(scan::kEnd);
const Key kPgUp = Key::Extended(scan::kPgUp), kPgDn = Key::Extended(scan::kPgDn);
const Key kAltX = Key::Extended(scan::kAltX), kAltH = Key::Extended(scan::kAltH);

// The desktop as start-up leaves it: pattern, status line and the menu bar.
class MenuTest : public ::testing::Test {
 protected:
  MenuTest() {
    rig.Prepare();
    rig.p().out().ShowStatus(0);
    // The fill covers rows 2 to 24 only, leaving row 25 to the status line and row 1 to the bar.
    rig.p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
    menus().BuildMenuBar();
  }
  Menus& menus() { return rig.p().menus(); }
  // The screen at the last wait for a key.
  const TextScreen& waiting() { return rig.display.textFrames.back(); }

  // Opens pull-down m as the command loop does; returns the selection.
  // result: how it ended, as the number of its PullDownResult.
  int PullDown(int m, const std::vector<Key>& keys, int& result) {
    rig.keys.Type(keys);
    rig.p().menus().CurrentMenu = m;
    // The number goes in as the menu and comes back as the item, both from 0. The highlight starts
    // on the first item whatever the menu: menu 1 with two Downs and Enter returns 2.
    int selection = m;
    PullDownResult ended{};
    menus().PullDownMenu(menus().MenuDefinitions[m], selection, menus().MenuLastItem[m], ended);
    result = static_cast<int>(ended);
    return selection;
  }

  Rig rig;
};

// ---- Parser ----

struct ParseCase {
  const char* name;
  std::string definition;
  int last;
  std::vector<std::string> texts;
  std::vector<int> hots;
  // 1 when a separator line is drawn above the item; the line takes a row of its own.
  std::vector<int> separators;
  // Length of the longest text; the pull-down's box is 6 columns wider.
  int width;
};

class ItemParse : public MenuTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ItemParse, BuildsTheItemTables) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(menus().ParseMenuItems(c.definition, c.last), c.width);
  EXPECT_EQ(menus().MenuItems, c.texts);
  EXPECT_EQ(menus().MenuItemHotPos, c.hots);
  EXPECT_EQ(menus().MenuItemSeparator, c.separators);
  EXPECT_EQ(menus().MenuItemWidth, c.width);
}

// The character after "~" is taken as text, and its place becomes the hot position. In "#Numbers
// for ~solve#" 12 characters come before the mark, so the hot letter is the 13th of 17; in
// "#Quit~#x#" the marked "#" does not end the entry, which gives "Quit#x" and position 5. An
// unmarked "|" is dropped from the text and only sets the separator flag, and a second "~" moves
// the hot position. The first character of a definition is skipped whatever it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemParse,
    ::testing::Values(
        ParseCase{"Separator", "#|~Change dir ...#", 0, {"Change dir ..."}, {1}, {1}, 14},
        ParseCase{"HotInside", "#Numbers for ~solve#", 0, {"Numbers for solve"}, {13}, {0}, 17},
        ParseCase{"LiteralAfterTilde", "#Quit~#x#", 0, {"Quit#x"}, {5}, {0}, 6},
        ParseCase{"TildeMakesBarLiteral", "#~|x#", 0, {"|x"}, {1}, {0}, 2},
        ParseCase{
            "FirstCharacterSkippedUnread", "X~Some#~More#", 1, {"Some", "More"}, {1, 1}, {0, 0}, 4},
        ParseCase{"NoHotLetter", "#plain#~Long one#", 1, {"plain", "Long one"}, {0, 1}, {0, 0}, 8},
        ParseCase{"LaterTildeWins", "#~a~bc#", 0, {"abc"}, {2}, {0}, 3},
        ParseCase{"SecondBarOnlySetsFlag", "#|a|b#", 0, {"ab"}, {0}, {1}, 2},
        ParseCase{"EmptyEntry", "#a##b#", 2, {"a", "", "b"}, {0, 0, 0}, {0, 0, 0}, 1},
        // A definition without its closing "#" ends with its text instead of running past it.
        ParseCase{"UnterminatedLastEntry", "#a#~bc", 1, {"a", "bc"}, {0, 1}, {0, 0}, 2}),
    [](const auto& instance) { return instance.param.name; });

TEST_F(MenuTest, BarParserTakesBarLiterally) {
  menus().MenuBarDefinition = "#~A|b#";
  menus().MenuBarLast = 0;
  menus().ParseMenuBarDefinition();
  EXPECT_EQ(menus().MenuTitles, std::vector<std::string>{"A|b"});
  EXPECT_EQ(menus().MenuTitleHotPos, std::vector<int>{1});
}

TEST_F(MenuTest, ProgramMenusHaveTheirItemsHotLettersAndSeparators) {
  EXPECT_EQ(menus().MenuTitles,
            (std::vector<std::string>{"Some", "Input", "Work", "Output", "Help"}));
  EXPECT_EQ(menus().MenuTitleHotPos, (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(menus().MenuBarLeftCount, 4);

  struct Menu {
    std::vector<std::string> texts;
    std::string hotLetters;
    std::vector<int> hots, separators;
    int width;
  };
  const std::vector<Menu> expected = {
      {{"About program ...", "Change dir ...", "Get info ...", "DOS shell",
        "Quit             Alt-X"},
       "ACGDQ",
       {1, 1, 1, 1, 1},
       {0, 1, 0, 0, 1},
       22},
      {{"Numbers for solve", "Numbers for draw", "Number of algoritm", "Begin number",
        "End number"},
       "sdaBE",
       {13, 13, 11, 1, 1},
       {0, 0, 1, 0, 0},
       18},
      {{"Run algoritm"}, "R", {1}, {0}, 12},
      {{"Drawing lines"}, "D", {1}, {0}, 13},
      {{"Help about program", "Help about errors", "Information about method",
        "Information about authors"},
       "pema",
       {12, 12, 19, 19},
       {0, 0, 1, 0},
       25},
  };
  for (int m = 0; m < 5; ++m) {
    SCOPED_TRACE(m);
    const Menu& e = expected[m];
    EXPECT_EQ(menus().MenuLastItem[m] + 1, static_cast<int>(e.texts.size()));
    EXPECT_EQ(menus().ParseMenuItems(menus().MenuDefinitions[m], menus().MenuLastItem[m]), e.width);
    EXPECT_EQ(menus().MenuItems, e.texts);
    EXPECT_EQ(menus().MenuItemHotPos, e.hots);
    EXPECT_EQ(menus().MenuItemSeparator, e.separators);
    // Hot positions count from 1, hence the - 1: in "Number of algoritm" position 11 is index 10,
    // the "a".
    for (std::size_t j = 0; j < e.texts.size(); ++j)
      EXPECT_EQ(e.texts[j][e.hots[j] - 1], e.hotLetters[j]) << j;
  }
}

// ---- Menu bar ----

TEST_F(MenuTest, BarRowLayoutAndColours) {
  // Each of the left titles starts two blanks after the one before: 3 + 4 + 2 = 9, 9 + 5 + 2 = 16,
  // 16 + 4 + 2 = 22. Help is placed at the right end with two blanks after it, so its 4 letters
  // fill columns 75 to 78.
  EXPECT_EQ(menus().MenuTitleColumn, (std::vector<int>{3, 9, 16, 22, 75}));
  const TextScreen& s = rig.screen();
  EXPECT_EQ(RowText(s, 1), "  Some  Input  Work  Output" + std::string(47, ' ') + "Help  ");
  for (int c = 1; c <= 80; ++c) {
    const bool hot = c == 3 || c == 9 || c == 16 || c == 22 || c == 75;
    EXPECT_EQ(AttrAt(s, 1, c), hot ? kBarHot : kBar) << c;
  }
}

struct BarCase {
  const char* name;
  int start;
  std::vector<Key> keys;
  int chosen;
  int beeps;
};

class BarKeys : public MenuTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarKeys, ChoosesTitle) {
  const BarCase& c = GetParam();
  rig.keys.Type(c.keys);
  int current = c.start;
  // kChosen asks for no step to a neighbour, so the bar waits for keys, and the chosen title's
  // index comes back in current.
  menus().MenuBar(current, PullDownResult::kChosen);
  EXPECT_EQ(current, c.chosen);
  EXPECT_EQ(rig.display.beeps, c.beeps);
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
  // Exactly the chosen title is drawn current.
  for (int m = 0; m < 5; ++m)
    EXPECT_EQ(AttrAt(rig.screen(), 1, menus().MenuTitleColumn[m]),
              m == c.chosen ? kCurrentHot : kBarHot)
        << m;
}

// Left and Right wrap at the ends, and Down opens a title as Enter does. In the last case the
// seven keys before Enter mean nothing to the bar, so each beeps once and the title stays 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarKeys,
    ::testing::Values(BarCase{"Enter", 2, {kEnter}, 2, 0}, BarCase{"Down", 3, {kDown}, 3, 0},
                      BarCase{"Right", 0, {kRight, kEnter}, 1, 0},
                      BarCase{"RightWrapsFromHelp", 4, {kRight, kEnter}, 0, 0},
                      BarCase{"LeftWrapsFromSome", 0, {kLeft, kEnter}, 4, 0},
                      BarCase{"End", 1, {kEnd, kEnter}, 4, 0},
                      BarCase{"Home", 3, {kHome, kEnter}, 0, 0},
                      BarCase{"SmallHotLetter", 0, {Key::Char('w')}, 2, 0},
                      BarCase{"CapitalHotLetter", 0, {Key::Char('W')}, 2, 0},
                      BarCase{"MeaninglessKeysBeep",
                              1,
                              {kUp, kPgUp, kPgDn, kEsc, Key::Char(9), Key::Char('q'),
                               Key::Extended(scan::kAltQ), kEnter},
                              1,
                              7}),
    [](const auto& instance) { return instance.param.name; });

TEST_F(MenuTest, BarWaitsWithCurrentTitleAndStatusAndHelpTopic) {
  rig.keys.Type({kRight, kRight, kRight, kEnter});
  int current = 0;
  menus().MenuBar(current, PullDownResult::kChosen);
  const TextScreen& s = waiting();
  EXPECT_EQ(RowText(s, 25), " Choose menu ..." + std::string(64, ' '));
  // " Output " on green from column 21 to 28, its O in red.
  for (int c = 21; c <= 28; ++c) EXPECT_EQ(AttrAt(s, 1, c), c == 22 ? kCurrentHot : kCurrent);
  EXPECT_EQ(AttrAt(s, 1, 20), kBar);
  EXPECT_EQ(AttrAt(s, 1, 29), kBar);
  EXPECT_EQ(rig.p().state().helpTopic(), "0400000");
  EXPECT_FALSE(s.cursorVisible());
}

TEST_F(MenuTest, BarNeighbourRequestReturnsWithoutWaiting) {
  // The result of a pull-down left with an arrow can be passed on to the bar, which then steps one
  // title in that direction, wrapping at the ends.
  int current = 3;
  menus().MenuBar(current,
                  PullDownResult::kRight);  // an empty script: any wait would fail the test
  EXPECT_EQ(current, 4);
  EXPECT_EQ(AttrAt(rig.screen(), 1, 22), kBarHot);
  EXPECT_EQ(AttrAt(rig.screen(), 1, 75), kCurrentHot);
  current = 0;
  menus().MenuBar(current, PullDownResult::kLeft);
  EXPECT_EQ(current, 4);
  current = 4;
  menus().MenuBar(current, PullDownResult::kRight);
  EXPECT_EQ(current, 0);
}

TEST_F(MenuTest, BarOpensPendingMenuAtOnce) {
  // Menu 2 counted from 1 is title index 1. The bar takes up the request without reading a key and
  // clears the abort code.
  rig.p().state().RaiseHotMenu(2);
  int current = 0;
  menus().MenuBar(current, PullDownResult::kChosen);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
  EXPECT_EQ(rig.p().state().pendingMenu(), 2);  // cleared by the next key read, not here
  EXPECT_EQ(AttrAt(rig.screen(), 1, 3), kBarHot);
  EXPECT_EQ(AttrAt(rig.screen(), 1, 9), kCurrentHot);
}

TEST_F(MenuTest, BarAltXReturnsWithTitleNormal) {
  // Right has already moved current to 1 when Alt+X arrives. The bar then takes the highlight off
  // that title, unlike after a choice, and reports through the abort code and the pending command.
  rig.keys.Type({kRight, kAltX});
  int current = 0;
  menus().MenuBar(current, PullDownResult::kChosen);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingCommand(), 1);
  for (int m = 0; m < 5; ++m)
    EXPECT_EQ(AttrAt(rig.screen(), 1, menus().MenuTitleColumn[m]), kBarHot);
}

// Cyrillic small letters of code page 866 fold to their capitals in the bar, in both directions.
TEST_F(MenuTest, BarFoldsCyrillicHotLetters) {
  struct Case {
    int titleHot, typed;
  };
  // The capitals lie in two ranges at different distances from their small letters: 128 to 143
  // pair with 160 to 175, 32 apart, and 144 to 159 with 224 to 239, 80 apart. The pairs 143/175
  // and 159/239 are the last of each range, so a single offset would fail here.
  for (Case c : {Case{132, 164}, Case{164, 132}, Case{159, 239}, Case{143, 175}, Case{128, 160}}) {
    SCOPED_TRACE(c.titleHot);
    menus().MenuBarDefinition =
        std::string("#~Some#~Input#~") + static_cast<char>(c.titleHot) + "ork#~Output#~Help#";
    menus().BuildMenuBar();
    rig.keys.Type(Key::Char(c.typed));
    int current = 0;
    menus().MenuBar(current, PullDownResult::kChosen);
    EXPECT_EQ(current, 2);
  }
  EXPECT_EQ(rig.display.beeps, 0);
}

// ---- Pull-downs ----

struct Geometry {
  const char* name;
  int menu;
  int left, right, bottom;  // box columns and its bottom frame row
  bool rightShadow;
};

class PullDownGeometry : public MenuTest, public ::testing::WithParamInterface<Geometry> {};

TEST_P(PullDownGeometry, BoxFrameAndShadow) {
  const Geometry& c = GetParam();
  const TextScreen before = rig.screen();
  int result = -1;
  PullDown(c.menu, {kEsc}, result);
  EXPECT_EQ(result, 3);
  const TextScreen& s = waiting();
  const int B = c.right - c.left + 1;

  // The frame is set one column in, leaving a blank column on each side; two corners and two
  // blanks leave B - 4 for the line, 24 in the Some box.
  EXPECT_EQ(RowText(s, 2, c.left, c.right), " \xDA" + std::string(B - 4, '\xC4') + "\xBF ");
  EXPECT_EQ(RowText(s, c.bottom, c.left, c.right), " \xC0" + std::string(B - 4, '\xC4') + "\xD9 ");
  for (int r = 3; r < c.bottom; ++r) {
    const int leftEdge = s.At(r, c.left + 1).ch, rightEdge = s.At(r, c.right - 1).ch;
    EXPECT_TRUE(leftEdge == 0xB3 || leftEdge == 0xC3) << r;
    EXPECT_TRUE(rightEdge == 0xB3 || rightEdge == 0xB4) << r;
    EXPECT_EQ(AttrAt(s, r, c.left), kBar) << r;
    EXPECT_EQ(AttrAt(s, r, c.right), kBar) << r;
  }
  // Right shadow: two columns from row 3 to the bottom frame, keeping the desktop's characters.
  for (int r = 2; r <= c.bottom + 1; ++r) {
    for (int col = c.right + 1; col <= c.right + 2 && col <= 80; ++col) {
      const bool shadow = c.rightShadow && r >= 3 && r <= c.bottom;
      if (r == c.bottom + 1) continue;
      EXPECT_EQ(AttrAt(s, r, col), shadow ? kShadow : kDesktop) << r << "," << col;
      EXPECT_EQ(s.At(r, col).ch, 0xB0) << r << "," << col;
    }
  }
  // Bottom shadow: two columns in from the left edge up to the right shadow (or column 80).
  const int shadowEnd = c.rightShadow ? c.right + 2 : 80;
  // One column past the right shadow is looked at as well, to see that the shadow stops there.
  for (int col = c.left; col <= std::min(80, c.right + 3); ++col) {
    const bool shadow = col >= c.left + 2 && col <= shadowEnd;
    EXPECT_EQ(AttrAt(s, c.bottom + 1, col), shadow ? kShadow : kDesktop) << col;
    EXPECT_EQ(s.At(c.bottom + 1, col).ch, 0xB0) << col;
  }
  if (c.left > 1) {
    EXPECT_EQ(AttrAt(s, 3, c.left - 1), kDesktop);
  }
  if (c.right + 3 <= 80) {
    EXPECT_EQ(AttrAt(s, 3, c.right + 3), kDesktop);
  }
  EXPECT_EQ(AttrAt(s, c.bottom + 2, c.left + 2), kDesktop);

  // Closing gives back exactly what was there.
  EXPECT_EQ(rig.screen().cells(), before.cells());
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
}

// A box is its item width plus 6 and starts two columns left of its title: Some has width 22 and
// title column 3, giving columns 1 to 28. Its 5 items and 2 separators fill rows 3 to 9, so the
// bottom frame is on row 10. Help is 31 wide and from column 73 would run past the screen, so it
// stands at 50 to 80 instead, where no column is left for a right shadow.
INSTANTIATE_TEST_SUITE_P(Cases, PullDownGeometry,
                         ::testing::Values(Geometry{"Some", 0, 1, 28, 10, true},
                                           Geometry{"Input", 1, 7, 30, 9, true},
                                           Geometry{"Work", 2, 14, 31, 4, true},
                                           Geometry{"Output", 3, 20, 38, 4, true},
                                           Geometry{"Help", 4, 50, 80, 8, false}),
                         [](const auto& instance) { return instance.param.name; });

TEST_F(MenuTest, PullDownRowsSeparatorsAndHighlight) {
  int result = -1;
  PullDown(0, {kEsc}, result);
  const TextScreen& s = waiting();
  const std::string line(24, '\xC4');
  // A separator takes the row above its item, so items 0 to 4 are on rows 3, 5, 6, 7 and 9.
  EXPECT_EQ(RowText(s, 3, 1, 28), " \xB3 About program ...      \xB3 ");
  EXPECT_EQ(RowText(s, 4, 1, 28), " \xC3" + line + "\xB4 ");
  EXPECT_EQ(RowText(s, 5, 1, 28), " \xB3 Change dir ...         \xB3 ");
  EXPECT_EQ(RowText(s, 8, 1, 28), " \xC3" + line + "\xB4 ");
  EXPECT_EQ(RowText(s, 9, 1, 28), " \xB3 Quit             Alt-X \xB3 ");
  // The highlight covers the inside of the frame, columns 3 to 26, with its hot letter in red.
  for (int c = 1; c <= 28; ++c) {
    int want = kBar;
    if (c >= 3 && c <= 26) want = c == 4 ? kCurrentHot : kCurrent;
    EXPECT_EQ(AttrAt(s, 3, c), want) << c;
    EXPECT_EQ(AttrAt(s, 5, c), c == 4 ? kBarHot : kBar) << c;
  }
  // Input: the hot letters "s" and "d" are the 13th characters, column 7 + 3 + 12.
  PullDown(1, {kEsc}, result);
  EXPECT_EQ(waiting().At(3, 22).ch, 's');
  EXPECT_EQ(AttrAt(waiting(), 3, 22), kCurrentHot);
  EXPECT_EQ(AttrAt(waiting(), 3, 21), kCurrent);
  EXPECT_EQ(waiting().At(4, 22).ch, 'd');
  EXPECT_EQ(AttrAt(waiting(), 4, 22), kBarHot);
  EXPECT_EQ(AttrAt(waiting(), 4, 21), kBar);
}

TEST_F(MenuTest, ItemWithoutHotLetterShowsNoHotCell) {
  menus().MenuDefinitions[2] = "#plain#";
  int result = -1;
  PullDown(2, {kDown, kEsc}, result);
  // The box is 11 columns wide (columns 14 to 24): nothing in it is red.
  for (int c = 14; c <= 24; ++c) EXPECT_EQ(AttrAt(waiting(), 3, c) & 0x0F, 0) << c;
}

// The rows that carry the highlight in a pull-down whose inside starts at column x + 2.
std::vector<int> HighlightedRows(const TextScreen& s, int x, int lastRow) {
  // Column x + 2 is the blank before the item's text, so it has the plain highlight colour; the
  // first letter, one further right, could be a hot one in 0x24 and be missed.
  std::vector<int> rows;
  for (int r = 3; r <= lastRow; ++r)
    if (AttrAt(s, r, x + 2) == kCurrent) rows.push_back(r);
  return rows;
}

struct PullCase {
  const char* name;
  std::vector<Key> keys;
  // 0 for a choice, 1 for Left, 2 for Right, 3 for Esc.
  int result;
  int selection;
  int row;  // row highlighted at the last wait, 0 when not checked
  int beeps;
};

class PullDownKeys : public MenuTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PullDownKeys, SomeMenu) {
  const PullCase& c = GetParam();
  int result = -1;
  const int selection = PullDown(0, c.keys, result);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(selection, c.selection);
  EXPECT_EQ(rig.display.beeps, c.beeps);
  EXPECT_TRUE(rig.keys.empty());
  if (c.row) {
    EXPECT_EQ(HighlightedRows(waiting(), 1, 9), std::vector<int>{c.row});
  }
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
}

// The highlight moves among rows 3, 5, 6, 7 and 9 and never rests on the separators at 4 and 8:
// End goes to 9, and Up from there skips 8 to reach 7, item 3. The selection is the highlighted
// item even when Esc or an arrow ends the pull-down. The four beeps of the last case come from z,
// PgUp, PgDn and Tab.
INSTANTIATE_TEST_SUITE_P(
    Cases, PullDownKeys,
    ::testing::Values(
        PullCase{"Enter", {kEnter}, 0, 0, 3, 0},
        PullCase{"DownSkipsSeparator", {kDown, kEsc}, 3, 1, 5, 0},
        PullCase{"UpSkipsSeparator", {kDown, kUp, kEsc}, 3, 0, 3, 0},
        PullCase{"UpWrapsToLast", {kUp, kEsc}, 3, 4, 9, 0},
        PullCase{"DownWrapsToFirst", {kUp, kDown, kEsc}, 3, 0, 3, 0},
        PullCase{"DownToTheEnd", {kDown, kDown, kDown, kDown, kEnter}, 0, 4, 9, 0},
        PullCase{"UpAcrossSecondSeparator", {kEnd, kUp, kEnter}, 0, 3, 7, 0},
        PullCase{"End", {kEnd, kEnter}, 0, 4, 9, 0},
        PullCase{"Home", {kEnd, kHome, kEnter}, 0, 0, 3, 0},
        PullCase{"SmallHotLetterChoosesAtOnce", {Key::Char('g')}, 0, 2, 0, 0},
        PullCase{"CapitalHotLetter", {Key::Char('Q')}, 0, 4, 0, 0},
        PullCase{"LeftKeepsSelection", {kDown, kLeft}, 1, 1, 5, 0},
        PullCase{"Right", {kRight}, 2, 0, 3, 0},
        PullCase{
            "MeaninglessKeysBeep", {Key::Char('z'), kPgUp, kPgDn, Key::Char(9), kEsc}, 3, 0, 3, 4}),
    [](const auto& instance) { return instance.param.name; });

TEST_F(MenuTest, PullDownHotKeyClosesWithResultZero) {
  int result = -1;
  PullDown(0, {kDown, kAltH}, result);
  // The same number as for a choice, so a caller has to look at the abort code before it takes the
  // selection as chosen.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingMenu(), 5);
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
  EXPECT_EQ(RowText(rig.screen(), 3, 1, 30), std::string(30, '\xB0'));
}

TEST_F(MenuTest, PullDownHelpTopicFollowsItem) {
  int result = -1;
  EXPECT_EQ(PullDown(1, {kDown, kDown, kEnter}, result), 2);
  // The topic is the menu and the item, each counted from 1 in two digits, then three zeros: menu
  // 1, item 2 gives 02, 03, 000.
  EXPECT_EQ(rig.p().state().helpTopic(), "0203000");
  PullDown(0, {kEnter}, result);
  EXPECT_EQ(rig.p().state().helpTopic(), "0101000");
  PullDown(4, {kEnd, kEnter}, result);
  EXPECT_EQ(rig.p().state().helpTopic(), "0504000");
  // A hot letter chooses without moving the highlight; the command still gets its own help.
  const struct {
    int menu;
    char letter;
    int selection;
    const char* topic;
  } hot[] = {{0, 'g', 2, "0103000"}, {0, 'Q', 4, "0105000"}, {1, 'b', 3, "0204000"}};
  for (const auto& h : hot) {
    EXPECT_EQ(PullDown(h.menu, {Key::Char(h.letter)}, result), h.selection) << h.letter;
    EXPECT_EQ(rig.p().state().helpTopic(), h.topic) << h.letter;
  }
}

// Wrap-around and separators in the Help menu, whose box sits at column 50.
TEST_F(MenuTest, HelpPullDownMovesOverItsSeparator) {
  int result = -1;
  PullDown(4, {kDown, kDown, kEsc}, result);
  EXPECT_EQ(HighlightedRows(waiting(), 50, 7), std::vector<int>{6});
  PullDown(4, {kUp, kEsc}, result);
  EXPECT_EQ(HighlightedRows(waiting(), 50, 7), std::vector<int>{7});
  PullDown(4, {kEnd, kUp, kUp, kEsc}, result);
  EXPECT_EQ(HighlightedRows(waiting(), 50, 7), std::vector<int>{4});
}

// With the window stack full the save fails; after Ignore the pull-down still works and leaves
// the other windows' levels alone.
TEST_F(MenuTest, FullWindowStackIsReportedAndLevelsKept) {
  WindowStack& w = rig.p().windows();
  for (int i = 0; i < w.MaxWindowSlot; ++i) w.Save(1, 1, 1, 1);
  int result = -1;
  // The first key answers the error raised by the failed save; only the Esc reaches the pull-down.
  PullDown(2, {Key::Char('i'), kEsc}, result);
  EXPECT_EQ(result, 3);
  // Nothing was saved for this pull-down, so closing it must not take a level off: that would drop
  // a window it did not open.
  EXPECT_EQ(w.WindowDepth, w.MaxWindowSlot);
  EXPECT_GE(rig.display.beeps, 1);
}

// Pull-downs compare hot letters with the plain upper-case conversion only.
TEST_F(MenuTest, PullDownDoesNotFoldCyrillic) {
  // The literal is broken after the escape because "e" is a hex digit and would be read as part of
  // it.
  menus().MenuDefinitions[2] =
      "#~\x84"
      "elo#~Next#";
  menus().MenuLastItem[2] = 1;
  int result = -1;
  // In code page 866, 164 is the small letter of 132, but the pull-down does not pair them, so it
  // beeps and waits; n is then raised to N and chooses item 1.
  EXPECT_EQ(PullDown(2, {Key::Char(164), Key::Char('n')}, result), 1);
  EXPECT_EQ(rig.display.beeps, 1);
  EXPECT_EQ(PullDown(2, {Key::Char(132)}, result), 0);
}

}  // namespace
}  // namespace olma::test
