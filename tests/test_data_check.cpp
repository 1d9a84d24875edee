// Checking data files for algorithm writers: each kind of incorrect file is named with its
// file, line, column and reason; good and loosely written sets pass; and the checker agrees
// with the drawing's own scan on every case.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "draw/data_check.h"
#include "draw/data_files.h"
#include "draw/drawing.h"
#include "platform/error_numbers.h"
#include "platform/posix_system.h"
#include "state/program_state.h"
#include "support/harness.h"
#include "ui/numbers.h"

namespace olma::test {
namespace {

namespace fs = std::filesystem;

std::string Steps(const std::string& count, const std::string& values) {
  return count + "\r\nspacings\r\n" + values + "\r\n";
}
// Two nodes in either direction. The last spacing is not used by the drawing but must be in the
// file, hence the closing 0.
const std::string kX2 = Steps("2", "1 0");
const std::string kX3 = Steps("3", "1 1 0");

std::string Titles(int lines, const std::string& end = "\r\n") {
  std::string h;
  for (int k = 1; k <= lines; ++k) h += "Title " + std::to_string(k) + end;
  return h;
}
// Ten header lines and the skipped line: the rows start on line 12.
const std::string kHeader = Titles(10) + "any text\r\n";

// One set's three files; nullopt leaves a file out, and a text starting with '@' makes a special
// file: "@pipe" a named pipe, "@folder" a folder.
struct Set {
  // The order x, y, field is the order of the extensions .0, .1 and .2; WriteSets depends on it.
  std::optional<std::string> x, y, field;
};

// The base shifts all four values alike: base 0 gives 1 to 4, base 5 gives 6 to 9. The values
// within a set stay different from each other, so the field has the spread that the drawing needs.
Set Good2x2(double base = 0) {
  auto v = [&](double d) { return std::to_string(base + d); };
  return {kX2, kX2, kHeader + v(1) + " " + v(2) + "\r\n\r\n" + v(3) + " " + v(4) + "\r\n\r\n"};
}

// The set at index s gets the number first + s, so two sets become d505_201 and d505_202. The
// function must return void, because a failed ASSERT leaves it with a plain return; such a failure
// ends this helper but not the test that called it.
void WriteSets(const TempDir& dir, const std::vector<Set>& sets, int first = 201) {
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const std::optional<std::string>* files[3] = {&sets[s].x, &sets[s].y, &sets[s].field};
    for (int e = 0; e < 3; ++e) {
      const std::string name =
          "d505_" + FormatNumber(first + static_cast<int>(s), 3) + "." + std::to_string(e);
      const std::string path = dir.str() + name;
      // The old file goes before the check for nullopt, so a file left out is really missing even
      // when an earlier call wrote it in the same folder. It also clears the way for mkfifo, which
      // fails on a name that exists.
      fs::remove_all(path);
      if (!*files[e]) continue;
      const std::string& bytes = **files[e];
      if (bytes == "@pipe") {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      } else if (bytes == "@folder") {
        fs::create_directory(path);
      } else {
        dir.Write(name, bytes);
      }
    }
  }
}

// The prefix holds the folder's path, so the checker's messages start with it and the tests put
// dir.str() before the text they expect.
FileNames NamesIn(const TempDir& dir) {
  FileNames f;
  f.NumberedFilePrefix = dir.str() + "d505_";
  f.DataExtension0 = ".0";
  f.DataExtension1 = ".1";
  f.DataExtension2 = ".2";
  return f;
}

// The line end after the last line adds no empty entry, so the number of entries is the number of
// lines printed. Empty output gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Checked {
  int status;
  std::vector<std::string> lines;
};

// Runs the checker on the sets from begin to end, both included, and splits what it printed into
// lines. Without a system of the caller's the files are read through a real PosixSystem; a test
// that needs failing reads or little memory passes its own.
Checked Check(const TempDir& dir, int begin, int end, System* system = nullptr) {
  PosixSystem posix;
  std::ostringstream out;
  const int status = CheckSets(begin, end, NamesIn(dir), system ? *system : posix, out);
  return {status, Lines(out.str())};
}

// Whether the drawing's scan would take the range as the checker's summary line tells it: every
// set read, whatever the drawing meets after its scan or reads otherwise than written.
bool ScanWouldPass(const Checked& r) {
  if (r.lines.empty()) return false;
  const std::string& summary = r.lines.back();
  // Just the words of the summary decide. "1 would not draw" means no, while "all would draw" and
  // "1 would draw other than its files say" mean yes. "none would draw" counts as yes too: it
  // stands for trouble that comes after the scan has read the sets.
  return summary.find("would not draw") == std::string::npos;
}

