// The two questions before drawing: the Yes/No box and the display list box.

#include <gtest/gtest.h>

#include "support/harness.h"

namespace olma::test {
namespace {

// Enter, Esc and Tab arrive as characters, while arrows, Home, End and Alt combinations arrive as
// extended scan codes.
constexpr Key kEnter = Key::Char(13);
constexpr Key kEsc = Key::Char(27);
constexpr Key kTab = Key::Char(9);

class ChooserTest : public ::testing::Test {
 protected:
  // Puts a pattern behind the box before the cells are copied. On an empty screen a shadow or a
  // badly restored cell could go unnoticed.
  void SetUp() override {
    rig.Prepare();
    rig.p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
    before = rig.screen().cells();
  }
  // The screen as it was shown while the box waited for its last key.
  const TextScreen& Shown() { return rig.display.textFrames.back(); }
  // The attribute a colour role leaves in a cell.
  int Role(int role) {
    // Lets a scratch screen turn the role's colours into an attribute, so the expected value
    // follows the screen's own conversion. The low four bits and the rest are passed separately:
    // 31 gives 15 and 1.
    TextScreen t;
    const int v = rig.p().state().colour(role);
    t.SetColours(v & 15, v / 16);
    return t.currentAttribute();
  }
  // The box changes its argument, and the changed value is returned: 0 for Yes, 1 for No, 2 after
  // Esc. The keys must be typed before the call, since it returns only when the box closes.
  int Ask(int answer) {
    rig.p().chooser().AskYesNo(answer, "Will you set window ?");
    return answer;
  }
  // Returns the chosen index, or -1 after Esc. LastDisplayMode is the index of the last entry, not
  // the number of entries.
  int Choose(int selection) {
    rig.p().chooser().ChooseFromList(selection, rig.p().modes().LastDisplayMode,
                                     rig.p().modes().DisplayModeNames, "Choose type of display:");
    return selection;
  }
  Rig rig;
  // Cells row by row from the top left, so row r, column c is at (r - 1) * 80 + c - 1.
  std::array<Cell, kScreenRows * kScreenColumns> before{};
};

TEST_F(ChooserTest, YesNoBoxGeometryColoursAndButtons) {
  rig.keys.Type(kEnter);
  EXPECT_EQ(Ask(0), 0);
  const TextScreen& s = Shown();
  // Frame from column 28 to 52, rows 9 to 15, titled "Choose".
  EXPECT_EQ(s.At(9, 28).ch, 0xC9);
  EXPECT_EQ(s.At(9, 52).ch, 0xBB);
  EXPECT_EQ(s.At(15, 28).ch, 0xC8);
  EXPECT_EQ(s.At(15, 52).ch, 0xBC);
  EXPECT_NE(RowText(s, 9, 28, 52).find(" Choose "), std::string::npos);
  EXPECT_EQ(AttrAt(s, 9, 28), Role(44));
  EXPECT_EQ(AttrAt(s, 9, 39), Role(45));
  // Shadow to the right and below.
  EXPECT_EQ(AttrAt(s, 10, 53), Role(46));
  // The shadow is two columns wide, 53 and 54 beside the right edge at 52, and one row deep below
  // row 15.
  EXPECT_EQ(AttrAt(s, 16, 54), Role(46));
  // The shadow starts one row below the top of the box, so this cell beside the top right corner
  // keeps its old attribute.
  EXPECT_EQ(AttrAt(s, 9, 53), before[8 * 80 + 52].attr);
  // The question from column 30 of row 11.
  EXPECT_EQ(RowText(s, 11, 29, 51), " Will you set window ? ");
  EXPECT_EQ(AttrAt(s, 11, 29), Role(44));
  EXPECT_EQ(AttrAt(s, 11, 30), Role(47));
  // Buttons on row 13 (Yes selected), shadows on row 14.
  EXPECT_EQ(RowText(s, 13, 29, 43), "  Yes \xDC   No \xDC ");
  // Roles for columns 29 to 42. The hot letters Y and N have role 48 in both buttons; the other
  // letters show the selection, 51 for "es" of the selected Yes and 49 for the "o" of No.
  const int roles[] = {44, 48, 48, 51, 51, 48, 50, 44, 44, 48, 48, 49, 48, 50};
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(AttrAt(s, 13, 29 + i), Role(roles[i])) << "column " << 29 + i;
  // The lower shadows lie one column to the right of their buttons: Yes fills columns 30 to 34 and
  // its shadow 31 to 35.
  EXPECT_EQ(RowText(s, 14, 29, 42), "  \xDF\xDF\xDF\xDF\xDF   \xDF\xDF\xDF\xDF");
  for (int i = 0; i < 14; ++i) EXPECT_EQ(AttrAt(s, 14, 29 + i), Role(50));
  EXPECT_EQ(RowText(s, 12, 29, 51), std::string(23, ' '));
  // Closing restores every cell.
  EXPECT_EQ(rig.screen().cells(), before);
}

// Covers the starting answer, movement and the ways to close. Letters answer at once in either
// case, Down closes like Enter, and a key the box does not know, Up included, beeps and leaves it
// open.
TEST_F(ChooserTest, YesNoKeys) {
  struct Case {
    int start;
    std::vector<Key> keys;
    int answer;
    int beeps;
  };
  // With two buttons a move in either direction is a switch, so three times Right from Yes goes to
  // No, Yes, No and ends at 1.
  const Case cases[] = {
      {0, {kEnter}, 0, 0},
      {1, {kEnter}, 1, 0},
      {7, {kEnter}, 0, 0},  // anything else starts on Yes
      {-1, {Key::Extended(scan::kDown)}, 0, 0},
      {0, {kTab, kTab, kEnter}, 0, 0},
      {1, {kTab, kTab, kEnter}, 1, 0},
      {0, {kTab, kEnter}, 1, 0},
      {0, {Key::Extended(scan::kShiftTab), kEnter}, 1, 0},
      {1, {Key::Extended(scan::kLeft), kEnter}, 0, 0},
      {0,
       {Key::Extended(scan::kRight), Key::Extended(scan::kRight), Key::Extended(scan::kRight),
        kEnter},
       1,
       0},
      {1, {Key::Char('y')}, 0, 0},
      {0, {Key::Char('N')}, 1, 0},
      {0, {Key::Char('Y')}, 0, 0},
      {0, {Key::Char('n')}, 1, 0},
      {1, {kEsc}, 2, 0},
      {0, {Key::Char('q'), Key::Extended(scan::kUp), kEnter}, 0, 2},
  };
  for (const Case& c : cases) {
    // The rows share one rig, so the count has to start again for each.
    rig.display.beeps = 0;
    rig.keys.Type(c.keys);
    EXPECT_EQ(Ask(c.start), c.answer) << "start " << c.start << ", " << c.keys.size() << " keys";
    EXPECT_EQ(rig.display.beeps, c.beeps);
    // Keys left over would be read by the next row's box and spoil its result.
    EXPECT_TRUE(rig.keys.empty());
    EXPECT_EQ(rig.screen().cells(), before);
  }
}

TEST_F(ChooserTest, YesNoHighlightFollowsTabAndLettersChangeNothingElse) {
  rig.keys.Type(kTab).Type(Key::Char('x'));
  rig.keys.Type(kEnter);
  EXPECT_EQ(Ask(0), 1);
  const TextScreen& s = Shown();  // shown while waiting after the beep
  // Columns 32 and 40 hold the "e" of Yes and the "o" of No, letters whose role shows which button
  // is selected.
  EXPECT_EQ(AttrAt(s, 13, 32), Role(49));
  EXPECT_EQ(AttrAt(s, 13, 40), Role(51));
  EXPECT_EQ(rig.display.beeps, 1);
}

// Alt+S closes the box from outside its own choices: the answer stays at No, where Tab had moved
// it, and the menu to open is left in the state for the command loop.
TEST_F(ChooserTest, YesNoHotKeyClosesWithTheCurrentAnswer) {
  rig.keys.Type(kTab).Type(Key::Extended(scan::kAltS));
  EXPECT_EQ(Ask(0), 1);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingMenu(), 1);
  EXPECT_EQ(rig.screen().cells(), before);
}

TEST_F(ChooserTest, ListBoxGeometryForTheFiveModes) {
  // The rows below count on five entries. The box has four interior rows besides the entries, so
  // five give rows 8 to 18.
  ASSERT_EQ(rig.p().modes().LastDisplayMode, 4);
  rig.keys.Type(kEnter);
  EXPECT_EQ(Choose(4), 4);
  const TextScreen& s = Shown();
  EXPECT_EQ(s.At(8, 26).ch, 0xC9);
  EXPECT_EQ(s.At(8, 54).ch, 0xBB);
  EXPECT_EQ(s.At(18, 26).ch, 0xC8);
  EXPECT_EQ(s.At(18, 54).ch, 0xBC);
  EXPECT_NE(RowText(s, 8, 26, 54).find(" Choose "), std::string::npos);
  EXPECT_EQ(AttrAt(s, 8, 26), Role(52));
  EXPECT_EQ(AttrAt(s, 11, 55), Role(54));
  EXPECT_EQ(AttrAt(s, 19, 28), Role(54));
  EXPECT_EQ(RowText(s, 10, 27, 53), "  Choose type of display:  ");
  EXPECT_EQ(AttrAt(s, 10, 28), Role(52));
  EXPECT_EQ(AttrAt(s, 10, 29), Role(55));
  const char* names[] = {"CGA [640 x 200 x 2]", "EGA [640 x 200 x 16]", "EGA [640 x 350 x 16]",
                         "VGA [640 x 480 x 2]", "VGA [640 x 480 x 16]"};
  for (int k = 0; k < 5; ++k) {
    // Each entry is a blank, the name, and blanks up to 22 cells. "CGA [640 x 200 x 2]" has 19
    // characters and gets two blanks after it, the 20 of the longest name just one.
    EXPECT_EQ(RowText(s, 12 + k, 28, 28 + 21),
              " " + std::string(names[k]) + std::string(21 - std::string(names[k]).size(), ' '));
    EXPECT_EQ(AttrAt(s, 12 + k, 27), Role(52));
    // The highlight bar: M + 2 = 22 cells from column 28 on the selected entry.
    const int role = k == 4 ? 57 : 56;
    EXPECT_EQ(AttrAt(s, 12 + k, 29), Role(role)) << k;
    if (k == 4) {
      EXPECT_EQ(AttrAt(s, 12 + k, 28), Role(57));
      EXPECT_EQ(AttrAt(s, 12 + k, 49), Role(57));
      // The bar ends at 28 + 22 - 1 = 49, so column 50 is already the body of the box.
      EXPECT_EQ(AttrAt(s, 12 + k, 50), Role(52));
    }
  }
  EXPECT_EQ(rig.screen().cells(), before);
}

TEST_F(ChooserTest, ListKeysWrapAroundAndEscGivesMinusOne) {
  struct Case {
    int start;
    std::vector<Key> keys;
    int result;
    int beeps;
  };
  const Key up = Key::Extended(scan::kUp), down = Key::Extended(scan::kDown);
  const Key home = Key::Extended(scan::kHome), end = Key::Extended(scan::kEnd);
  // Down from the last entry goes to the first and Up from the first to the last: from 3, three
  // times Down passes 4 and 0 and stops at 1.
  const Case cases[] = {
      {4, {down, kEnter}, 0, 0},
      {0, {up, kEnter}, 4, 0},
      {2, {home, kEnter}, 0, 0},
      {1, {end, kEnter}, 4, 0},
      {9, {kEnter}, 0, 0},  // past the end starts on the first entry
      {3, {down, down, down, kEnter}, 1, 0},
      {2, {kEsc}, -1, 0},
      {2, {Key::Char('a'), Key::Extended(scan::kLeft), kEnter}, 2, 2},
  };
  for (const Case& c : cases) {
    rig.display.beeps = 0;
    rig.keys.Type(c.keys);
    EXPECT_EQ(Choose(c.start), c.result) << "start " << c.start;
    EXPECT_EQ(rig.display.beeps, c.beeps);
    EXPECT_TRUE(rig.keys.empty());
    EXPECT_EQ(rig.screen().cells(), before);
  }
}

TEST_F(ChooserTest, MovingTheBarRepaintsThePreviousEntryPlain) {
  rig.keys.Type(Key::Extended(scan::kUp)).Type(Key::Extended(scan::kUp)).Type(kEnter);
  EXPECT_EQ(Choose(4), 2);
  const TextScreen& s = Shown();
  // Entries the bar has left are repainted with the bar's width in the plain role; entries it
  // never reached keep their short plain text on the body colour.
  const int roleAt49[] = {52, 52, 57, 56, 56};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(AttrAt(s, 12 + k, 29), Role(k == 2 ? 57 : 56)) << k;
    EXPECT_EQ(AttrAt(s, 12 + k, 49), Role(roleAt49[k])) << k;
    EXPECT_EQ(AttrAt(s, 12 + k, 50), Role(52)) << k;
  }
}

