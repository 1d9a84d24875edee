// The Warning box and the progress box.

#include <gtest/gtest.h>

#include "support/harness.h"

namespace olma::test {
namespace {

// Checks two kinds of message box by comparing characters and attributes on the emulated 80 by 25
// text screen. The fixture paints a patterned desktop first, so frame edges and the restored
// background show up in the comparisons. The modal warning box blocks for a key, so each test
// queues one before the call and then inspects the last displayed frame. The progress box is
// driven in steps instead: open it, update it with a done and total count, then close it, with the
// live screen readable between calls.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Prepare();
    rig.p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
    rig.p().out().ShowStatus(2);
  }
  Rig rig;
  TextScreen& s() { return rig.screen(); }
  MessageBoxes& boxes() { return rig.p().boxes(); }
};

TEST_F(MessageBoxTest, WarningBoxGeometryAndMinimumWidth) {
  struct Case {
    std::string message;
    int left, right;
  };
  // The box is four columns wider than its message, with a minimum of 11, which is the
  // nine-character title plus two corners. The first message has 26 characters, so the box is 30
  // wide, columns 26 to 55. "Oops" would need only 8 and gets 11, as does the empty message.
  const Case cases[] = {
      {"Data files are incorrect !", 26, 55},
      {"File with algoritm not found in it!", 21, 59},
      {"123456789012345678901234567890", 24, 57},
      {"Oops", 35, 45},
      {"", 35, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto before = s().cells();
    rig.keys.Type(Key::Char('x'));
    KeyResult key;
    boxes().WarningBox(c.message, key);
    EXPECT_EQ(key.code, 'x');
    // The last frame shown still has the box open, although the call has returned and the live
    // screen is already restored.
    const TextScreen& f = rig.display.textFrames.back();
    const int l = c.left, r = c.right;
    EXPECT_EQ(f.At(10, l).ch, 0xC9);
    EXPECT_EQ(f.At(10, r).ch, 0xBB);
    EXPECT_EQ(f.At(14, l).ch, 0xC8);
    EXPECT_EQ(f.At(14, r).ch, 0xBC);
    EXPECT_NE(RowText(f, 10, l, r).find(" Warning "), std::string::npos);
    EXPECT_EQ(f.At(10, l - 1).ch, 0xB0);
    EXPECT_EQ(f.At(10, r + 1).ch, 0xB0);
    EXPECT_EQ(RowText(f, 11, l + 1, r - 1), std::string(r - l - 1, ' '));
    EXPECT_EQ(RowText(f, 13, l + 1, r - 1), std::string(r - l - 1, ' '));
    std::string row12(r - l - 1, ' ');
    // Index 1 is column l + 2, so one blank precedes the text. Short messages stay left-aligned in
    // a minimum-width box.
    row12.replace(1, c.message.size(), c.message);
    EXPECT_EQ(RowText(f, 12, l + 1, r - 1), row12);
    for (int col = l + 1; col < r; ++col) {
      const bool text = col >= l + 2 && col < l + 2 + static_cast<int>(c.message.size());
      EXPECT_EQ(AttrAt(f, 12, col), text ? 0x74 : 0x7F) << col;
    }
    EXPECT_EQ(AttrAt(f, 15, r + 2), 0x08);
    EXPECT_EQ(RowText(f, 25, 2, 18), "Press any key ...");
    // Closed: the desktop is back, the status line keeps the prompt.
    for (int i = 0; i < 24 * 80; ++i) ASSERT_EQ(s().cells()[i], before[i]) << i;
    EXPECT_EQ(RowText(s(), 25, 2, 18), "Press any key ...");
  }
}

TEST_F(MessageBoxTest, WarningBoxAnyKeyClosesAndHotKeysAreReported) {
  KeyResult key;
  rig.keys.Type(Key::Extended(scan::kPgDn));
  boxes().WarningBox("Something", key);
  EXPECT_EQ(key.scan, scan::kPgDn);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
  rig.keys.Type(Key::Extended(scan::kAltH));
  boxes().WarningBox("Something", key);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingMenu(), 5);
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
}

class ProgressBoxTest : public MessageBoxTest {
 protected:
  void Open() { boxes().OpenProgressBox(20, "Loading file with number 201"); }
  void Update(int done, int total, KeyResult& key) {
    boxes().UpdateProgressBox(done, total, 20, key);
  }
  // Counts the filled cells of the 20-cell bar. A filled cell at column c must have exactly c - 31
  // filled cells before it, so a gap fails the test.
  int FilledCells() {
    int n = 0;
    for (int c = 31; c <= 50; ++c) {
      const bool filled = s().At(12, c).ch == 0xDB;
      EXPECT_EQ(AttrAt(s(), 12, c), filled ? 0x7F : 0x00) << c;
      if (filled) {
        EXPECT_EQ(n, c - 31) << "the bar fills from the left";
        ++n;
      }
    }
    return n;
  }
};

