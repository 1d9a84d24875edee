// Colour roles, PrintAt and its writers, number texts and the file-existence test.

#include <gtest/gtest.h>

#include "screen/cp437.h"
#include "support/harness.h"
#include "ui/numbers.h"

namespace olma::test {
namespace {

// Compares what the output routines leave on an in-memory screen (cells, attributes, cursor) with
// exact values, and checks number conversion, file naming and the code page 437 tables. The
// fixture prepares a Rig before each of its tests, so text written through out() can be read back
// through s(). PrintAt takes the column before the row, and screen positions count from 1. The
// other tests either call plain functions or build a Rig of their own.
class TextOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.Prepare(); }
  Rig rig;
  TextOutput& out() { return rig.p().out(); }
  TextScreen& s() { return rig.screen(); }
};

TEST_F(TextOutputTest, PrintAtWithZerosOnlySetsColourAndHidesCursor) {
  s().MoveCursor(5, 7);
  s().ShowCursor(true);
  auto before = s().cells();
  out().PrintAt(0, 0, 19, "");
  EXPECT_EQ(s().cells(), before);
  EXPECT_FALSE(s().cursorVisible());
  EXPECT_EQ(s().cursorRow(), 5);
  EXPECT_EQ(s().cursorColumn(), 7);
  EXPECT_EQ(s().currentAttribute(), 0x4F);
}

TEST_F(TextOutputTest, PrintAtWithRowZeroWritesOnCursorRow) {
  s().MoveCursor(7, 1);
  // Row 0 keeps the cursor's row, here 7. The two characters fill columns 10 and 11, which leaves
  // the cursor in column 12. The second half does the reverse, with column 0 keeping column 20.
  out().PrintAt(10, 0, 4, "ab");
  EXPECT_EQ(RowText(s(), 7, 10, 11), "ab");
  EXPECT_EQ(s().cursorColumn(), 12);
  s().MoveCursor(3, 20);
  out().PrintAt(0, 9, 4, "c");
  EXPECT_EQ(RowText(s(), 9, 20, 20), "c");
}

TEST_F(TextOutputTest, StatusLineFillsTheWholeRowWithoutScrolling) {
  out().PrintAt(1, 1, 4, "top row");
  out().ShowStatus(2);
  // The message takes 16 characters, so 64 blanks complete the 80 columns. Writing the last cell
  // of row 25 must not scroll the screen, which would lose the text in row 1.
  EXPECT_EQ(RowText(s(), 25), " Choose menu ..." + std::string(64, ' '));
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(AttrAt(s(), 25, c), 0x70) << c;
  EXPECT_EQ(RowText(s(), 1, 1, 7), "top row");
  out().ShowStatus(3);
  EXPECT_EQ(RowText(s(), 25), std::string(80, ' '));
}

TEST_F(TextOutputTest, HotTextSplitsAroundTheHotLetter) {
  struct Case {
    std::string text;
    int hot;
    std::string hotCells;  // 'h' hot role, 'n' normal role, from column c - 1
  };
  // The hot position counts from 1, and 0 or 9 lies outside "Some", so nothing is highlighted.
  // With 3, the 'h' at index 3 falls in column 2 + 3 = 5, where the 'm' stands.
  const Case cases[] = {
      {"Some", 1, "nhnnnn"}, {"Some", 0, "nnnnnn"}, {"Some", 9, "nnnnnn"},
      {"Some", 3, "nnnhnn"}, {"S", 1, "nhn"},
  };
  for (const auto& c : cases) {
    out().PrintAt(1, 1, 0, std::string(80, ' '));
    out().PrintHotText(3, 1, 4, 5, c.text, c.hot);
    EXPECT_EQ(RowText(s(), 1, 2, 3 + static_cast<int>(c.text.size())), " " + c.text + " ")
        << c.text;
    for (std::size_t i = 0; i < c.hotCells.size(); ++i) {
      int expected = c.hotCells[i] == 'h' ? 0x74 : 0x70;
      EXPECT_EQ(AttrAt(s(), 1, 2 + static_cast<int>(i)), expected)
          << c.text << " hot " << c.hot << " cell " << i;
    }
  }
}

TEST_F(TextOutputTest, StoredBackgroundsShowModuloEight) {
  // The high hex digit is the background, which stays within 0 to 7 after the reduction. Thus 0x3F
  // is background 3 with foreground 15.
  const std::pair<int, int> cases[] = {{6, 0x20}, {14, 0x3F}, {51, 0x2F}, {18, 0x30}};
  for (auto [role, attr] : cases) {
    out().PrintAt(1, 2, role, "x");
    EXPECT_EQ(AttrAt(s(), 2, 1), attr) << role;
  }
}

TEST_F(TextOutputTest, BadRoleOrPositionReachesTheErrorLine) {
  rig.keys.Text("i");
  out().PrintAt(1, 1, 65, "x");
  EXPECT_EQ(rig.display.beeps, 1);
  // The message is looked for in the last recorded frame, not on the live screen.
  auto frame = rig.display.textFrames.back();
  EXPECT_EQ(RowText(frame, 25, 1, 9), " Error 5 ");
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
}

TEST(NumbersTest, FormatNumberPadsButNeverCuts) {
  // The width is a minimum: 7 is padded to three digits, while 1234 keeps all four.
  EXPECT_EQ(FormatNumber(7, 3), "007");
  EXPECT_EQ(FormatNumber(201, 3), "201");
  EXPECT_EQ(FormatNumber(1234, 3), "1234");
  EXPECT_EQ(FormatNumber(0, 2), "00");
  EXPECT_EQ(FormatNumber(5, 0), "5");
}