// Each case has exactly one failing set, so the checker prints one line for it and then the
// summary. Further sets in a case are good ones that give the failing one its number or its
// reference.
struct BadCase {
  const char* what;
  std::vector<Set> sets;  // numbered from 201
  // The first line printed, after the folder's path; "{dir}" stands for the folder's path.
  std::string expected;
};

// The search starts again from the beginning after each replacement, so dir must not contain the
// key itself, or the loop would not end.
std::string Replace(std::string text, const std::string& dir) {
  const std::string key = "{dir}";
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
    text.replace(at, key.size(), dir);
  return text;
}

const std::string kRows2x2 = "1 2\r\n\r\n3 4\r\n\r\n";

// A field of 3000 rows, far more than the reader's buffer holds, whose row 2500 lacks its empty
// line: the place must be counted right across the refills.
Set LongFieldMissingALine() {
  std::string field = kHeader;
  for (int i = 1; i <= 3000; ++i)
    field += "1.000000E+00 2.000000E+00\r\n" + std::string(i == 2500 ? "" : "\r\n");
  std::string steps;
  for (int k = 1; k <= 3000; ++k) steps += "1 ";
  return {kX2, Steps("3000", steps), field};
}

// Incorrect sets with the first line the checker must print for each. A place names the point
// where reading went wrong: a row "1 2" that needs three values fails at column 4, its line end,
// while "1 2 3 4" with two expected fails at column 5, where the third value starts. Two tests
// share the table, so a new case must hold for the drawing's scan as well.
const std::vector<BadCase>& BadCases() {
  // Built once, at the first call, when the constants above are already initialised; the
  // references handed out stay valid to the end of the program.
  static const std::vector<BadCase> cases = {
      // The files of a set.
      {"y-step file missing",
       {{kX2, std::nullopt, kHeader + kRows2x2}},
       "d505_201.1: not found; each set needs its three files .0, .1 and .2"},
      {"two files missing",
       {{kX2, std::nullopt, std::nullopt}},
       "d505_201.1: not found (nor {dir}d505_201.2); each set needs its three files .0, .1 and .2"},
      {"field file a named pipe",
       {{kX2, kX2, "@pipe"}},
       "d505_201.2: is a named pipe, not a regular file; each set needs its three files .0, .1 "
       "and .2"},
      {"x-step file a folder",
       {{"@folder", kX2, kHeader + kRows2x2}},
       "d505_201.0: is a folder, not a data file; each set needs its three files .0, .1 and .2"},
      // The counts.
      {"count not a number",
       {{Steps("abc", "1 0"), kX2, kHeader + kRows2x2}},
       "d505_201.0:1:1: the node count must be a number of at least 2; found \"abc\""},
      {"count of one",
       {{Steps("1", "0"), kX2, kHeader + kRows2x2}},
       "d505_201.0:1:1: the node count must be at least 2; found 1"},
      {"count rounding below two",
       {{kX2, Steps(" 0.5", "1 0"), kHeader + kRows2x2}},
       "d505_201.1:1:2: the node count must be at least 2; found 0.5, which rounds to 0"},
      {"count line empty",
       {{"\r\n2\r\n1 0\r\n", kX2, kHeader + kRows2x2}},
       "d505_201.0:1:1: the node count was expected here (a whole number of at least 2); found "
       "an empty line"},
      {"count overflowing",
       {{Steps("40000", "1 0"), kX2, kHeader + kRows2x2}},
       "d505_201.0:1:1: the node count must be a whole number from 2 to 32767; found 40000"},
      {"a later set's count not a number",
       {Good2x2(), {Steps("two", "1 0"), kX2, kHeader + kRows2x2}},
       "d505_202.0:1:1: the node count must be a number of at least 2; found \"two\""},
      {"counts differing between sets",
       {Good2x2(), {kX3, kX2, kHeader + "1 2 3\r\n\r\n"}},
       "d505_202.0:1:1: the node count is 3 here but 2 in {dir}d505_201.0; every set of the "
       "range must have the same node counts"},
      // The step files.
      {"empty x-step file",
       {{"", kX2, kHeader + kRows2x2}},
       "d505_201.0:1:1: the file is empty; line 1 must hold the node count"},
      {"nothing after the count",
       {{"2\r\n", kX2, kHeader + kRows2x2}},
       "d505_201.0:2:1: the file ends after the node count; a comment line and then 2 spacings "
       "must follow"},
      {"comment line missing",
       {{"2\r\n0.5 0\r\n", kX2, kHeader + kRows2x2}},
       "d505_201.0:2:1: this line is skipped as the comment line; a comment line must come "
       "between the node count and the spacings"},
      {"too few spacings",
       {{kX2, Steps("3", "1 1"), kHeader + kRows2x2}},
       "d505_201.1:4:1: the file ends after 2 of the 3 spacings (the last one is not used, but "
       "must be there)"},
      {"step file with LF line ends",
       {{"2\ncomment\n0.5 0\n", kX2, kHeader + kRows2x2}},
       "d505_201.0:1:2: line ends in LF alone; CR LF expected"},
      // The field file.
      {"empty field file",
       {{kX2, kX2, ""}},
       "d505_201.2:1:1: the file is empty; ten header lines were expected"},
      {"header too short",
       {{kX2, kX2, "one\r\ntwo\r\n"}},
       "d505_201.2:3:1: the file ends after 2 of the ten header lines"},
      {"nothing after the header",
       {{kX2, kX2, Titles(10)}},
       "d505_201.2:11:1: the file ends after the ten header lines; one line that is skipped, then "
       "the rows must follow"},
      {"no rows",
       {{kX2, kX2, kHeader}},
       "d505_201.2:12:1: the file ends before the first row; 2 rows of 2 values were expected"},
      {"too few rows",
       {{kX2, Steps("3", "1 1 0"), kHeader + kRows2x2}},
       "d505_201.2:16:1: the file ends after 2 of the 3 rows (one row for each y node)"},
      {"row without its empty line",
       {{kX2, kX2, kHeader + "1 2\r\n3 4\r\n\r\n"}},
       "d505_201.2:13:1: a row must be followed by an empty line"},
      {"a later row without its empty line",
       {{kX2, Steps("3", "1 1 0"), kHeader + "1 2\r\n\r\n3 4\r\n5 6\r\n\r\n"}},
       "d505_201.2:15:1: a row must be followed by an empty line"},
      {"a row far into a long file without its empty line",
       {LongFieldMissingALine()},
       "d505_201.2:5011:1: a row must be followed by an empty line"},
      {"file ending right after the last row",
       {{kX2, kX2, kHeader + "1 2\r\n\r\n3 4\r\n"}},
       "d505_201.2:15:1: a row must be followed by an empty line, the last row too; the file ends "
       "here"},
      {"row too short",
       {{kX3, kX2, kHeader + "1 2\r\n\r\n4 5 6\r\n\r\n"}},
       "d505_201.2:12:4: row 1 has 2 values; 3 expected, one for each x node"},
      {"values separated by tabs",
       {{kX2, kX2, kHeader + "1\t2\r\n\r\n3\t4\r\n\r\n"}},
       "d505_201.2:12:4: row 1 has 1 value; 2 expected, one for each x node (a tab does not "
       "separate values)"},
      {"two rows on one line",
       {{kX2, Steps("3", "1 1 0"), kHeader + "1 2 3 4\r\n\r\n5 6\r\n\r\n"}},
       "d505_201.2:12:5: row 1 has 4 values; 2 expected, one for each x node"},
      {"skipped line missing",
       {{kX2, kX2, Titles(10) + kRows2x2}},
       "d505_201.2:12:1: row 1 was expected here; found an empty line (the rows follow the ten "
       "header lines and one line that is skipped)"},
      {"header with a quote that runs on",
       {{kX2, kX2, Titles(2) + "\"quoted\r\n" + Titles(7) + "any\r\n" + kRows2x2}},
       "d505_201.2:3:1: a double quote starts a quoted item that runs on to line 16; header "
       "lines must not hold double quotes"},
      {"field with LF line ends",
       {{kX2, kX2, Titles(10, "\n") + "any\n1 2\n\n3 4\n\n"}},
       "d505_201.2:1:8: line ends in LF alone; CR LF expected"},
      {"empty line ended by LF alone",
       {{kX2, kX2, kHeader + "1 2\r\n\n3 4\r\n\n"}},
       "d505_201.2:13:1: line ends in LF alone; CR LF expected"},
      {"Ctrl-Z at the end of the rows",
       {{kX2, kX2, kHeader + "1 2\r\n\r\n\x1a"}},
       "d505_201.2:14:1: the file ends after 1 of the 2 rows (one row for each y node); a Ctrl-Z "
       "(code 26) ends the file here"},
      {"Ctrl-Z inside the rows",
       {{kX2, kX2,
         kHeader + "1 2\r\n\r\n\x1a"
                   "3 4\r\n\r\n"}},
       "d505_201.2:14:1: a Ctrl-Z (code 26) ends the file here, and what follows it is not read"},
      {"item over the length bound",
       {{kX2, kX2, "Title " + std::string(70000, 'x') + "\r\n" + Titles(9) + "any\r\n" + kRows2x2}},
       "d505_201.2:1:1: an item runs on for more than 65536 bytes: no blank, comma or line end "
       "ends it"},
      // A later set fails while the first draws.
      {"second set short",
       {Good2x2(), {kX2, kX2, kHeader + "1 2\r\n\r\n"}},
       "d505_202.2:14:1: the file ends after 1 of the 2 rows (one row for each y node)"},
  };
  return cases;
}