TEST_F(ProgressBoxTest, OpensWithMessageEmptyBarAndZeroPercent) {
  const auto before = s().cells();
  Open();
  EXPECT_EQ(s().At(8, 25).ch, 0xC9);
  EXPECT_EQ(s().At(8, 56).ch, 0xBB);
  EXPECT_EQ(s().At(16, 25).ch, 0xC8);
  EXPECT_EQ(s().At(16, 56).ch, 0xBC);
  EXPECT_EQ(RowText(s(), 8, 25, 56),
            "\xC9" + std::string(11, '\xCD') + " Percent " + std::string(10, '\xCD') + "\xBB");
  // The 28-character message takes columns 27 to 54, leaving one blank at either end of the
  // 30-column interior.
  EXPECT_EQ(RowText(s(), 10, 26, 55), " Loading file with number 201 ");
  EXPECT_EQ(AttrAt(s(), 10, 26), 0x7F);
  EXPECT_EQ(AttrAt(s(), 10, 27), 0x70);
  EXPECT_EQ(AttrAt(s(), 10, 54), 0x70);
  EXPECT_EQ(AttrAt(s(), 10, 55), 0x7F);
  EXPECT_EQ(AttrAt(s(), 12, 30), 0x7F);
  EXPECT_EQ(FilledCells(), 0);
  EXPECT_EQ(AttrAt(s(), 12, 51), 0x7F);
  EXPECT_EQ(RowText(s(), 14, 26, 55), std::string(12, ' ') + " 0 %" + std::string(14, ' '));
  EXPECT_EQ(AttrAt(s(), 14, 37), 0x7F);
  EXPECT_EQ(AttrAt(s(), 14, 38), 0x70);
  EXPECT_EQ(AttrAt(s(), 14, 41), 0x70);
  for (int r : {9, 11, 13, 15}) EXPECT_EQ(RowText(s(), r, 26, 55), std::string(30, ' ')) << r;
  EXPECT_EQ(AttrAt(s(), 17, 58), 0x08);
  boxes().CloseProgressBox();
  // Closing must restore the whole screen, the status row included.
  EXPECT_EQ(s().cells(), before);
}

// Eighths produce exact halves: 1 of 8 is 12.5 percent and 2.5 cells, giving 12 and 2, while 3 of
// 8 is 37.5 and 7.5, giving 38 and 8. Rounding halves up would fail at the first step.
TEST_F(ProgressBoxTest, EightStepsRoundHalfToEven) {
  const int percents[] = {12, 25, 38, 50, 62, 75, 88, 100};
  const int cells[] = {2, 5, 8, 10, 12, 15, 18, 20};
  Open();
  for (int done = 1; done <= 8; ++done) {
    SCOPED_TRACE(done);
    KeyResult key;
    Update(done, 8, key);
    EXPECT_TRUE(key.none());
    const std::string text = " " + std::to_string(percents[done - 1]) + " %";
    EXPECT_EQ(RowText(s(), 14, 38, 37 + static_cast<int>(text.size())), text);
    for (int c = 38; c < 38 + static_cast<int>(text.size()); ++c)
      EXPECT_EQ(AttrAt(s(), 14, c), 0x70);
    EXPECT_EQ(FilledCells(), cells[done - 1]);
  }
}

TEST_F(ProgressBoxTest, FilledCellsAreNeverRedrawn) {
  Open();
  KeyResult key;
  Update(3, 8, key);
  // Mark a filled cell: an update that redrew the bar would wipe the mark.
  s().Put(12, 31, Cell{'*', 0x7F});
  const auto before = s().cells();
  Update(3, 8, key);
  EXPECT_EQ(s().cells(), before);
  Update(4, 8, key);
  EXPECT_EQ(s().At(12, 31).ch, '*');
  // Going from 8 to 10 cells fills columns 39 and 40 only, so column 41 is still blank.
  EXPECT_EQ(RowText(s(), 12, 32, 41), std::string(9, '\xDB') + " ");
}

TEST_F(ProgressBoxTest, AKeyIsReturnedOnce) {
  Open();
  KeyResult key;
  rig.keys.TypeAhead(Key::Char(chr::kEsc));
  Update(1, 8, key);
  EXPECT_EQ(key.code, chr::kEsc);
  EXPECT_EQ(key.scan, 0);
  Update(2, 8, key);
  // The same variable still held Esc from the previous call, so an update without a waiting key
  // must also clear it.
  EXPECT_TRUE(key.none());
  rig.keys.TypeAhead(Key::Extended(scan::kF1));
  Update(3, 8, key);
  EXPECT_EQ(key.scan, scan::kF1);  // a plain poll: no help
  EXPECT_EQ(key.code, 0);
  // A depth of one is the progress box alone, so F1 opened no window on top.
  EXPECT_EQ(rig.p().windows().WindowDepth, 1);
}

}  // namespace
}  // namespace olma::test