TEST(NumbersTest, TextValueAndRounding) {
  EXPECT_EQ(TextValue(""), 0);
  EXPECT_EQ(TextValue("007"), 7);
  EXPECT_EQ(TextValue(" 201"), 201);
  // D marks an exponent just as E does, so this is 1.5 times 100. In the next case reading stops
  // at the x and keeps the -25 found so far.
  EXPECT_EQ(TextValue("1.5D+02"), 150);
  EXPECT_EQ(TextValue("-2.5e1x"), -25);
  EXPECT_EQ(TextValue("abc"), 0);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  int v = 0;
  // The range applies after rounding: 32767.4 becomes 32767 and fits, but 32767.5 is a tie that
  // goes to the even 32768 and is refused.
  EXPECT_TRUE(ToInt16(32767.4, v));
  EXPECT_EQ(v, 32767);
  EXPECT_FALSE(ToInt16(32767.5, v));
  EXPECT_FALSE(ToInt16(-32768.6, v));
  EXPECT_EQ(NumberToText(0LL), " 0");
  EXPECT_EQ(NumberToText(201LL), " 201");
  EXPECT_EQ(NumberToText(-5LL), "-5");
}

TEST_F(TextOutputTest, FileExistsLeavesProbeClearAndNoFileOpen) {
  // Starting from 7, which is neither answer, shows that the call really stores its result.
  int found = 7;
  out().FileExists(rig.dir.str() + "missing", found);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(rig.p().errors().probing(), 0);
  rig.dir.Write("there", "x");
  out().FileExists(rig.dir.str() + "there", found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(rig.p().errors().probing(), 0);
  EXPECT_EQ(rig.system.openFiles(), 0u);
  out().FileExists(rig.dir.str(), found);  // a directory counts as missing
  EXPECT_EQ(found, 0);
  EXPECT_EQ(rig.display.beeps, 0);
}

TEST(FileNamesTest, BuiltFromTheExecutablesFolder) {
  Rig rig;
  rig.Prepare();
  EXPECT_EQ(rig.p().files().ProgramDirectory, rig.dir.str());
  EXPECT_EQ(rig.p().files().HelpFileName, rig.dir.str() + "d505.hlp");
  EXPECT_EQ(rig.p().files().WorkFileName, rig.dir.str() + "d505.wrk");
  EXPECT_EQ(rig.p().files().NumberedFilePrefix + FormatNumber(12, 3) + ".exe",
            rig.dir.str() + "d505_012.exe");
}

TEST(FileNamesTest, PcPathsAreTakenApartAtTheLastBackslash) {
  Rig rig;
  rig.system = TestSystem("C:\\CALC\\X.EXE");
  // The directory has to be known before the names are built, because each name starts with it.
  rig.p().LocateProgram();
  rig.p().BuildFileNames();
  EXPECT_EQ(rig.p().files().ProgramDirectory, "C:\\CALC\\");
  EXPECT_EQ(rig.p().files().HelpFileName, "C:\\CALC\\d505.hlp");
  EXPECT_EQ(rig.p().files().WorkFileName, "C:\\CALC\\d505.wrk");
  EXPECT_EQ(rig.p().files().NumberedFilePrefix + FormatNumber(12, 3) + ".exe",
            "C:\\CALC\\d505_012.exe");
}

TEST(FileNamesTest, NoSlashMeansCurrentDirectory) {
  Rig rig;
  rig.system = TestSystem("X.EXE");
  rig.p().LocateProgram();
  rig.p().BuildFileNames();
  EXPECT_EQ(rig.p().files().ProgramDirectory, "");
  EXPECT_EQ(rig.p().files().HelpFileName, "d505.hlp");
}

TEST(Cp437Test, EveryCodeRoundTrips) {
  for (int c = 0; c < 256; ++c) {
    auto back = cp437::FromUnicode(cp437::ToUnicode(static_cast<std::uint8_t>(c)));
    // Stops the test here, since reading an empty optional below would be undefined.
    ASSERT_TRUE(back.has_value()) << c;
    EXPECT_EQ(*back, c);
    auto text = cp437::Utf8ToText(cp437::ToUtf8(static_cast<std::uint8_t>(c)), '?');
    ASSERT_TRUE(text.has_value()) << c;
    EXPECT_EQ(*text, std::string(1, static_cast<char>(c)));
  }
  EXPECT_EQ(cp437::ToUnicode(24), U'\u2191');
  EXPECT_EQ(cp437::ToUnicode(25), U'\u2193');
  EXPECT_EQ(cp437::ToUnicode(176), U'\u2591');
  EXPECT_EQ(cp437::ToUnicode(205), U'\u2550');
  EXPECT_EQ(cp437::Utf8ToText("\xE2\x82\xAC", '?'), std::optional<std::string>("?"));  // euro sign
  // A sequence cut short, or the overlong form of a slash on the next line, gives no text at all.
  // The '?' stands in only for valid characters that the code page lacks, such as the euro sign.
  EXPECT_FALSE(cp437::Utf8ToText("\xC3", '?').has_value());
  EXPECT_FALSE(cp437::Utf8ToText("\xC0\xAF", '?').has_value());
}

}  // namespace
}  // namespace olma::test
