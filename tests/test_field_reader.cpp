// The item reader of the numbered data files: numbers, text items, skipped lines and the end.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "draw/field_reader.h"
#include "support/harness.h"

namespace olma::test {
namespace {

// Reads `bytes` with a script of operations: n number, t text item, s skipped line, e end test.
// Numbers are shown with %.17g, text items in brackets, end tests as END or MORE.
std::vector<std::string> ReadScript(Rig& rig, const std::string& bytes, const std::string& ops,
                                    std::size_t bufferSize = 64 * 1024) {
  const std::string path = rig.dir.Write("items.txt", bytes);
  FieldReader reader(rig.p().errors(), rig.p().sys(), bufferSize);
  EXPECT_TRUE(reader.Open(path));
  std::vector<std::string> out;
  for (char op : ops) {
    char buf[64];
    switch (op) {
      case 'n':
        // Seventeen significant digits tell any two different finite doubles apart, so a value off
        // by one bit fails. Expected texts stay short only for values exact in binary, such as
        // 0.5; 0.1 would print as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", reader.ReadNumber());
        out.push_back(buf);
        break;
      case 't':
        out.push_back("[" + reader.ReadText() + "]");
        break;
      case 's':
        // Adds no entry to the results, so the six operations nsnnne give five expected strings.
        reader.SkipLine();
        break;
      case 'e':
        out.push_back(reader.AtEnd() ? "END" : "MORE");
        break;
    }
  }
  reader.Close();
  return out;
}

struct ItemCase {
  const char* name;
  std::string bytes;
  const char* ops;
  std::vector<std::string> expected;
};

class FieldReaderRules : public ::testing::TestWithParam<ItemCase> {};

// The second read puts 600 blanks before the first item. They must not count as an item of their
// own, so both reads share one expected list.
TEST_P(FieldReaderRules, ReadsTheItems) {
  Rig rig;
  const ItemCase& c = GetParam();
  EXPECT_EQ(ReadScript(rig, c.bytes, c.ops), c.expected);
  // The same with the smallest buffer, so that items and line ends cross buffer refills.
  EXPECT_EQ(ReadScript(rig, std::string(600, ' ') + c.bytes, c.ops, 1), c.expected);
}

// What ended an item decides what the next read sees. After "3\r\n" the line end is already taken
// and a skip drops the following line, but after "3 " only the blank is taken and the skip drops
// the rest of the same line. Likewise the blanks in "5   " belong to the separator after 5, while
// in "1,   " the comma was the separator and the blanks form an item worth 0.
const ItemCase kItemCases[] = {
    {"CanonicalStepFile",
     "3\r\ncomment\r\n0.5 0.5 0\r\n",
     "nsnnne",
     {"3", "0.5", "0.5", "0", "END"}},
    {"LfOnlyLinesMakeTheSkippedLineRunToTheEnd", "3\ncomment\n0.5 0.5 0\n", "nse", {"3", "END"}},
    {"SkippedLineContainingLfCr", "2\r\nhead\n\rstill head\r\n7 8\r\n", "nsnn", {"2", "7", "8"}},
    {"WordAfterTheCountIsTheSkippedLine",
     "3 points\r\n0.5 0.5 0\r\n",
     "nsnnn",
     {"3", "0.5", "0.5", "0"}},
    {"CommasAndAnEmptyItem", "1,2,,3\r\n", "nnnn", {"1", "2", "0", "3"}},
    {"DExponentsReadAsE",
     "1.5D+02 150 1.5d2 -2.5E-1 2e1\r\n",
     "nnnnn",
     {"150", "150", "150", "-0.25", "20"}},
    {"EmptyLineIsOneZero", "1\r\n\r\n2\r\n", "nnn", {"1", "0", "2"}},
    {"LineOfBlanksIsOneZero", "1\r\n   \r\n2\r\n", "nnn", {"1", "0", "2"}},
    {"ConversionStopsAtTheFirstCharacterThatDoesNotFit",
     "abc 12x .5 -.5 +3 +-4 . 1e 1e+ 5- 0x10 inf\r\n",
     "nnnnnnnnnnnn",
     {"0", "12", "0.5", "-0.5", "3", "0", "0", "1", "1", "5", "0", "0"}},
    {"TabIsNoSeparator", "1\t2 3\r\n", "nn", {"1", "3"}},
    {"SpaceThenTabsThenOneComma", "1 \t ,2,3\r\n", "nnn", {"1", "2", "3"}},
    {"SpaceThenOneLineEnd", "1   \r\n\r\n2\r\n", "nnn", {"1", "0", "2"}},
    {"LfCrLfLfIsOneLineEnd", "1\n\r\n\n2", "nn", {"1", "2"}},
    {"LfLfIsTwoLineEnds", "1\n\n2", "nnn", {"1", "0", "2"}},
    {"CrTakesAllLfsAfterIt", "1\r\n\n\n2", "nn", {"1", "2"}},
    {"CtrlZEndsTheFile", "1 2\x1a 3\r\n", "nne", {"1", "2", "END"}},
    {"NumberRunningToTheEnd", "5", "ne", {"5", "END"}},
    {"BlanksBeforeTheEnd", "5   ", "ne", {"5", "END"}},
    {"BlanksAloneAtTheEndAreAnItem", "1,   ", "nne", {"1", "0", "END"}},
    {"ManyBlanksAloneAtTheEndAreAnItem", "1," + std::string(700, ' '), "nne", {"1", "0", "END"}},
    {"HugeAndTinyValues", "1E400 -1D400 1E-400\r\n", "nnn", {"inf", "-inf", "0"}},
    {"TextItems", "\"a,b\" , c d,e\r\nf\r\n", "tttt", {"[a,b]", "[c d]", "[e]", "[f]"}},
    {"HeaderLineWithACommaIsTwoItems",
     "Title, part two\r\nNext\r\n",
     "ttt",
     {"[Title]", "[part two]", "[Next]"}},
    {"SkippedLineAtTheEndEndsThere", "7\r\nlast line", "nse", {"7", "END"}},
};

// The case name becomes part of the test name, so GoogleTest needs it unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Items, FieldReaderRules, ::testing::ValuesIn(kItemCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(FieldReader, ManyNumbersAcrossRefillsMatchTheirDecimalValues) {
  Rig rig;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  std::string bytes;
  std::vector<double> expected;
  for (int i = 0; i < 5000; ++i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, i % 3 == 0 ? "%.6E" : (i % 3 == 1 ? "%.9g" : "%.3f"),
                  value(random));
    std::string item = buf;
    // Only the "%.6E" items hold a capital E, so the exponent letter changes where i is a multiple
    // of both 3 and 7, that is at 0, 21, 42 and so on.
    if (i % 7 == 0)
      for (char& c : item)
        if (c == 'E') c = 'D';
    bytes += item;
    // The last item, i = 4999, gets a line end, which its own read takes; that is why AtEnd holds
    // right after the loop below.
    bytes += (i % 10 == 9) ? "\r\n" : (i % 4 == 0 ? "," : " ");
    // Converts the item as written to the file, D exponents included. The check after it gives
    // strtod the untouched buf, because strtod would stop at a D.
    expected.push_back(FieldReader::ItemValue(item.data(), item.data() + item.size()));
    EXPECT_EQ(expected.back(), std::strtod(buf, nullptr)) << buf;
  }
  const std::string path = rig.dir.Write("many.txt", bytes);
  for (std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{65536}}) {
    FieldReader reader(rig.p().errors(), rig.p().sys(), size);
    ASSERT_TRUE(reader.Open(path));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_FALSE(reader.AtEnd());
      ASSERT_EQ(reader.ReadNumber(), expected[i]) << i;
    }
    EXPECT_TRUE(reader.AtEnd());
  }
}

