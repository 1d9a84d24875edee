// One table of good and broken data files against the checker, both kits and the drawing
// together: what --check says of a file (status and message), whether the C++ header and the
// Python module refuse the data it means (and with the same words), and what the interactive
// drawing does with it in every mode and layout (a picture, or its error exit). A set the
// checker passes draws the same picture as the kits' own files of the same data; one it says is
// read otherwise draws a different one; one it says would not draw does not.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>

#include "../examples/common/olma_algorithm.h"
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

// The three files of set 201 as bytes.
struct Files {
  std::string x, y, field;
};

std::string HeaderOf(const std::vector<std::string>& lines) {
  std::string h;
  for (const auto& line : lines) h += line + "\r\n";
  return h + "any text\r\n";
}

std::vector<std::string> Titles() {
  std::vector<std::string> t;
  for (int k = 1; k <= 10; ++k) t.push_back("Title " + std::to_string(k));
  return t;
}

// The data a file means: 3 x 2 nodes unless a case says otherwise.
olma_sample::DataSet Meant(std::vector<double> xSteps = {0.5, 0.5, 0},
                           std::vector<double> ySteps = {1, 0},
                           std::vector<double> values = {1, 2, 3, 4, 5, 6},
                           std::vector<std::string> header = Titles()) {
  olma_sample::DataSet s;
  s.xSteps = std::move(xSteps);
  s.ySteps = std::move(ySteps);
  s.values = std::move(values);
  s.header = std::move(header);
  s.columnsNote = "any text";
  s.xComment = "x spacings";
  s.yComment = "y spacings";
  return s;
}

// The bytes the C++ header writes for a set, whether or not it would refuse it.
Files KitBytes(const olma_sample::DataSet& s) {
  Files f;
  f.x = olma_sample::StepFile(s.xSteps.size(), s.xComment, s.xSteps);
  f.y = olma_sample::StepFile(s.ySteps.size(), s.yComment, s.ySteps);
  f.field = HeaderOf(s.header);
  const std::size_t nx = s.xSteps.size();
  for (std::size_t i = 0; i < s.ySteps.size(); ++i) {
    for (std::size_t j = 0; j < nx; ++j)
      f.field += (j ? " " : "") + olma_sample::FormatValue(s.values[i * nx + j]);
    f.field += "\r\n\r\n";
  }
  return f;
}

// The interactive drawing's outcome in one view.
struct Drawn {
  bool scanned = false;  // its first pass took the files
  int failure = 0;       // its error exit, 0 when it drew
  std::vector<std::uint8_t> pixels;
};

Drawn Draw(const Files& f, int slot, bool framed) {
  Rig rig;
  rig.Prepare();
  rig.dir.Write("d505_201.0", f.x);
  rig.dir.Write("d505_201.1", f.y);
  rig.dir.Write("d505_201.2", f.field);
  rig.p().working().BeginNumber = rig.p().working().EndNumber = "201";
  rig.p().working().WindowAnswer = framed ? " 0" : " 1";
  rig.p().working().DisplayChoice = NumberToText(static_cast<long long>(slot));
  rig.p().state().SetHelpTopic(4, 1);
  // Ignore at an error line, then any key for a message.
  rig.keys.Text("i").Text("x");
  Drawn d;
  d.scanned = rig.p().data().FindDataFiles() && rig.p().data().ScanDataFiles();
  if (!d.scanned) return d;
  rig.keys.Text("x");
  rig.p().drawing().DrawFields();
  d.failure = rig.p().drawing().failureNumber;
  const GraphicsScreen& gs = rig.display.lastGraphics;
  d.pixels = gs.pixels();
  return d;
}

FileNames NamesIn(const TempDir& dir) {
  FileNames f;
  f.NumberedFilePrefix = dir.str() + "d505_";
  f.DataExtension0 = ".0";
  f.DataExtension1 = ".1";
  f.DataExtension2 = ".2";
  return f;
}

struct Checked {
  int status;
  std::vector<std::string> lines;
};