TEST(ChooserSingleEntry, EveryMoveKeepsTheOnlyEntry) {
  // With mode 2 alone the list has a single entry, where first, last, next and previous are the
  // same one.
  Rig rig(std::set<int>{2});
  rig.Prepare();
  ASSERT_EQ(rig.p().modes().LastDisplayMode, 0);
  for (int scanCode : {scan::kUp, scan::kDown, scan::kHome, scan::kEnd}) {
    rig.keys.Type(Key::Extended(scanCode)).Type(kEnter);
    int selection = 0;
    rig.p().chooser().ChooseFromList(selection, 0, rig.p().modes().DisplayModeNames,
                                     "Choose type of display:");
    EXPECT_EQ(selection, 0) << scanCode;
  }
  // One entry: interior 5 rows high, so the box spans rows 10 to 16.
  const TextScreen& s = rig.display.textFrames.back();
  EXPECT_EQ(s.At(10, 26).ch, 0xC9);
  EXPECT_EQ(s.At(16, 26).ch, 0xC8);
  // The entries start four rows below the top edge, here row 10 + 4 = 14, as with five entries,
  // where it is 8 + 4 = 12.
  EXPECT_EQ(RowText(s, 14, 28, 48), " CGA [640 x 200 x 2] ");
}

}  // namespace
}  // namespace olma::test