TEST(DataCheck, NamesTheFileTheLineAndTheReasonOfEachIncorrectSet) {
  for (const auto& c : BadCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteSets(dir, c.sets);
    // The range ends at the last set written, so no missing set adds a line of its own.
    const int last = 200 + static_cast<int>(c.sets.size());
    const Checked r = Check(dir, 201, last);
    EXPECT_EQ(r.status, 1);
    // One line for the failing set and one summary: a file with several things wrong is still
    // reported by its first reason alone.
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], dir.str() + Replace(c.expected, dir.str()));
    const int sets = static_cast<int>(c.sets.size());
    EXPECT_EQ(r.lines[1],
              std::to_string(sets) + (sets == 1 ? " set" : " sets") + " checked, 1 would not draw");
  }
}

// Sets the drawing accepts, written loosely in ways its reader allows.
struct GoodCase {
  const char* what;
  std::vector<Set> sets;
};

// Each case departs from the strict layout in a way that changes no value read: a word after the
// count, commas for blanks, a D exponent, other line ends, or values spread over lines. Something
// the drawing would read differently from what is written does not belong here, since these sets
// must pass without any remark.
const std::vector<GoodCase>& GoodCases() {
  static const std::vector<GoodCase> cases = {
      {"the smallest set", {Good2x2()}},
      {"three sets", {Good2x2(), Good2x2(5), Good2x2(-5)}},
      {"a word after the count and spacings with commas",
       {{"2 nodes\r\n1,0\r\n", "2\r\n\r\n1.5D+00 ,0\r\n", kHeader + kRows2x2}}},
      {"spacings over lines",
       {{"3\r\nc\r\n1\r\n1\r\n0\r\n", kX2, kHeader + "1 2 3\r\n\r\n4 5 6\r\n\r\n"}}},
      {"a Ctrl-Z after the last row", {{kX2, kX2, kHeader + kRows2x2 + "\x1a"}}},
      {"an extra empty line after the last row", {{kX2, kX2, kHeader + kRows2x2 + "\r\n"}}},
      {"LF alone where the reader does not mind",
       {{"2\r\nspacings\r\n1\n0\n", kX2, Titles(10, "\n") + "any\r\n" + kRows2x2}}},
      {"CR alone as the line end", {{"2\rcomment\r1 0\r", kX2, kHeader + kRows2x2}}},
      {"a row spread over two lines", {{kX3, kX2, kHeader + "1 2\r\n3\r\n\r\n4 5 6\r\n\r\n"}}},
  };
  return cases;
}