Checked Check(const TempDir& dir, const std::vector<CheckView>& views = {}) {
  PosixSystem posix;
  std::ostringstream out;
  Checked c;
  c.status = CheckSets(201, 201, NamesIn(dir), posix, out, views);
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) c.lines.push_back(line);
  return c;
}

std::string Exact(double v) {
  if (std::isnan(v)) return "float('nan')";
  if (std::isinf(v)) return v > 0 ? "float('inf')" : "float('-inf')";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17e", v);
  return buffer;
}

std::string PyList(const std::vector<double>& v, std::size_t from, std::size_t n) {
  std::string text = "[";
  for (std::size_t k = 0; k < n; ++k) text += (k ? ", " : "") + Exact(v[from + k]);
  return text + "]";
}

std::string PyText(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') q += '\\';
    q += c;
  }
  return q + "'";
}

// The Python module's verdict on a set: its refusal, or "written" with the files left behind.
std::string PythonWrites(const TempDir& dir, const olma_sample::DataSet& s) {
  const std::size_t nx = s.xSteps.size(), ny = s.ySteps.size();
  std::string rows = "[";
  for (std::size_t i = 0; i < ny; ++i) rows += (i ? ", " : "") + PyList(s.values, i * nx, nx);
  rows += "]";
  std::string header = "[";
  for (std::size_t k = 0; k < s.header.size(); ++k) header += (k ? ", " : "") + PyText(s.header[k]);
  header += "]";
  return RunPython(
      dir, "s = olma.DataSet(" + PyList(s.xSteps, 0, nx) + ", " + PyList(s.ySteps, 0, ny) + ", " +
               rows + ", " + header + ", columns_note=" + PyText(s.columnsNote) +
               ", x_comment=" + PyText(s.xComment) + ", y_comment=" + PyText(s.yComment) +
               ")\ntry:\n    olma.write_data_set(" + PyText(dir.str()) +
               ", 201, s)\n    print('written', end='')\nexcept olma.AlgorithmError "
               "as e:\n    print(e, end='')\n");
}

enum class Verdict { kDraws, kOtherwise, kNotDrawn };

Verdict VerdictOf(const Checked& c) {
  const std::string& summary = c.lines.back();
  if (c.status == 0) return Verdict::kDraws;
  if (summary.find("would not draw") != std::string::npos ||
      summary.find("none would draw") != std::string::npos)
    return Verdict::kNotDrawn;
  return Verdict::kOtherwise;
}

