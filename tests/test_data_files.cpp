// Finding and scanning the numbered data files: the checks, the messages, Esc and the range.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

#include "draw/data_files.h"
#include "support/harness.h"
#include "ui/numbers.h"

namespace olma::test {
namespace {

// Joins the three parts of a step file: the node count, a comment line and the spacings, each
// ended by CR LF. The count and the spacings are independent, so a test can make them disagree, as
// Steps(3, "1 1") does.
std::string Steps(int count, const std::string& values) {
  return std::to_string(count) + "\r\nspacings\r\n" + values + "\r\n";
}

// Spacings of 1 with a closing 0, because count nodes have only count - 1 gaps between them:
// EvenSteps(3) gives "1 1 0".
std::string EvenSteps(int count) {
  std::string v;
  for (int k = 1; k <= count; ++k) v += (k < count ? "1 " : "0");
  return Steps(count, v);
}

std::string Header() {
  std::string h;
  for (int k = 1; k <= 10; ++k) h += "Title line " + std::to_string(k) + "\r\n";
  return h + "any text\r\n";
}

std::string Field(int nx, int ny, const std::function<double(int, int)>& value) {
  std::string f = Header();
  for (int i = 1; i <= ny; ++i) {
    for (int j = 1; j <= nx; ++j) {
      f += std::to_string(value(i, j));
      f += j < nx ? " " : "\r\n";
    }
    // The row's own CR LF is already written, so this one makes the empty line that must follow a
    // row, the last one included.
    f += "\r\n";
  }
  return f;
}

class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Prepare();
    // The help topics the tests expect, such as "0401002" and "0401003", are built on this
    // starting topic.
    rig.p().state().SetHelpTopic(4, 1);
  }
  DataFiles& data() { return rig.p().data(); }
  void Write(int n, int e, const std::string& bytes) {
    rig.dir.Write("d505_" + FormatNumber(n, 3) + "." + std::to_string(e), bytes);
  }
  void WriteSet(int n, int nx, int ny, const std::function<double(int, int)>& value) {
    Write(n, 0, EvenSteps(nx));
    Write(n, 1, EvenSteps(ny));
    Write(n, 2, Field(nx, ny, value));
  }
  // The limits are set as text, the way the program holds its answers, so a test can also give
  // fractions such as "6.5".
  void Range(const std::string& begin, const std::string& end) {
    rig.p().working().BeginNumber = begin;
    rig.p().working().EndNumber = end;
  }
  // Set 201 alone in the range, written afresh but without its file of this extension; that
  // file's path.
  std::string SetWithout(int extension) {
    Range("201", "201");
    // All three files go first because an earlier case may have left a link or a pipe under one of
    // the names. Removing a link takes away the link itself, whereas writing through it would
    // reach its target, and opening a pipe to write would wait for a reader.
    for (int e = 0; e < 3; ++e)
      std::filesystem::remove(rig.dir.str() + "d505_201." + std::to_string(e));
    WriteSet(201, 3, 3, [](int i, int j) { return i * j; });
    const std::string path = rig.dir.str() + "d505_201." + std::to_string(extension);
    std::filesystem::remove(path);
    return path;
  }
  // The scan runs only when the search has found the sets; otherwise the result is false with the
  // search's message as the last one shown.
  bool Scan() { return data().FindDataFiles() && data().ScanDataFiles(); }
  // The screen as it was last shown, i.e. while the program waited.
  const TextScreen& Shown() { return rig.display.textFrames.back(); }
  // Looks through all recorded frames and not just the last, so a text that has since been
  // overwritten or whose box was closed still counts.
  bool ShownAnywhere(const std::string& text) {
    for (const auto& f : rig.display.textFrames)
      for (int r = 1; r <= 25; ++r)
        if (RowText(f, r).find(text) != std::string::npos) return true;
    return false;
  }
  // The caller must have queued one key for the message. An empty key queue at the end shows that
  // the message did wait and took it, and a window depth of 0 that no box stayed open.
  void ExpectIncorrect() {
    EXPECT_NE(RowText(Shown(), 12).find("Data files are incorrect !"), std::string::npos)
        << Dump(Shown());
    EXPECT_EQ(rig.p().state().helpTopic(), "0401003");
    EXPECT_EQ(rig.p().windows().WindowDepth, 0);
    EXPECT_TRUE(rig.keys.empty());
  }
  Rig rig;
};