TEST(DataCheck, SetsTheDrawingAcceptsPass) {
  for (const auto& c : GoodCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteSets(dir, c.sets);
    const int sets = static_cast<int>(c.sets.size());
    const Checked r = Check(dir, 201, 200 + sets);
    EXPECT_EQ(r.status, 0);
    // A good range prints its summary and nothing else.
    ASSERT_EQ(r.lines.size(), 1u) << r.lines[0];
    EXPECT_EQ(r.lines[0], std::to_string(sets) + (sets == 1 ? " set checked, it would draw"
                                                            : " sets checked, all would draw"));
  }
}

TEST(DataCheck, EveryFailingSetGetsItsOwnLine) {
  TempDir dir;
  // 201 and 203 are good, 202 lacks its field file, 204 has a different count, 205 is missing.
  WriteSets(dir, {Good2x2(),
                  {kX2, kX2, std::nullopt},
                  Good2x2(1),
                  {kX2, kX3, kHeader + kRows2x2 + "5 6\r\n\r\n"}});
  // The range goes one past the four sets written, so 205 lacks all three files; its line names
  // the first and lists the others after "nor".
  const Checked r = Check(dir, 201, 205);
  EXPECT_EQ(r.status, 1);
  // A failing set does not stop the check: 202, 204 and 205 get a line each in order of number,
  // the good 203 gets none, and the summary comes last.
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0], dir.str() +
                            "d505_202.2: not found; each set needs its three files .0, "
                            ".1 and .2");
  EXPECT_EQ(r.lines[1], dir.str() + "d505_204.1:1:1: the node count is 3 here but 2 in " +
                            dir.str() +
                            "d505_201.1; every set of the range must have the same node counts");
  EXPECT_EQ(r.lines[2], dir.str() + "d505_205.0: not found (nor " + dir.str() + "d505_205.1, " +
                            dir.str() +
                            "d505_205.2); each set needs its three files .0, .1 and .2");
  EXPECT_EQ(r.lines[3], "5 sets checked, 3 would not draw");
}