struct Case {
  const char* what;
  Files files;
  // The data the file means, for the kits and for the reference picture; none where the text
  // means no data at all.
  std::optional<olma_sample::DataSet> meant;
  int status;
  // The checker's first line with every view, after the folder.
  std::string message;
  // The start of both kits' refusal of the meant data; empty when they write it.
  std::string refusal;
  // The drawing's error exit in the default view (mode 12 framed); -1 when its first pass already
  // says the files are incorrect.
  int failure;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = [] {
    const Files kit = KitBytes(Meant());
    const std::string h = HeaderOf(Titles());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Case> c = {
        {"as the kits write it", kit, Meant(), 0, "1 set checked, it would draw", "", 0},
        {"loosely written the ways the reader allows",
         {"3\rcomment\r5D-1 .5 0\r", "2\r\n\r\n1 ,0\r\n",
          h + "1 2.0E+00 +3\r\n\r\n4  5 6\r\n\r\n\x1a"},
         Meant(),
         0,
         "1 set checked, it would draw",
         "",
         0},
        {"a line after a row that is not empty",
         {kit.x, kit.y, h + "1 2 3\r\n\r\n4 5 6\r\n7\r\n"},
         std::nullopt,
         1,
         "d505_201.2:15:1: this line is skipped as the empty line after row 2: what it holds is "
         "not read",
         "",
         0},
        {"a row spread over two lines",
         {kit.x, kit.y, h + "1 2\r\n3\r\n\r\n4 5 6\r\n\r\n"},
         Meant(),
         0,
         "1 set checked, it would draw",
         "",
         0},
        // Read otherwise than written.
        {"a word where a number belongs",
         {kit.x, kit.y, h + "1 abc 3\r\n\r\n4 5 6\r\n\r\n"},
         Meant(),
         1,
         "d505_201.2:12:3: \"abc\" is not a number; the drawing reads it as 0",
         "",
         0},
        {"nan where a number belongs",
         {kit.x, kit.y, h + "1 nan 3\r\n\r\n4 5 6\r\n\r\n"},
         Meant({0.5, 0.5, 0}, {1, 0}, {1, nan, 3, 4, 5, 6}),
         1,
         "d505_201.2:12:3: \"nan\" is no number the drawing knows (it has no NaN or infinity); it "
         "reads it as 0",
         "set 201: the value at x node 2 of row 1 is nan: every value must be a finite number",
         0},
        {"an infinity spelt out",
         {kit.x, kit.y, h + "1 2 3\r\n\r\n-Infinity 5 6\r\n\r\n"},
         Meant({0.5, 0.5, 0}, {1, 0}, {1, 2, 3, -inf, 5, 6}),
         1,
         "d505_201.2:14:1: \"-Infinity\" is no number the drawing knows (it has no NaN or "
         "infinity); it reads it as 0",
         "set 201: the value at x node 1 of row 2 is -inf: every value must be a finite number",
         0},
        {"a comma in a header line",
         {kit.x, kit.y, Replace(kit.field, "Title 1\r", "Title, 1\r")},
         Meant({0.5, 0.5, 0}, {1, 0}, {1, 2, 3, 4, 5, 6},
               [] {
                 auto t = Titles();
                 t[0] = "Title, 1";
                 return t;
               }()),
         1,
         "d505_201.2:1:6: a comma in a header line ends the item here; the rest of the line is "
         "read as the next item, so the field is read one item late",
         "set 201: header line 1 \"Title, 1\" holds a comma",
         0},
        {"a double quote in a header line",
         {kit.x, kit.y, Replace(kit.field, "Title 2\r", "\"Title\" 2\r")},
         Meant({0.5, 0.5, 0}, {1, 0}, {1, 2, 3, 4, 5, 6},
               [] {
                 auto t = Titles();
                 t[1] = "\"Title\" 2";
                 return t;
               }()),
         1,
         "d505_201.2:2:1: a double quote starts a quoted item here; what follows its closing "
         "quote is read as the next item, so the field is read one item late",
         "set 201: header line 2 \"\"Title\" 2\" holds a double quote",
         0},
        {"a row longer than the grid",
         {kit.x, kit.y, h + "1 2 3 9\r\n\r\n4 5 6\r\n\r\n"},
         std::nullopt,
         1,
         "d505_201.2:12:7: row 1 has 4 values; 3 expected, one for each x node; the drawing reads "
         "the first 3 and skips the rest of the line",
         "",
         0},
        {"a number too small for a double",
         {kit.x, kit.y, h + "1 2 3\r\n\r\n4 5 6E-999\r\n\r\n"},
         std::nullopt,
         1,
         "d505_201.2:14:5: 6E-999 is too small a number; the drawing reads it as 0",
         "",
         0},
        {"rows beyond the grid",
         {kit.x, kit.y, kit.field + "7 8 9\r\n\r\n"},
         std::nullopt,
         1,
         "d505_201.2:16:1: the drawing reads no further than the 2 rows of the y nodes: what is "
         "written from here on is not read",
         "",
         0},
        {"rows that lie partly below the screen",
         KitBytes(Meant({0.5, 0.5, 0}, {1.05, -0.05, 0}, {2, 3, 4, 1, 5, 6, 7, 8, 9})),
         Meant({0.5, 0.5, 0}, {1.05, -0.05, 0}, {2, 3, 4, 1, 5, 6, 7, 8, 9}), 1,
         "d505_201.1:3:2: this spacing puts row 2 of the field down to height -1, below the "
         "bottom of the screen; the drawing hides what lies below (in mode 11 full screen, mode "
         "12 full screen)",
         "set 201: y spacing 1 (1.05) puts row 2 at heights -1 to 148, off the screen (heights 0 "
         "to 479): the drawing would leave part of it out (in mode 11 full screen)",
         0},
        // Stops the drawing.
        {"x spacings that put a node off the screen", KitBytes(Meant({1, -3, 0})),
         Meant({1, -3, 0}), 1,
         "d505_201.0:3:2: this spacing puts x node 2 at column -6, left of the screen (columns 0 "
         "to 639); the drawing stops with error 9 (subscript out of range)",
         "set 201: x spacing 1 (1) puts x node 2 off the screen (columns 0 to 639): the drawing "
         "stops with error 9",
         err::kSubscriptOutOfRange},
        {"subnormal values", KitBytes(Meant({0.5, 0.5, 0}, {1, 0}, {4e-324, -4e-324, 0, 0, 0, 0})),
         Meant({0.5, 0.5, 0}, {1, 0}, {4e-324, -4e-324, 0, 0, 0, 0}), 1,
         "d505_201.2: the field values of the range span only 9.881313e-324 (from "
         "-4.940656e-324 to 4.940656e-324), too little to scale the picture's height by; the "
         "drawing stops with error 6 (overflow)",
         "set 201: the values span only 9.88131e-324, too little to scale the picture's height "
         "by: the drawing stops with error 6",
         err::kOverflow},
        {"huge x spacings", KitBytes(Meant({1e308, 1e308, 1e308})), Meant({1e308, 1e308, 1e308}), 1,
         "d505_201.0: the spacings add up to more than the largest number, so the nodes have no "
         "place on the screen; the drawing stops with error 6 (overflow)",
         "set 201: the x spacings add up to inf, which the drawing cannot scale to the screen: it "
         "stops with error 6",
         err::kOverflow},
        {"a value too large for a double",
         {kit.x, kit.y, h + "1 2 3\r\n\r\n4 5 -1.5E+999\r\n\r\n"},
         Meant({0.5, 0.5, 0}, {1, 0}, {1, 2, 3, 4, 5, -inf}),
         1,
         "d505_201.2:14:5: -1.5E+999 is too large a number (it reads as infinite); the drawing "
         "cannot scale the field to it",
         "set 201: the value at x node 3 of row 2 is -inf: every value must be a finite number",
         err::kOverflow},
        {"no width", KitBytes(Meant({0, 0, 5})), Meant({0, 0, 5}), 1,
         "d505_201.0: the spacings add up to 0, so the grid has no width (the drawing takes its "
         "grid from the last set)",
         "set 201: the x spacings add up to 0: the grid has no width and the drawing stops with "
         "error 11",
         err::kDivisionByZero},
        // The first pass says "Data files are incorrect !".
        {"a row without its empty line",
         {kit.x, kit.y, h + "1 2 3\r\n4 5 6\r\n\r\n"},
         std::nullopt,
         1,
         "d505_201.2:13:1: a row must be followed by an empty line",
         "",
         -1},
        {"LF line ends",
         {"3\nc\n0.5 0.5 0\n", kit.y, kit.field},
         std::nullopt,
         1,
         "d505_201.0:1:2: line ends in LF alone; CR LF expected",
         "",
         -1},
    };
    return c;
  }();
  return cases;
}

