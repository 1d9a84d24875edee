// The window stack, framed windows with shadows, and the dialog text area.

#include <gtest/gtest.h>

#include "support/harness.h"

namespace olma::test {
namespace {

// Exercises the window stack against a simulated 80-column text screen by comparing cells,
// attributes and stack depth after each call. Every test starts from the same patterned desktop in
// rows 2 to 24, so a cell that is not put back shows up as a difference. The tests that open
// windows copy the screen's cells first and expect Restore to reproduce them exactly. Coordinates
// are 1-based, with the column first in drawing calls but the row first in At, RowText and AttrAt.
class WindowStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Prepare();
    rig.p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
    rig.p().out().ShowStatus(2);
  }
  Rig rig;
  WindowStack& w() { return rig.p().windows(); }
  TextScreen& s() { return rig.screen(); }
};

TEST_F(WindowStackTest, WindowOverTheDesktopRestoresEveryCellWithShadow) {
  // A non-uniform background shows that shadow cells keep their own characters.
  rig.p().out().PrintAt(30, 12, 4, "under the window");
  auto before = s().cells();
  w().OpenWindow(26, 10, 55, 15, Shadow::kWith, 30, 31, 32, "Input");
  EXPECT_EQ(w().WindowDepth, 1);
  // Shadow: two columns right from one row below the top, one row below from two columns in.
  for (int r = 11; r <= 16; ++r) {
    for (int c : {56, 57}) {
      EXPECT_EQ(s().At(r, c).attr, 0x08) << r << "," << c;
      // The copied cells are row-major from index 0, so row 11, column 56 is 10 * 80 + 55 = 855.
      EXPECT_EQ(s().At(r, c).ch, before[(r - 1) * 80 + c - 1].ch);
    }
  }
  for (int c = 28; c <= 57; ++c) EXPECT_EQ(s().At(16, c).attr, 0x08) << c;
  // The corners next to the shadow's two offset ends must keep the desktop attribute.
  EXPECT_EQ(s().At(10, 56).attr, 0x71);
  EXPECT_EQ(s().At(16, 27).attr, 0x71);
  w().Restore();
  EXPECT_EQ(s().cells(), before);
  EXPECT_EQ(w().WindowDepth, 0);
}

TEST_F(WindowStackTest, FrameRunsPutTheOddColumnLeft) {
  struct Case {
    int x2;
    std::string title;
    int left, right;
  };
  // Columns 26 to 55 leave 28 between the corners; "Input" with its two spaces takes 7, and the
  // remaining 21 split into 11 left and 10 right.
  const Case cases[] = {{55, "Input", 11, 10}, {55, "Percent", 10, 9}, {56, "Input", 11, 11}};
  for (const auto& c : cases) {
    w().DrawFrame(26, 10, c.x2, 15, 30, 31, c.title);
    std::string expected = "\xC9" + std::string(c.left, '\xCD') + " " + c.title + " " +
                           std::string(c.right, '\xCD') + "\xBB";
    EXPECT_EQ(RowText(s(), 10, 26, c.x2), expected) << c.title << " " << c.x2;
    // Skips the corner, the left run and one space to reach the title's first letter, column 39 in
    // the first case.
    EXPECT_EQ(AttrAt(s(), 10, 26 + c.left + 2), 0x7F);
    EXPECT_EQ(RowText(s(), 12, 26, c.x2), "\xBA" + std::string(c.x2 - 27, ' ') + "\xBA");
    EXPECT_EQ(RowText(s(), 15, 26, c.x2), "\xC8" + std::string(c.x2 - 27, '\xCD') + "\xBC");
  }
  // An empty title still keeps its two spaces: 9 inner columns leave 7, split 4 and 3.
  w().DrawFrame(30, 10, 40, 12, 30, 31, "");
  EXPECT_EQ(RowText(s(), 10, 30, 40), "\xC9\xCD\xCD\xCD\xCD  \xCD\xCD\xCD\xBB");
}