// Set 201 has no x count to compare with, so the count 2 of set 202 becomes the reference and the
// 3 in set 203 is held against it. Set 203 also lacks its rows, yet its line names the count.
TEST(DataCheck, AFirstSetWithoutACountLetsTheNextOneSetTheReference) {
  TempDir dir;
  WriteSets(dir, {{"", kX2, kHeader + kRows2x2}, Good2x2(), {kX3, kX2, kHeader}});
  const Checked r = Check(dir, 201, 203);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0], dir.str() +
                            "d505_201.0:1:1: the file is empty; line 1 must hold the node "
                            "count");
  EXPECT_EQ(r.lines[1], dir.str() + "d505_203.0:1:1: the node count is 3 here but 2 in " +
                            dir.str() +
                            "d505_202.0; every set of the range must have the same node counts");
}

TEST(DataCheck, NamesAreRelativeToTheCurrentFolderWithinIt) {
  TempDir dir;
  WriteSets(dir, {{kX2, kX2, std::nullopt}});
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process. It is put back straight after the check and
  // before any assertion, so a failed one cannot leave later tests running in this folder.
  fs::current_path(dir.path());
  const Checked inside = Check(dir, 201, 201);
  fs::current_path(before);
  ASSERT_FALSE(inside.lines.empty());
  // Searching backwards from position 0 can match just at the start, so this tests for a prefix:
  // the bare name without the folder, although the prefix passed in holds the whole path.
  EXPECT_EQ(inside.lines[0].rfind("d505_201.2: not found", 0), 0u) << inside.lines[0];
}

// The real system, but reading the field file fails after its first buffer.
class FailingReads : public PosixSystem {
 public:
  // Remembers the descriptor of the field file, and just when opening it succeeded, so that Read
  // and Close can tell it from the step files.
  int OpenRead(const std::string& path, int& fd) override {
    const int result = PosixSystem::OpenRead(path, fd);
    if (result == 0 && path.ends_with(".2")) field_ = fd;
    return result;
  }
  int Read(int fd, char* buffer, std::size_t n, std::size_t& got) override {
    // The counter moves for the field file alone, as the left side of the condition is tested
    // first. Its first read goes through to the real system, and from the second on each one fails
    // with nothing read.
    if (fd == field_ && reads_++ > 0) {
      got = 0;
      return err::kDeviceIo;
    }
    return PosixSystem::Read(fd, buffer, n, got);
  }
  int Close(int fd) override {
    // The system may give a closed descriptor's number to the next file opened. Without this reset
    // a step file could inherit the failure, and a field file opened again would fail at its first
    // read.
    if (fd == field_) {
      field_ = -1;
      reads_ = 0;
    }
    return PosixSystem::Close(fd);
  }

 private:
  // No open file has the descriptor -1, so nothing matches until a field file is opened.
  int field_ = -1;
  int reads_ = 0;
};

TEST(DataCheck, AFileThatCannotBeReadIsSaidSo) {
  TempDir dir;
  std::string field = kHeader;
  // Two numbers of 40000 digits make a field of over 80000 bytes, enough to call for a second
  // read, while each stays below the 65536 bytes at which an item is refused for its length.
  for (int i = 1; i <= 2; ++i) field += std::string(40000, '1') + " 2\r\n\r\n";
  WriteSets(dir, {{kX2, kX2, field}});
  FailingReads sys;
  const Checked r = Check(dir, 201, 201, &sys);
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0],
            dir.str() + "d505_201.2: cannot be read (error 57: device input/output error)");
}

// With the end before the beginning no set is looked at, and that counts as success: status 0 and
// the summary alone.
TEST(DataCheck, AnEmptyRangeHasNothingToFail) {
  TempDir dir;
  const Checked r = Check(dir, 5, 3);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, std::vector<std::string>{"0 sets checked: the range 5 to 3 is empty"});
}

TEST(DataCheck, AGridTooLargeForMemoryIsNamed) {
  TempDir dir;
  std::string zeros;
  for (int k = 0; k < 32767; ++k) zeros += "0 ";
  // The field file has its header but no rows. The line expected is about the size, so the size
  // must be judged from the two counts before any row is read.
  WriteSets(dir, {{Steps("32767", zeros), Steps("32767", zeros), kHeader}});
  const Checked r = Check(dir, 201, 201);
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], dir.str() +
                            "d505_201.2: the field of 32767 x 32767 nodes needs 8192 MiB, more "
                            "than the 1024 MiB a set may take");

  // Within the bound, but more than the memory there is.
  std::string fewer;
  for (int k = 0; k < 300; ++k) fewer += "0 ";
  WriteSets(dir, {{Steps("300", fewer), Steps("300", fewer), kHeader}});
  TestSystem small(dir.str() + "olma");
  // 100 << 10 is 102400 bytes, the 100 KiB of the message. The 708 KiB needed are far below the
  // bound of 1024 MiB, so it is the free memory that refuses this grid.
  small.memory = MemoryFigures{100 << 10, 100 << 10, 100 << 10};
  const Checked tight = Check(dir, 201, 201, &small);
  ASSERT_EQ(tight.lines.size(), 2u);
  EXPECT_EQ(tight.lines[0], dir.str() +
                                "d505_201.2: the field of 300 x 300 nodes needs 708 KiB, "
                                "more than the 100 KiB of memory free");
}