int SlotOf(int mode) {
  int slot = 0;
  for (const GraphicsMode& m : KnownGraphicsModes()) {
    if (m.number == mode) return slot;
    ++slot;
  }
  return -1;
}

TEST(DataTable, CheckerKitsAndDrawingAgreeOnEveryCase) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("d505_201.0", c.files.x);
    dir.Write("d505_201.1", c.files.y);
    dir.Write("d505_201.2", c.files.field);

    // The checker over every view.
    const Checked all = Check(dir);
    EXPECT_EQ(all.status, c.status);
    ASSERT_FALSE(all.lines.empty());
    EXPECT_EQ(Replace(all.lines[0], dir.str(), ""), c.message);

    // Both kits, on the data the file means: the same refusal, and nothing left behind (not even
    // files an earlier run wrote under the number).
    if (c.meant) {
      TempDir cpp, python;
      for (const TempDir* d : {&cpp, &python})
        for (const char* e : {".0", ".1", ".2"}) d->Write(std::string("d505_201") + e, "old");
      std::string error;
      const bool written = olma_sample::WriteDataSet(cpp.str(), 201, *c.meant, error);
      const std::string py = PythonWrites(python, *c.meant);
      if (c.refusal.empty()) {
        EXPECT_TRUE(written) << error;
        EXPECT_EQ(py, "written");
      } else {
        EXPECT_FALSE(written);
        EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << error;
        EXPECT_EQ(py, error);
      }
      for (const TempDir* d : {&cpp, &python})
        for (const char* e : {".0", ".1", ".2"})
          EXPECT_EQ(d->Exists(std::string("d505_201") + e), c.refusal.empty());
    }

    // The drawing in its default view.
    const Drawn shown = Draw(c.files, SlotOf(12), true);
    EXPECT_EQ(shown.scanned, c.failure >= 0);
    if (c.failure >= 0) {
      EXPECT_EQ(shown.failure, c.failure);
    }

    // Every view: the checker's verdict in it is what the drawing does there, and a set it
    // passes draws the picture of the kits' own files of the same data.
    const std::optional<Files> reference =
        c.meant && c.refusal.empty() ? std::optional<Files>(KitBytes(*c.meant)) : std::nullopt;
    for (const CheckView& view : AllViews()) {
      SCOPED_TRACE(ViewName(view));
      const Checked one = Check(dir, {view});
      const Verdict verdict = VerdictOf(one);
      const Drawn d = Draw(c.files, SlotOf(view.mode), view.framed);
      const bool drew = d.scanned && d.failure == 0;
      EXPECT_EQ(verdict != Verdict::kNotDrawn, drew) << one.lines[0];
      if (!drew || !reference) continue;
      const Drawn meant = Draw(*reference, SlotOf(view.mode), view.framed);
      ASSERT_TRUE(meant.scanned && meant.failure == 0);
      if (verdict == Verdict::kDraws) {
        EXPECT_TRUE(d.pixels == meant.pixels) << "the picture differs from the reference";
      }
    }
  }
}