TEST_F(DataFilesTest, CompleteSetsAreScannedWithTheRangeOverAllSets) {
  Range("201", "202");
  WriteSet(201, 3, 2, [](int i, int j) { return i * 10 + j; });   // 11 .. 23
  WriteSet(202, 3, 2, [](int i, int j) { return 100 - i * j; });  // 94 .. 99
  ASSERT_TRUE(Scan());
  EXPECT_EQ(data().FirstNumber, 201);
  EXPECT_EQ(data().LastNumber, 202);
  EXPECT_EQ(data().set.nodesX, 3);
  EXPECT_EQ(data().set.nodesY, 2);
  // The lowest value comes from set 201 (1 * 10 + 1) and the highest from set 202 (100 - 1 * 1),
  // so neither set alone could give this range.
  EXPECT_EQ(data().range.low, 11);
  EXPECT_EQ(data().range.high, 99);
  // The tables hold the last set.
  EXPECT_EQ(data().set.at(1, 2), 94);
  EXPECT_EQ(data().set.header[9], "Title line 10");
  EXPECT_EQ(data().set.stepsX, (std::vector<double>{1, 1, 0}));
  // Two waits of a quarter second per set, each after the screen was shown.
  EXPECT_EQ(rig.system.slept.size(), 4u);
  for (auto d : rig.system.slept) EXPECT_EQ(d.count(), 250);
  EXPECT_TRUE(ShownAnywhere("Loading file with number 201"));
  EXPECT_TRUE(ShownAnywhere("Preparing file with number 202"));
  // The first frame already carries the Esc hint, so it is offered from the start of the work.
  EXPECT_EQ(RowText(rig.display.textFrames.front(), 25, 1, 16), " <Esc> - Cancel ");
  // Afterwards the status line is blank and no box is left open.
  EXPECT_EQ(RowText(rig.screen(), 25), std::string(80, ' '));
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
}

TEST_F(DataFilesTest, AMissingYStepFileIsReportedBeforeAnythingIsRead) {
  Range("201", "203");
  WriteSet(201, 3, 2, [](int, int j) { return j; });
  WriteSet(202, 3, 2, [](int, int j) { return j; });
  std::filesystem::remove(rig.dir.path() / "d505_202.1");
  // Set 203 is missing as well, but only the first incomplete set is named.
  rig.keys.Text("x");
  EXPECT_FALSE(data().FindDataFiles());
  EXPECT_NE(RowText(Shown(), 12).find("File(s) with number 202 not found !"), std::string::npos)
      << Dump(Shown());
  EXPECT_EQ(rig.p().state().helpTopic(), "0401002");
  // Still 0 although set 201 is complete: the search only looks for the files and loads no node
  // counts.
  EXPECT_EQ(data().set.nodesX, 0);
  EXPECT_FALSE(ShownAnywhere("Loading"));
}