// The drawing's scan on a fresh program: true when it accepts the range without a message or
// an error line.
bool ScanAccepts(const std::vector<Set>& sets) {
  // The sets are written again into the rig's own folder, so the scan and the checker work on
  // separate copies of the same bytes.
  Rig rig;
  rig.Prepare();
  WriteSets(rig.dir, sets);
  rig.p().state().SetHelpTopic(4, 1);
  rig.p().working().BeginNumber = "201";
  rig.p().working().EndNumber = NumberToText(static_cast<long long>(200 + sets.size()));
  // Ignore at an error line, then any key for the message.
  rig.keys.Text("i").Text("x");
  // The scan runs just when the files were found; a missing file already makes the result false.
  const bool accepted = rig.p().data().FindDataFiles() && rig.p().data().ScanDataFiles();
  // The result alone does not settle it, since the Ignore key typed ahead may let the scan go on
  // past an error. Row 25 of each text frame shown is therefore searched for an error line as
  // well.
  bool errorLine = false;
  for (const auto& f : rig.display.textFrames)
    errorLine = errorLine || RowText(f, 25).find(" Error ") != std::string::npos;
  return accepted && !errorLine;
}

// The checker and the drawing's scan must give the same verdict on a range. A case added to either
// table is compared here too, so a change in what one of them accepts has to be made in both.
TEST(DataCheck, AgreesWithTheDrawingsScanOnEveryCase) {
  std::vector<std::pair<std::string, std::vector<Set>>> all;
  for (const auto& c : BadCases()) all.emplace_back(c.what, c.sets);
  for (const auto& c : GoodCases()) all.emplace_back(c.what, c.sets);
  // Cases of two sets swapped round: the first set decides the reference counts.
  all.emplace_back("differing counts, the other way",
                   std::vector<Set>{{kX3, kX2, kHeader + "1 2 3\r\n\r\n"}, Good2x2()});
  std::string zeros;
  for (int k = 0; k < 32767; ++k) zeros += "0 ";
  all.emplace_back("a grid too large for memory",
                   std::vector<Set>{{Steps("32767", zeros), Steps("32767", zeros), kHeader}});
  for (const auto& [what, sets] : all) {
    SCOPED_TRACE(what);
    TempDir dir;
    WriteSets(dir, sets);
    const bool checked = ScanWouldPass(Check(dir, 201, 200 + static_cast<int>(sets.size())));
    EXPECT_EQ(ScanAccepts(sets), checked);
  }
}

TEST(DataCheck, ChangedFilesAreJudgedAsTheScanJudgesThemAndPlacedWithinTheFile) {
  // Small good sets with a few bytes changed, taken out or put in, from the bytes that matter
  // to the reader: every verdict matches the scan's, and every place lies within its file.
  std::mt19937 random(20261222);
  // The text is split in two because a hexadecimal escape takes in all hex digits that follow it:
  // joined up, "\x1a" and "0123456789" would be read as one escape.
  const std::string alphabet =
      "\r\n ,\"\x1a"
      "0123456789.-E x";
  auto mutate = [&](std::string bytes) {
    const int changes = 1 + static_cast<int>(random() % 3);
    // Deletions can empty the file; the loop then stops, as there is no position left to choose
    // and the remainder by a size of 0 is undefined.
    for (int k = 0; k < changes && !bytes.empty(); ++k) {
      const std::size_t at = random() % bytes.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          bytes[at] = c;
          break;
        case 1:
          bytes.erase(at, 1);
          break;
        default:
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
      }
    }
    return bytes;
  };
  // Group 1 is the file's path, group 2 the whole place if there is one, and groups 3 and 4 its
  // line and column. For "d505_201.0:1:1: the node count" they are "d505_201.0", ":1:1", "1" and
  // "1". The reason may begin with a digit, a quote or a minus sign, because some messages start
  // with the text they found.
  const std::regex line(R"(^(.*d505_20[12]\.[012])(:(\d+):(\d+))?: [a-z0-9"-].*$)");
  int rejected = 0;
  for (int round = 0; round < 150; ++round) {
    std::vector<Set> sets = {Good2x2(), Good2x2(3)};
    Set& changed = sets[random() % 2];
    // The pointers lead into the set inside the vector, so the change below reaches the files that
    // WriteSets writes.
    std::optional<std::string>* files[3] = {&changed.x, &changed.y, &changed.field};
    auto& file = *files[random() % 3];
    file = mutate(*file);
    SCOPED_TRACE(::testing::PrintToString(*file));
    TempDir dir;
    WriteSets(dir, sets);
    const Checked r = Check(dir, 201, 202);
    ASSERT_FALSE(r.lines.empty());
    // What the drawing meets after its scan (a grid of no width, say) fails the whole range.
    const bool setsRead =
        ScanWouldPass(r) || r.lines[0].find("reads as infinite") != std::string::npos;
    // A value that reads as infinite is a special case: its summary says "would not draw", yet the
    // scan itself takes the set. Without the second test on setsRead the two verdicts would differ
    // here.
    EXPECT_EQ(ScanAccepts(sets), setsRead) << r.lines[0];
    rejected += !setsRead;
    // The last line is the summary, which names no file, so the loop stops before it.
    for (std::size_t k = 0; k + 1 < r.lines.size(); ++k) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(r.lines[k], m, line)) << r.lines[k];
      // Some reasons, such as a missing file, concern the file as a whole and come without a line
      // and column.
      if (!m[2].matched) continue;
      const std::string bytes = dir.Read(fs::path(m[1].str()).filename().string());
      const auto lines = static_cast<std::size_t>(1 + std::count(bytes.begin(), bytes.end(), '\n') +
                                                  std::count(bytes.begin(), bytes.end(), '\r'));
      EXPECT_LE(std::stoul(m[3].str()), lines) << r.lines[k];
      EXPECT_GE(std::stoul(m[4].str()), 1u) << r.lines[k];
      // The place may lie one past the last byte, where the file ends; in an empty file that is
      // column 1.
      EXPECT_LE(std::stoul(m[4].str()), bytes.size() + 1) << r.lines[k];
    }
  }
  // The changes are not all harmless: the comparison covered both verdicts.
  EXPECT_GT(rejected, 0);
  EXPECT_LT(rejected, 150);
}