TEST(DataTable, WhatIsReadOtherwiseDrawsOtherwise) {
  // Where the checker says a value or a header line is read otherwise than written, the picture
  // is not that of the data the text means.
  int compared = 0;
  for (const Case& c : Cases()) {
    if (!c.meant || c.status == 0 || c.failure != 0 || c.message.find("row") == 0) continue;
    if (c.message.find("below the bottom") != std::string::npos) continue;
    SCOPED_TRACE(c.what);
    olma_sample::DataSet fine = *c.meant;
    fine.header = Titles();
    for (double& v : fine.values)
      if (!std::isfinite(v)) v = 2;
    const Drawn as = Draw(c.files, SlotOf(12), true);
    const Drawn meant = Draw(KitBytes(fine), SlotOf(12), true);
    ASSERT_TRUE(as.scanned && meant.scanned);
    EXPECT_FALSE(as.pixels == meant.pixels);
    ++compared;
  }
  // A word, a NaN, an infinity spelt out, a comma and a quote in a header line.
  EXPECT_EQ(compared, 5);
}

// Two sets of a run, as files and through the kits with the run's record.
TEST(DataTable, ARunsSetsAreJudgedAlikeByTheCheckerAndTheKits) {
  struct RunCase {
    const char* what;
    olma_sample::DataSet second;
    std::string checker;  // the checker's first line
    std::string summary;
    std::string refusal;  // both kits' refusal of the second set
  };
  const RunCase cases[] = {
      {"the second set on a grid of its own", Meant({0.25, 0.75, 0}),
       "d505_201.0:3:2: spacing 1 is 0.5 here but 0.25 in d505_202.0; the drawing draws every "
       "set of the range on the grid of the last one",
       "2 sets checked, 1 would draw other than its files say",
       "set 202: x spacing 1 is 0.25 but 0.5 in set 201: the drawing draws every set of a run on "
       "the grid of the last one"},
      {"the second set with more nodes",
       Meant({0.5, 0.5, 0.5, 0}, {1, 0}, {1, 2, 3, 4, 5, 6, 7, 8}),
       "d505_202.0:1:1: the node count is 4 here but 3 in d505_201.0; every set of the range must "
       "have the same node counts",
       "2 sets checked, 1 would not draw",
       "set 202: its grid of 4 x 2 nodes differs from set 201's 3 x 2: every set of a run must "
       "have the same node counts"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [n, set] : {std::pair{201, Meant()}, std::pair{202, c.second}}) {
      const Files f = KitBytes(set);
      const std::string base = "d505_" + std::to_string(n);
      dir.Write(base + ".0", f.x);
      dir.Write(base + ".1", f.y);
      dir.Write(base + ".2", f.field);
    }
    PosixSystem posix;
    std::ostringstream out;
    EXPECT_EQ(CheckSets(201, 202, NamesIn(dir), posix, out), 1);
    std::istringstream in(out.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << out.str();
    EXPECT_EQ(Replace(lines[0], dir.str(), ""), c.checker);
    EXPECT_EQ(lines[1], c.summary);

    TempDir cpp, python;
    olma_sample::RunRecord run;
    std::string error;
    ASSERT_TRUE(olma_sample::WriteDataSet(cpp.str(), 201, Meant(), error, &run)) << error;
    EXPECT_FALSE(olma_sample::WriteDataSet(cpp.str(), 202, c.second, error, &run));
    EXPECT_EQ(error, c.refusal);
    EXPECT_FALSE(cpp.Exists("d505_202.0"));
    const auto& s = c.second;
    const std::size_t nx = s.xSteps.size();
    std::string rows = "[";
    for (std::size_t i = 0; i < s.ySteps.size(); ++i)
      rows += (i ? ", " : "") + PyList(s.values, i * nx, nx);
    rows += "]";
    const std::string py = RunPython(
        python, "run = olma.RunRecord()\nolma.write_data_set(" + PyText(python.str()) +
                    ", 201, olma.DataSet([0.5, 0.5, 0], [1, 0], [[1, 2, 3], [4, 5, 6]], "
                    "['Title %d' % k for k in range(1, 11)]), run)\ntry:\n"
                    "    olma.write_data_set(" +
                    PyText(python.str()) + ", 202, olma.DataSet(" + PyList(s.xSteps, 0, nx) + ", " +
                    PyList(s.ySteps, 0, s.ySteps.size()) + ", " + rows +
                    ", ['Title %d' % k for k in range(1, 11)]), run)\n"
                    "    print('written', end='')\nexcept olma.AlgorithmError as e:\n"
                    "    print(e, end='')\n");
    EXPECT_EQ(py, c.refusal);
    EXPECT_TRUE(python.Exists("d505_201.2"));
    EXPECT_FALSE(python.Exists("d505_202.0"));
  }
}

TEST(DataTable, ARunOfOneValueEverywhereIsRefusedAtItsEndAndLeavesNoSets) {
  // Each set alone could be drawn with the others; over the whole run there is nothing to scale
  // by, which the checker reports and the run refuses once it knows.
  TempDir dir;
  dir.Write("d505.wrk", " 201\r\n 203\r\n");
  fs::copy_file(fs::path(OLMA_SOURCE_DIR) / "examples/common/olma_algorithm.py",
                dir.path() / "olma_algorithm.py");
  dir.Write("d505_009.exe",
            "#!/usr/bin/env python3\nimport olma_algorithm as olma\n"
            "class Flat(olma.Solver):\n"
            "    def advance_to(self, level): pass\n"
            "    def output(self, number):\n"
            "        return olma.DataSet([1, 0], [1, 0], [[7, 7], [7, 7]], ['-'] * 10)\n"
            "raise SystemExit(olma.run(Flat()))\n");
  const std::string command = "cd / && python3 " + dir.str() + "d505_009.exe 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  EXPECT_NE(::pclose(pipe), 0);
  EXPECT_NE(out.find("Algorithm: every value of sets 201 to 203 is 7: the drawing needs at least "
                     "two different values (it would stop with error 11)"),
            std::string::npos)
      << out;
  EXPECT_TRUE(dir.Exists("d505.wrk"));
  for (const char* name : {"d505_201.0", "d505_202.2", "d505_203.1"})
    EXPECT_FALSE(dir.Exists(name));
}

}  // namespace
}  // namespace olma::test