// Both limits are ties, and a tie goes to the even neighbour: 6.5 becomes 6 and 7.5 becomes 8,
// where rounding half up would give 7 and 8. Set 7 lies between them and is not written, so the
// message has to name it, as 007.
TEST_F(DataFilesTest, NumbersAreRoundedHalfToEvenAndPaddedToThreeDigits) {
  Range("6.5", "7.5");  // 6 and 8
  WriteSet(6, 2, 2, [](int i, int j) { return i + j; });
  WriteSet(8, 2, 2, [](int i, int j) { return i + j; });
  rig.keys.Text("x");
  EXPECT_FALSE(data().FindDataFiles());
  EXPECT_EQ(data().FirstNumber, 6);
  EXPECT_EQ(data().LastNumber, 8);
  EXPECT_NE(RowText(Shown(), 12).find("File(s) with number 007 not found !"), std::string::npos);
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits
// only.
struct BadSet {
  const char* name;
  std::string x, y, field;
};

// Combines the fixture's rig and helpers with GetParam(), so every broken set starts from a fresh
// rig.
class DataFilesIncorrect : public DataFilesTest, public ::testing::WithParamInterface<BadSet> {};

TEST_P(DataFilesIncorrect, GivesTheMessage) {
  Range("201", "201");
  Write(201, 0, GetParam().x);
  Write(201, 1, GetParam().y);
  Write(201, 2, GetParam().field);
  rig.keys.Text("x");
  EXPECT_FALSE(Scan());
  ExpectIncorrect();
}

// A valid field for the cases that break the x step file, so that the refusal can come only from
// the step file.
const std::string kGood2x2 = Field(2, 2, [](int i, int j) { return i * j; });

// Some cases fail for a less obvious reason. A count of 0.5 rounds to 0, which is below two.
// Without a comment line, "0.5 0" is skipped in its place and no spacings are left. In the field
// without separators, "3 4" stands where the empty line must be, and in the one that ends early,
// the last row lacks its empty line.
INSTANTIATE_TEST_SUITE_P(
    Structure, DataFilesIncorrect,
    ::testing::Values(BadSet{"CountOne", Steps(1, "0.5"), EvenSteps(2), kGood2x2},
                      BadSet{"CountRoundsBelowTwo", "0.5\r\nc\r\n0.5 0.5\r\n", EvenSteps(2),
                             kGood2x2},
                      BadSet{"MissingCommentLine", "2\r\n0.5 0\r\n", EvenSteps(2), kGood2x2},
                      BadSet{"LfOnlyLines", "2\ncomment\n0.5 0\n", EvenSteps(2), kGood2x2},
                      BadSet{"TooFewSpacings", Steps(3, "1 1"), EvenSteps(2), kGood2x2},
                      BadSet{"EmptyXStepFile", "", EvenSteps(2), kGood2x2},
                      BadSet{"FieldEndsRightAfterTheLastRow", EvenSteps(2), EvenSteps(2),
                             Header() + "1 2\r\n\r\n3 4\r\n"},
                      BadSet{"RowsWithoutSeparatorLines", EvenSteps(2), EvenSteps(2),
                             Header() + "1 2\r\n3 4\r\n\r\n"},
                      BadSet{"ShortHeader", EvenSteps(2), EvenSteps(2), "one\r\ntwo\r\n"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// Both step files are good, so the scan gets as far as the field rows, with the progress box open,
// before it fails on the missing last empty line.
TEST_F(DataFilesTest, IncorrectInTheLoadingBoxClosesTheBoxFirst) {
  Range("201", "201");
  Write(201, 0, EvenSteps(2));
  Write(201, 1, EvenSteps(2));
  Write(201, 2, Header() + "1 2\r\n\r\n3 4\r\n");
  rig.keys.Text("x");
  EXPECT_FALSE(Scan());
  ExpectIncorrect();
  // While the message waits, the progress box is gone.
  EXPECT_EQ(RowText(Shown(), 8).find("Percent"), std::string::npos) << Dump(Shown());
  EXPECT_EQ(RowText(Shown(), 25, 1, 18), " Press any key ...");
}

// Differs from the refused field of the test before only by the final CR LF, which marks the exact
// border between the two outcomes.
TEST_F(DataFilesTest, OneMoreEmptyLineAfterTheLastRowIsAccepted) {
  Range("201", "201");
  Write(201, 0, EvenSteps(2));
  Write(201, 1, EvenSteps(2));
  Write(201, 2, Header() + "1 2\r\n\r\n3 4\r\n\r\n");
  EXPECT_TRUE(Scan());
  EXPECT_EQ(data().range.high, 4);
}

// The node counts are compared when the later set is loaded, not during the search. The range
// therefore still holds set 201 alone, 1 + 1 = 2 to 2 + 3 = 5; with set 202 it would reach 56. The
// two sleeps are those of the first set.
TEST_F(DataFilesTest, ADifferentCountInALaterSetIsFoundAfterTheFirstSetWasScanned) {
  Range("201", "202");
  WriteSet(201, 3, 2, [](int i, int j) { return i + j; });
  WriteSet(202, 4, 2, [](int i, int j) { return 50 + i + j; });
  rig.keys.Text("x");
  EXPECT_FALSE(Scan());
  ExpectIncorrect();
  EXPECT_EQ(data().range.low, 2);
  EXPECT_EQ(data().range.high, 5);
  EXPECT_EQ(rig.system.slept.size(), 2u);
}

// The empty third line is an item of its own and reads as 0. With a count of 3 the spacings are
// then 0, 0.5 and 0.25, and the final 0 of the file is left unread.
TEST_F(DataFilesTest, AnEmptyLineBeforeTheSpacingsReadsAsZeroAndShiftsThem) {
  Range("201", "201");
  Write(201, 0, "3\r\ncomment\r\n\r\n0.5 0.25 0\r\n");
  Write(201, 1, EvenSteps(2));
  Write(201, 2, Field(3, 2, [](int i, int j) { return i + j; }));
  ASSERT_TRUE(Scan());
  EXPECT_EQ(data().set.stepsX, (std::vector<double>{0, 0.5, 0.25}));
}

// The count ends at the blank, so the rest of that line, "nodes", is what gets skipped as the
// comment, and the spacings begin on the very next line. In the y file the comment line is simply
// empty, and 1.5D+00 uses D as its exponent letter.
TEST_F(DataFilesTest, SpacingsSpreadOverLinesWithCommasAndAWordAfterTheCount) {
  Range("201", "201");
  Write(201, 0, "3 nodes\r\n0.5,0.5\r\n0\r\n");
  Write(201, 1, "2\r\n\r\n1.5D+00,0\r\n");
  Write(201, 2, Field(3, 2, [](int i, int j) { return i + j; }));
  ASSERT_TRUE(Scan());
  EXPECT_EQ(data().set.stepsX, (std::vector<double>{0.5, 0.5, 0}));
  EXPECT_EQ(data().set.stepsY, (std::vector<double>{1.5, 0}));
}

TEST_F(DataFilesTest, AHeaderLineWithACommaShiftsTheValues) {
  Range("201", "201");
  Write(201, 0, EvenSteps(3));
  Write(201, 1, EvenSteps(2));
  std::string header = "a,b\r\n";
  for (int k = 2; k <= 10; ++k) header += "Title\r\n";
  Write(201, 2, header + "xx\r\n1 2 3\r\n\r\n4 5 6\r\n\r\n");
  ASSERT_TRUE(Scan());
  // The tenth header line is the skipped line; "xx" reads as 0 and each row loses its last value.
  EXPECT_EQ(data().set.header[0], "a");
  EXPECT_EQ(data().set.header[1], "b");
  EXPECT_EQ(data().set.at(0, 0), 0);
  EXPECT_EQ(data().set.at(0, 1), 1);
  EXPECT_EQ(data().set.at(0, 2), 2);
  // After 0, 1 and 2 the first row is full, so the leftover "3" is skipped as the line that should
  // be empty. The real empty line is then read as a value, 0, and the second row becomes 0 4 5.
  EXPECT_EQ(data().set.at(1, 0), 0);
  EXPECT_EQ(data().set.at(1, 2), 5);
}

// The set itself is good, so only Esc can make the scan fail. No further key is queued, since no
// message may wait for one, and the empty sleep list shows that Esc took effect before the first
// pause.
TEST_F(DataFilesTest, EscInTheLoadingBoxEndsSilently) {
  Range("203", "203");
  WriteSet(203, 3, 4, [](int i, int j) { return i + j; });
  rig.keys.TypeAhead(Key::Char(27));
  EXPECT_FALSE(Scan());
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
  EXPECT_FALSE(ShownAnywhere("Data files are incorrect"));
  // The field file was closed: it can be removed and another set scanned without a leak.
  EXPECT_TRUE(rig.system.slept.empty());
  EXPECT_EQ(RowText(rig.screen(), 10).find("Loading"), std::string::npos);
}

// Both keys are consumed without effect; even Alt+X, an extended key, must leave no abort code
// behind.
TEST_F(DataFilesTest, OtherKeysInTheBoxesAreIgnored) {
  Range("201", "201");
  WriteSet(201, 2, 3, [](int i, int j) { return i - j; });
  rig.keys.TypeAhead(Key::Char('q')).TypeAhead(Key::Extended(scan::kAltX));
  EXPECT_TRUE(Scan());
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
}

// The step files are complete, so the grid of 32767 x 32767, over a thousand million nodes, passes
// their checks. The field file holds only its header, yet the outcome is error 7 and not the
// message about incorrect files: making room for the values fails before a missing row can matter.
TEST_F(DataFilesTest, AGridTooLargeForMemoryEndsInTheErrorHandler) {
  Range("201", "201");
  std::string zeros;
  for (int k = 0; k < 32767; ++k) zeros += "0 ";
  Write(201, 0, Steps(32767, zeros));
  Write(201, 1, Steps(32767, zeros));
  Write(201, 2, Header());
  rig.keys.Text("i");  // Ignore at the error line
  EXPECT_FALSE(Scan());
  EXPECT_EQ(RowText(Shown(), 25, 1, 17), " Error 7 at Adr =") << Dump(Shown());
  EXPECT_TRUE(data().set.values.empty());
}

// A file of `size` zero bytes after `start`, without taking that room on the disk.
void WriteZeros(const std::string& path, const std::string& start, std::uint64_t size) {
  // The stream is a temporary that closes at the end of this statement, so the start is on the
  // disk before truncate lengthens the file. The added part reads as zero bytes.
  std::ofstream(path, std::ios::binary) << start;
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(start.size() + size)), 0);
}

// Zero bytes hold no separator or line end, so an item made of them goes on to the end of the
// file. Links to the device are already turned down by the search, while regular files full of
// zeros get through to the scan and are refused there.
TEST_F(DataFilesTest, AnEndlessItemIsIncorrectAtOnceInBoundedMemory) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "an address-space limit and the sanitizer's shadow";
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  struct Case {
    std::string what;
    int extension;
    std::string start;  // what comes before the zeros, or "link" for a link to /dev/zero
    std::string message;
  };
  const Case cases[] = {
      {"x-step file linked to /dev/zero", 0, "link", "File(s) with number 201 not found !"},
      {"field file linked to /dev/zero", 2, "link", "File(s) with number 201 not found !"},
      {"x-step file of zeros", 0, "", "Data files are incorrect !"},
      {"y-step count then zeros", 1, "3\r\ncomment\r\n", "Data files are incorrect !"},
      {"field header of zeros", 2, "", "Data files are incorrect !"},
      {"field value of zeros", 2, Header(), "Data files are incorrect !"},
  };
  for (const auto& c : cases) {
    const std::string path = SetWithout(c.extension);
    if (c.start == "link") {
      std::filesystem::create_symlink("/dev/zero", path);
    } else {
      // At 1 GiB the item is sixteen times the 64 MiB allowed below, so a reader that collected it
      // whole before judging it would fail the case.
      WriteZeros(path, c.start, kGiB);
    }
    rig.keys.Text("x");
    // The whole run, file reading included, must fit in 64 MiB more than the process holds.
    const int status = RunBounded(
        [&] {
          if (Scan()) return 1;
          return ShownAnywhere(c.message) ? 0 : 2;
        },
        64 << 20, 20);
    EXPECT_EQ(status, 0) << c.what << " (1: accepted, 2: another message, 98: an exception, "
                         << "128 + n: signal n)";
  }
}

TEST_F(DataFilesTest, EscIsHeardInsideALongSkippedLine) {
  // Ten header lines, then a skipped line of 16 GiB that never ends: Esc pressed meanwhile ends
  // the scan silently instead of after the whole file.
  Range("201", "201");
  WriteSet(201, 3, 3, [](int i, int j) { return i * j; });
  std::string header;
  for (int k = 1; k <= 10; ++k) header += "Title\r\n";
  // The shift is done in 64 bits because 16 << 30 does not fit a 32-bit int. The skipped line is
  // the eleventh, which follows the ten titles.
  WriteZeros(rig.dir.str() + "d505_201.2", header, std::uint64_t{16} << 30);
  rig.keys.TypeAhead(Key::Char(27));
  EXPECT_FALSE(Scan());
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_FALSE(ShownAnywhere("Data files are incorrect"));
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
}

TEST_F(DataFilesTest, ANamedPipeOrADeviceIsNotADataFile) {
  // Opening a pipe for reading waits for a writer, for ever: it must not be opened at all.
  alarm(20);
  // make creates the special file at the path it is given. Nothing may exist there beforehand, or
  // mkfifo and create_symlink fail, which is why the path is cleared before each call.
  struct Case {
    std::string what;
    int extension;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"x-step pipe", 0, [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"field pipe", 2, [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"field terminal", 2,
       [](const std::string& p) { std::filesystem::create_symlink("/dev/tty", p); }},
  };
  // Each case runs twice: first with the special file present from the start, when the search must
  // refuse it, then with it put in place between search and scan.
  for (const auto& c : cases) {
    const std::string path = SetWithout(c.extension);
    c.make(path);
    rig.keys.Text("x");
    EXPECT_FALSE(Scan()) << c.what;
    EXPECT_TRUE(ShownAnywhere("File(s) with number 201 not found !")) << c.what;
    EXPECT_TRUE(rig.keys.empty()) << c.what;
    // Swapped in after the check: the scan's own open meets it, and the step fails.
    std::filesystem::remove(path);
    // The pipe must be gone by now, since opening it for writing would wait for a reader.
    WriteSet(201, 3, 3, [](int i, int j) { return i * j; });
    // The two steps are called separately here, not through Scan(), to leave a moment between them
    // for the swap.
    ASSERT_TRUE(data().FindDataFiles());
    std::filesystem::remove(path);
    c.make(path);
    // The first key answers the error line with Ignore, the second is for a message that waits for
    // a key.
    rig.keys.Text("i").Text("x");
    EXPECT_FALSE(data().ScanDataFiles()) << c.what;
    EXPECT_TRUE(ShownAnywhere(" Error 53")) << c.what << "\n" << Dump(Shown());
  }
  // Cancels the pending alarm. Left running, its signal would end the whole test process during
  // some later test.
  alarm(0);
}

}  // namespace
}  // namespace olma::test