TEST(DataCheck, WhatTheDrawingMeetsAfterItsScanIsCheckedToo) {
  // The scan accepts these, but the drawing scales by the spread of the values and by the
  // spans of the last set's grid: it divides by zero, or meets a height that is no number.
  struct Case {
    const char* what;
    std::vector<Set> sets;
    std::string expected;
    std::string summary;
    int failure;  // the drawing's error number
  };
  const std::string flat = kHeader + "7 7\r\n\r\n7 7\r\n\r\n";
  // In the first case both sets hold the same 7, since one other value in either would give a
  // spread. In the last the spacings are "0 5": the final one is not used, so the width is 0 in
  // spite of the 5. The summary says "none" where the fault lies in the range or its grid, and
  // counts one set where a single value is to blame.
  const Case cases[] = {
      {"one value everywhere",
       {{kX2, kX2, flat}, {kX2, kX2, flat}},
       "d505_201.2: every field value of the range is 7; the drawing needs at least two "
       "different values",
       "2 sets checked, none would draw",
       err::kDivisionByZero},
      {"a value too large for a number",
       {Good2x2(), {kX2, kX2, kHeader + "1 2\r\n\r\n3 -1.5E+999\r\n\r\n"}},
       "d505_202.2:14:3: -1.5E+999 is too large a number (it reads as infinite); the drawing "
       "cannot scale the field to it",
       "2 sets checked, 1 would not draw",
       err::kOverflow},
      {"no width in the last set",
       {Good2x2(), {Steps("2", "0 5"), kX2, kHeader + kRows2x2}},
       "d505_202.0: the spacings add up to 0, so the grid has no width (the drawing takes its "
       "grid from the last set)",
       "2 sets checked, none would draw",
       err::kDivisionByZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteSets(dir, c.sets);
    const Checked r = Check(dir, 201, 202);
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], dir.str() + c.expected);
    EXPECT_EQ(r.lines[1], c.summary);

    // The drawing itself: its scan passes, then it ends at its error exit.
    Rig rig;
    rig.Prepare();
    WriteSets(rig.dir, c.sets);
    rig.p().working().BeginNumber = "201";
    rig.p().working().EndNumber = "202";
    rig.p().working().WindowAnswer = " 0";
    rig.p().working().DisplayChoice = " 0";
    // Both steps must succeed first; this shows that the error number checked below comes from the
    // drawing and not from the scan.
    ASSERT_TRUE(rig.p().data().FindDataFiles() && rig.p().data().ScanDataFiles());
    rig.keys.Text("x");
    rig.p().drawing().DrawFields();
    EXPECT_EQ(rig.p().drawing().failureNumber, c.failure);
  }
}

TEST(DataCheck, TheSampleProgramsOutputPasses) {
  for (const char* sample : {"d505_000.exe", "d505_001.exe"}) {
    SCOPED_TRACE(sample);
    TempDir dir;
    fs::copy_file(fs::path(OLMA_BUILD_DIR) / sample, dir.path() / sample);
    // The sample program takes the first and last set number from this file, which makes 11 sets.
    // It is expected to remove the file when it is done, as checked below.
    dir.Write("d505.wrk", " 201\r\n 211\r\n");
    // The program is started from the root folder by its full path, so the test passes just when
    // it finds its work file and writes its sets beside itself and not in the current folder.
    const std::string command = "cd / && " + dir.str() + sample + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_FALSE(dir.Exists("d505.wrk"));
    const Checked r = Check(dir, 201, 211);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, std::vector<std::string>{"11 sets checked, all would draw"});
  }
}