TEST_F(WindowStackTest, ShadowAtTheRightEdgeReachesColumn80) {
  auto before = s().cells();
  w().OpenWindow(60, 5, 78, 9, Shadow::kWith, 34, 35, 36, "Warning");
  EXPECT_EQ(s().At(10, 80).attr, 0x08);
  EXPECT_EQ(s().At(6, 80).attr, 0x08);
  w().Restore();
  EXPECT_EQ(s().cells(), before);
}

TEST_F(WindowStackTest, TenLevelsFitAndTheEleventhIsError2) {
  for (int i = 0; i < 10; ++i) w().Save(1, 1, 10, 5);
  EXPECT_EQ(w().WindowDepth, 10);
  // Each save takes 10 * 5 = 50 cells, so the slot after one starting at 1 starts at 51.
  EXPECT_EQ(w().SlotStart[2], 51);
  // The key is queued before the failing call, which consumes it; the final empty check covers
  // both errors.
  rig.keys.Text("i");
  w().Save(1, 1, 10, 5);
  EXPECT_EQ(w().WindowDepth, 10);
  EXPECT_EQ(RowText(rig.display.textFrames.back(), 25, 1, 9), " Error 2 ");
  for (int i = 0; i < 10; ++i) w().Restore();
  EXPECT_EQ(w().WindowDepth, 0);
  rig.keys.Text("i");
  w().Restore();
  EXPECT_EQ(w().WindowDepth, 0);
  EXPECT_EQ(RowText(rig.display.textFrames.back(), 25, 1, 9), " Error 2 ");
  EXPECT_TRUE(rig.keys.empty());
}

TEST_F(WindowStackTest, NestedSavesRestoreInReverseOrder) {
  auto desktop = s().cells();
  w().OpenWindow(10, 5, 40, 12, Shadow::kWith, 30, 31, 32, "One");
  auto one = s().cells();
  // Overlaps the first window and its shadow, so this save must capture both.
  w().OpenWindow(20, 8, 60, 14, Shadow::kWith, 34, 35, 36, "Two");
  w().Restore();
  EXPECT_EQ(s().cells(), one);
  w().Restore();
  EXPECT_EQ(s().cells(), desktop);
}

TEST_F(WindowStackTest, TextAreaCutsAndScrolls) {
  w().DialogLeft = 20;
  w().DialogTop = 10;
  w().DialogRight = 51;   // text area 30 columns wide
  w().DialogBottom = 14;  // and 3 rows high
  w().DialogColour = 30;
  // Moves the dialog bounds inward by one cell per side, in place, so they must be set beforehand.
  w().OpenTextArea();
  EXPECT_EQ(w().DialogLeft, 21);
  EXPECT_EQ(w().DialogBottom, 13);
  EXPECT_EQ(RowText(s(), 11, 21, 50), std::string(30, ' '));
  EXPECT_EQ(AttrAt(s(), 11, 21), 0x7F);
  w().WriteText(std::string(40, 'x'), 30, Stay::kNewLine);
  // Text is cut at 29 characters, leaving the last of the 30 columns blank.
  EXPECT_EQ(RowText(s(), 11, 21, 50), std::string(29, 'x') + " ");
  w().WriteText("second", 30, Stay::kNewLine);
  w().WriteText("third", 30, Stay::kNewLine);  // the line break passes the last row: one scroll
  EXPECT_EQ(w().TextRow, 3);
  EXPECT_EQ(w().TextColumn, 1);
  EXPECT_EQ(RowText(s(), 11, 21, 26), "second");
  EXPECT_EQ(RowText(s(), 12, 21, 25), "third");
  EXPECT_EQ(RowText(s(), 13, 21, 50), std::string(30, ' '));
  w().WriteText(" ", 30, Stay::kOnLine);
  w().WriteText("ab", 33, Stay::kOnLine);
  EXPECT_EQ(w().TextColumn, 4);
  // The blank took column 21, so "ab" starts at 22.
  EXPECT_EQ(AttrAt(s(), 13, 22), 0x1F);
}

}  // namespace
}  // namespace olma::test