TEST(FieldReader, AnItemLongerThanTheBufferIsReadWhole) {
  Rig rig;
  // The first item is 1E3000, beyond the range of a double, and the second is 2.5E-2001, too small
  // for one. An item cut at 300 digits would read as a finite number instead of inf, and 7 shows
  // that the next item starts in the right place.
  std::string bytes = "1" + std::string(3000, '0') + " 0." + std::string(2000, '0') + "25 7";
  auto items = ReadScript(rig, bytes, "nnn", 1);
  EXPECT_EQ(items, (std::vector<std::string>{"inf", "0", "7"}));
  items = ReadScript(rig, "\"" + std::string(5000, 'x') + "\",9", "tn", 1);
  // 5000 letters plus the two brackets added by ReadScript; the quotes are not part of the text.
  EXPECT_EQ(items[0].size(), 5002u);
  EXPECT_EQ(items[1], "9");
}

TEST(FieldReader, ANumberAtTheEndIsAReadPastTheEnd) {
  Rig rig;
  rig.Prepare();
  const std::string path = rig.dir.Write("short.txt", "1\r\n");
  FieldReader reader(rig.p().errors(), rig.p().sys());
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.ReadNumber(), 1.0);
  ASSERT_TRUE(reader.AtEnd());
  rig.p().errors().BeginDrawing();
  try {
    reader.ReadNumber();
    // Reached only if the read returns; FAIL then leaves the test at once.
    FAIL() << "no failure";
  } catch (const DrawingFailure& f) {
    EXPECT_EQ(f.number, 62);
  }
  // The first failure must not change the end state: a text read fails with the same number.
  try {
    reader.ReadText();
    FAIL() << "no failure";
  } catch (const DrawingFailure& f) {
    EXPECT_EQ(f.number, 62);
  }
  rig.p().errors().EndDrawing();
}

}  // namespace
}  // namespace olma::test