TEST(DataCheck, EveryPlaceTheDrawingReadsOtherwiseIsNamedInFileOrder) {
  // Sets the drawing draws, but not as their files say: each place gets its own line, and the
  // summary counts the set as drawn otherwise.
  struct Case {
    const char* what;
    Set set;
    std::vector<std::string> expected;  // after the folder's path
  };
  const Case cases[] = {
      {"empty items of every kind",
       {Steps("3", "1,,0"), "2\r\nc\r\n1\r\n,0\r\n", kHeader + "1 2 3\r\n\r\n\r\n4 5\r\n\r\n"},
       {"d505_201.0:3:3: two commas with no number between them make an empty item; the drawing "
        "reads it as 0",
        "d505_201.1:4:1: a comma at the start of a line leaves an empty item before it; the "
        "drawing reads it as 0",
        "d505_201.1:4:2: the drawing reads no further than the 2 spacings of the node count: "
        "what is written from here on is not read",
        "d505_201.2:14:1: an empty line where a value belongs is an empty item; the drawing reads "
        "it as 0"}},
      {"a count that is no whole number and a comma ending a line",
       {Steps("2.4", "1,\r\n0"), kX2, kHeader + kRows2x2},
       {"d505_201.0:1:1: the node count 2.4 is not a whole number; the drawing reads it as 2",
        "d505_201.0:3:3: a comma at the end of a line leaves an empty item before the line end; "
        "the drawing reads it as 0",
        "d505_201.0:4:1: the drawing reads no further than the 2 spacings of the node count: "
        "what is written from here on is not read"}},
      {"numbers with more after them",
       {kX3, kX2, kHeader + "1.5x 1\t2 +-3\r\n\r\n4 5 6\r\n\r\n"},
       {"d505_201.2:12:1: \"1.5x\" is not a number; the drawing reads its beginning, 1.5, and "
        "drops the rest",
        "d505_201.2:12:6: a tab does not separate numbers: \"1\\t2\" is read as the one number 1",
        "d505_201.2:12:10: \"+-3\" is not a number; the drawing reads it as 0"}},
      {"a quoted header item that runs on over a line end",
       {kX2, kX2,
        Titles(2) + "\"quoted\r\nmore\"\r\n" + Titles(6) + "any\r\n" + kRows2x2 + "5 6\r\n\r\n"},
       {"d505_201.2:3:1: a double quote starts a quoted item that runs on to line 4; the lines "
        "between are read as one item, so the field is read early"}},
      {"two header lines with commas",
       {kX2, kX2, "a,b\r\n" + Titles(2) + "c,d\r\n" + Titles(6) + "any\r\n" + kRows2x2},
       {"d505_201.2:1:2: a comma in a header line ends the item here; the rest of the line is "
        "read as the next item, so the field is read 2 items late"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteSets(dir, {c.set});
    const Checked r = Check(dir, 201, 201);
    // A set that draws, but not as written, still gives status 1, like one that would not draw.
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> expected;
    for (const auto& line : c.expected) expected.push_back(dir.str() + line);
    expected.push_back("1 set checked, 1 would draw other than its files say");
    // The whole list is compared, so an extra line, a missing one or a different order fails as
    // well.
    EXPECT_EQ(r.lines, expected);
    EXPECT_TRUE(ScanAccepts({c.set}));
  }
}

TEST(DataCheck, AFileFullOfMisreadValuesIsSummedUpAfterTen) {
  std::string row;
  for (int j = 0; j < 30; ++j) row += "x ";
  TempDir dir;
  // The first row swaps one "x" for a 1, leaving 29 misread values there and 30 in the second row,
  // 59 in all. The 60 blanks before the spacings are no misreading and add nothing to that number.
  WriteSets(dir, {{Steps("30", std::string(60, ' ') + "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 "
                                                      "1 1 1 1 1 1 1 1 0"),
                   kX2, kHeader + "1 " + row.substr(2) + "\r\n\r\n" + row + "\r\n\r\n"}});
  const Checked r = Check(dir, 201, 201);
  // Ten places get their own line, the eleventh line sums up the other 49, and the twelfth is the
  // summary of the range.
  ASSERT_EQ(r.lines.size(), 12u);
  EXPECT_EQ(r.lines[10], dir.str() +
                             "d505_201.2: 49 more places like these, where the drawing reads "
                             "otherwise than written");
}

}  // namespace
}  // namespace olma::test
