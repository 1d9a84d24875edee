// Pictures in batch: the sets of a range drawn without a terminal into PNG, SVG or sixel files,
// compared with the pictures the interactive drawing saves, with the problems it reports, and with
// themselves over different numbers of threads.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "app/batch_render.h"
#include "draw/field_reader.h"
#include "support/harness.h"
#include "ui/numbers.h"

namespace olma::test {
namespace {

// ---- data sets -----------------------------------------------------------------------------

std::string StepFile(const std::vector<double>& steps) {
  // Builds a spacing file: the count, a title line, then the values on one line, each line ended
  // by CR LF. {1.0, 1.2} becomes "2", "spacings" and "1.0000 1.2000".
  std::string f = std::to_string(steps.size()) + "\r\nspacings\r\n";
  char buf[32];
  for (std::size_t k = 0; k < steps.size(); ++k) {
    std::snprintf(buf, sizeof buf, "%.4f", steps[k]);
    f += buf;
    // A blank goes between values and the line end only after the last one, so the values stay on
    // a single line.
    f += k + 1 < steps.size() ? " " : "\r\n";
  }
  return f;
}

// A wavy surface of nx x ny nodes that moves with the set number, with spacings that grow along
// x and depend on the set, so that a set drawn with the wrong spacings or range looks different:
// among 201 to 204 the lowest value is in 203, the highest in 202, and every set has spacings
// of its own.
void WriteWavySet(const TempDir& dir, int n, int nx = 24, int ny = 17) {
  std::vector<double> xs(static_cast<std::size_t>(nx)), ys(static_cast<std::size_t>(ny));
  // The last term shifts the spacings by set: 201 % 4 = 1 starts at 1.1, 202 at 1.2, 203 at 1.3
  // and 204 at 1.0. Sets four numbers apart share their x spacings.
  for (int k = 0; k < nx; ++k) xs[k] = 1.0 + 0.05 * k + 0.1 * (n % 4);
  // The spacings along y alternate between 1.0 and 1.2, and the parity of the set number decides
  // which comes first: set 201 starts with 1.2, set 202 with 1.0.
  for (int k = 0; k < ny; ++k) ys[k] = 1.0 + 0.2 * ((k + n) % 2);
  std::string field;
  // Ten title lines and the "values" line come before the numbers. The tests that write a field by
  // hand keep the same eleven lines.
  for (int k = 1; k <= 10; ++k) field += "title " + std::to_string(k) + "\r\n";
  field += "values\r\n";
  char buf[32];
  for (int i = 1; i <= ny; ++i) {
    for (int j = 1; j <= nx; ++j) {
      // The product is taken before the remainder, so the offset is 0.2 for 201 (1407 % 5 = 2),
      // 0.4 for 202, 0.1 for 203 and 0.3 for 204. This is what puts the highest value in 202 and
      // the lowest in 203.
      const double v = std::sin(0.4 * j + 0.3 * n) * std::cos(0.5 * i) + 0.1 * (n * 7 % 5);
      std::snprintf(buf, sizeof buf, "%.6E", v);
      field += buf;
      field += j < nx ? " " : "\r\n";
    }
    // Every row is followed by an empty line, so the file ends in two CR LF pairs. The case
    // RowWithoutItsEmptyLine cuts exactly these off.
    field += "\r\n";
  }
  const std::string base = "d505_" + FormatNumber(n, 3);
  // Extension .0 holds the spacings along x, .1 those along y and .2 the field, whose ny rows of
  // nx values must agree with the two counts.
  dir.Write(base + ".0", StepFile(xs));
  dir.Write(base + ".1", StepFile(ys));
  dir.Write(base + ".2", field);
}

// Points the batch at a test folder. The prefix is joined without a separator, so it relies on
// dir.str() ending in one.
FileNames NamesIn(const TempDir& dir) {
  FileNames f;
  f.ProgramDirectory = dir.str();
  f.FileBaseName = kFileBaseName;
  f.NumberedFilePrefix = dir.str() + kFileBaseName + "_";
  f.DataExtension0 = ".0";
  f.DataExtension1 = ".1";
  f.DataExtension2 = ".2";
  return f;
}

// A picture as tightly packed RGB bytes, row after row from the top. at() gives the first of a
// pixel's three bytes and checks no bounds, so callers compare sizes or limit the row first.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  }
};

// Reads a PNG through libpng's simplified interface, in two steps: the header first, then the
// pixels into a buffer of the right size. When it returns false, the width and height of out are
// left as they were.
bool ReadPng(const std::string& path, Image& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer from it. Asking for
  // RGB also turns palette pictures into three bytes a pixel, so files stored differently can be
  // compared.
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return false;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return true;
}

// Gives the exit code of a shell command, or 128 when it did not end by itself, for example when a
// signal killed it. A program the shell cannot find therefore gives a nonzero code too.
int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Splits at line feeds only. A carriage return stays in its line, and a last line without a line
// feed is still kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The order matters: SlotOf uses a mode's place in this list as its display slot.
const std::vector<int> kModes = {2, 8, 9, 11, 12};

// The display slot of a mode when every mode is offered, as the interactive drawing numbers them.
int SlotOf(int mode) {
  // Mode 9 gives slot 2 and mode 12 gives slot 4. A mode that is not in the list gives -1.
  for (std::size_t k = 0; k < kModes.size(); ++k)
    if (kModes[k] == mode) return static_cast<int>(k);
  return -1;
}

// Each test gets two fresh folders, one for the data sets and one for the pictures. Render always
// draws into the second, whatever options.out says, so several runs in one test leave their files
// side by side.
class BatchRenderTest : public ::testing::Test {
 protected:
  // The options are taken by value, so setting the folder here does not change the caller's copy.
  // The return value is the exit status, and messages receives everything written to the error
  // stream.
  int Render(RenderOptions options, std::string* messages = nullptr) {
    options.out = out.path().string();
    std::ostringstream err;
    const int status = RenderSets(options, NamesIn(sets), err);
    if (messages) *messages = err.str();
    return status;
  }
  TempDir sets, out;
};

// ---- the same pictures as the interactive drawing ------------------------------------------

struct LayoutCase {
  int mode;
  bool framed;
};

class BatchEqualsInteractive : public BatchRenderTest,
                               public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(BatchEqualsInteractive, PixelForPixel) {
  const LayoutCase& c = GetParam();
  // The sets have different spacings: one interactive run draws them all with the last one's
  // spacings and the range of all of them, and the batch must do the same.
  for (int n = 201; n <= 204; ++n) WriteWavySet(sets, n);

  // The interactive drawing, saving its pictures, with the sets in the program's own folder.
  TempDir saved;
  Rig rig;
  for (int n = 201; n <= 204; ++n) WriteWavySet(rig.dir, n);
  rig.Prepare();
  rig.p().working().BeginNumber = "201";
  rig.p().working().EndNumber = "204";
  ASSERT_TRUE(rig.p().data().FindDataFiles());
  ASSERT_TRUE(rig.p().data().ScanDataFiles());
  rig.p().working().WindowAnswer = c.framed ? " 0" : " 1";
  rig.p().working().DisplayChoice = NumberToText(static_cast<long long>(SlotOf(c.mode)));
  rig.keys.Text("x");
  rig.p().drawing().pictureFolder = saved.path().string();
  rig.p().drawing().DrawFields();
  ASSERT_EQ(rig.p().drawing().failureNumber, 0);

  RenderOptions options;
  options.begin = 201;
  options.end = 204;
  options.mode = c.mode;
  options.framed = c.framed;
  options.jobs = 3;
  std::string messages;
  ASSERT_EQ(Render(options, &messages), 0) << messages;
  const GraphicsMode* mode = FindGraphicsMode(c.mode);
  Image previous;
  for (int n = 201; n <= 204; ++n) {
    const std::string name = "d505_" + std::to_string(n) + ".png";
    Image batch, interactive;
    ASSERT_TRUE(ReadPng(out.path() / name, batch)) << name;
    ASSERT_TRUE(ReadPng(saved.path() / name, interactive)) << name;
    EXPECT_EQ(batch.width, mode->width);
    EXPECT_EQ(batch.height, mode->height);
    EXPECT_TRUE(batch.rgb == interactive.rgb) << name;
    // Something was drawn, and each set differently.
    EXPECT_NE(batch.rgb, std::vector<std::uint8_t>(batch.rgb.size(), 0)) << name;
    EXPECT_NE(batch.rgb, previous.rgb) << name;
    previous = batch;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BatchEqualsInteractive,
                         ::testing::Values(LayoutCase{2, false}, LayoutCase{8, true},
                                           LayoutCase{9, false}, LayoutCase{11, true},
                                           LayoutCase{12, false}, LayoutCase{12, true}),
                         [](const auto& instance) {
                           return "Mode" + std::to_string(instance.param.mode) +
                                  (instance.param.framed ? "Framed" : "FullScreen");
                         });

// ---- checks and messages -------------------------------------------------------------------

struct ProblemCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters and
  // digits.
  const char* name;
  int begin, end;
  int mode;
  // Changes the good sets 201 to 204 before the run.
  std::function<void(const TempDir&)> spoil;
  // In the cases below, 0 means every set was drawn, 1 that a set failed or the range was empty,
  // and 2 that the options themselves were refused.
  int status;
  // The starts of the lines expected on standard error before the summary, in this order (a
  // failure's place number moves with the code).
  std::vector<std::string> messages;
  // The sets whose pictures must exist afterwards. Any other number from 200 to 205 must have
  // none.
  std::vector<int> drawn;
};

class BatchProblems : public BatchRenderTest, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(BatchProblems, AreReportedPerSet) {
  const ProblemCase& c = GetParam();
  for (int n = 201; n <= 204; ++n) WriteWavySet(sets, n);
  // A case without a change passes nullptr, which makes an empty function; calling that would
  // throw.
  if (c.spoil) c.spoil(sets);
  RenderOptions options;
  options.begin = c.begin;
  options.end = c.end;
  options.mode = c.mode;
  options.jobs = 2;
  std::string messages;
  EXPECT_EQ(Render(options, &messages), c.status) << messages;
  std::vector<std::string> problems;
  // Only lines that start with a set's name count as problems, which leaves out progress and
  // summary. rfind with position 0 looks at the start of the line alone, so it works as a "starts
  // with" test.
  for (const std::string& line : Lines(messages))
    if (line.rfind("d505_", 0) == 0) problems.push_back(line);
  // This has to stop the test when the counts differ, because the loop below indexes both lists
  // with the same k.
  ASSERT_EQ(problems.size(), c.messages.size()) << messages;
  for (std::size_t k = 0; k < problems.size(); ++k)
    EXPECT_EQ(problems[k].rfind(c.messages[k], 0), 0u) << problems[k];
  // The check reaches one number past each end of 201 to 204, so a picture drawn outside the range
  // is noticed as well.
  for (int n = 200; n <= 205; ++n) {
    const bool expected = std::find(c.drawn.begin(), c.drawn.end(), n) != c.drawn.end();
    EXPECT_EQ(out.Exists("d505_" + std::to_string(n) + ".png"), expected) << n;
  }
  if (c.status != 0) {
    EXPECT_FALSE(messages.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchProblems,
    ::testing::Values(
        ProblemCase{"AllGood", 201, 204, 12, nullptr, 0, {}, {201, 202, 203, 204}},
        ProblemCase{"OneSet", 203, 203, 2, nullptr, 0, {}, {203}},
        ProblemCase{"RowWithoutItsEmptyLine",
                    201,
                    204,
                    12,
                    [](const TempDir& d) {
                      std::string f = d.Read("d505_202.2");
                      f.erase(f.rfind("\r\n\r\n"), 2);
                      f.erase(f.size() - 2);
                      d.Write("d505_202.2", f);
                    },
                    1,
                    {"d505_202: Data files are incorrect !"},
                    {201, 203, 204}},
        ProblemCase{"LineEndsInLfAlone",
                    201,
                    204,
                    9,
                    [](const TempDir& d) { d.Write("d505_201.0", "24\nspacings\n1 1 1\n"); },
                    1,
                    {"d505_201: Data files are incorrect !"},
                    {202, 203, 204}},
        ProblemCase{"OtherNodeCounts",
                    201,
                    204,
                    12,
                    [](const TempDir& d) { WriteWavySet(d, 203, 20, 17); },
                    1,
                    {"d505_203: Data files are incorrect !"},
                    {201, 202, 204}},
        ProblemCase{"MissingFile",
                    201,
                    204,
                    12,
                    [](const TempDir& d) { std::remove((d.str() + "d505_204.1").c_str()); },
                    1,
                    {"d505_204: File(s) with number 204 not found !"},
                    {201, 202, 203}},
        ProblemCase{"TwoBadSetsInOrder",
                    200,
                    204,
                    12,
                    [](const TempDir& d) { d.Write("d505_203.2", "too short\r\n"); },
                    1,
                    {"d505_200: File(s) with number 200 not found !",
                     "d505_203: Data files are incorrect !"},
                    {201, 202, 204}},
        ProblemCase{"NodeCountBeyondSixteenBits",
                    201,
                    204,
                    12,
                    [](const TempDir& d) { d.Write("d505_202.0", "99999\r\nspacings\r\n1 0\r\n"); },
                    1,
                    {"d505_202: Error 6 at Adr = "},
                    {201, 203, 204}},
        ProblemCase{"TablesTooLargeForMemory",
                    201,
                    204,
                    12,
                    [](const TempDir& d) {
                      std::string steps = "30000\r\nspacings\r\n";
                      for (int k = 0; k < 30000; ++k) steps += "1 ";
                      d.Write("d505_204.0", steps + "\r\n");
                      d.Write("d505_204.1", steps + "\r\n");
                    },
                    1,
                    {"d505_204: Error 7 at Adr = "},
                    {201, 202, 203}},
        ProblemCase{"EmptyRange", 205, 204, 12, nullptr, 1, {}, {}},
        ProblemCase{"NotAGraphicsMode", 201, 204, 7, nullptr, 2, {}, {}},
        ProblemCase{"NumberBeyondSixteenBits", 201, 40000, 12, nullptr, 2, {}, {}}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A field of one value over the whole range passes the check and fails in the drawing, whose
// message carries a place number that moves with the code: only its start and end are fixed.
TEST_F(BatchRenderTest, ADrawingFailureSaysWhereAsTheStripDoes) {
  WriteWavySet(sets, 201);
  std::string f;
  for (int k = 1; k <= 10; ++k) f += "t\r\n";
  f += "v\r\n";
  for (int i = 0; i < 17; ++i) {
    for (int j = 0; j < 24; ++j) f += "5 ";
    f += "\r\n\r\n";
  }
  sets.Write("d505_201.2", f);
  RenderOptions options;
  options.begin = options.end = 201;
  std::string messages;
  ASSERT_EQ(Render(options, &messages), 1);
  std::string first;
  for (const std::string& line : Lines(messages))
    if (line.rfind("d505_", 0) == 0 && first.empty()) first = line;
  EXPECT_EQ(first.rfind("d505_201: There was error 11 at address ", 0), 0u) << first;
  // And why, in words: the number alone tells a reader nothing.
  EXPECT_EQ(first.substr(first.size() - 35), " while drawing ! (division by zero)") << first;
}

// Every failure reported names its cause in words, not only a number or a file name.
TEST_F(BatchRenderTest, EveryReportedFailureSaysWhy) {
  for (int n = 201; n <= 203; ++n) WriteWavySet(sets, n);
  sets.Write("d505_203.0", "99999\r\nspacings\r\n1 0\r\n");
  // A folder where a picture goes cannot be replaced by it.
  std::filesystem::create_directory(out.path() / "d505_202.png");
  RenderOptions options;
  options.begin = 201;
  options.end = 203;
  std::string messages;
  ASSERT_EQ(Render(options, &messages), 1);
  std::vector<std::string> problems;
  for (const std::string& line : Lines(messages))
    if (line.rfind("d505_", 0) == 0) problems.push_back(line);
  ASSERT_EQ(problems.size(), 2u) << messages;
  EXPECT_EQ(problems[0].rfind("d505_203: Error 6 at Adr = ", 0), 0u) << problems[0];
  EXPECT_EQ(problems[0].substr(problems[0].size() - 11), " (overflow)") << problems[0];
  EXPECT_EQ(problems[1], "d505_202: cannot write " + out.path().string() +
                             "/d505_202.png: " + std::strerror(EISDIR));
  EXPECT_TRUE(out.Exists("d505_201.png"));
}

TEST_F(BatchRenderTest, AFolderThatIsNotThereEndsBeforeAnySetIsRead) {
  WriteWavySet(sets, 201);
  RenderOptions options;
  options.begin = options.end = 201;
  options.out = (out.path() / "missing").string();
  std::ostringstream err;
  // Calls RenderSets directly, because the fixture's Render would replace the missing folder with
  // its own existing one.
  EXPECT_EQ(RenderSets(options, NamesIn(sets), err), 2);
  EXPECT_NE(err.str().find("'" + options.out + "' is not a folder"), std::string::npos)
      << err.str();
  // The word belongs to the progress of the check, so its absence shows that the run stopped
  // before that stage.
  EXPECT_EQ(err.str().find("checking"), std::string::npos) << err.str();
}

// ---- threads -------------------------------------------------------------------------------

TEST_F(BatchRenderTest, OneThreadAndManyWriteTheSameBytes) {
  for (int n = 201; n <= 212; ++n) WriteWavySet(sets, n);
  for (const auto format :
       {RenderOptions::Format::kPng, RenderOptions::Format::kSvg, RenderOptions::Format::kSixel}) {
    const char* extension = format == RenderOptions::Format::kPng   ? ".png"
                            : format == RenderOptions::Format::kSvg ? ".svg"
                                                                    : ".six";
    std::map<int, std::string> reference;
    // One job must come first, as its files become the reference for the other two passes. 0 is
    // the value the command line leaves when --jobs is not given.
    for (int jobs : {1, 5, 0}) {
      // A new folder for each pass, so a file left by an earlier pass cannot stand in for one that
      // was not written.
      TempDir folder;
      RenderOptions options;
      options.begin = 201;
      options.end = 212;
      options.framed = true;
      options.format = format;
      options.jobs = jobs;
      options.out = folder.path().string();
      std::ostringstream err;
      ASSERT_EQ(RenderSets(options, NamesIn(sets), err), 0) << err.str();
      for (int n = 201; n <= 212; ++n) {
        const std::string name = "d505_" + std::to_string(n) + extension;
        ASSERT_TRUE(folder.Exists(name)) << name << " jobs " << jobs;
        const std::string bytes = folder.Read(name);
        if (jobs == 1) {
          reference[n] = bytes;
        } else {
          EXPECT_TRUE(bytes == reference[n]) << name << " jobs " << jobs;
        }
      }
    }
  }
}

// ---- one read ------------------------------------------------------------------------------

// The values the first pass read are drawn as they are while they fit the budget, and the sets
// beyond it are read again: the pictures are the same bytes either way, whatever the threads.
TEST_F(BatchRenderTest, KeptValuesDrawTheBytesOfValuesReadAgain) {
  for (int n = 201; n <= 206; ++n) WriteWavySet(sets, n, 24, 17);
  const std::uint64_t oneSet = 24 * 17 * sizeof(double);
  struct Budget {
    std::uint64_t bytes;
    int kept;
  };
  for (const auto format : {RenderOptions::Format::kPng, RenderOptions::Format::kSvg}) {
    for (const bool framed : {false, true}) {
      std::map<int, std::string> reference;
      for (const Budget& b : {Budget{0, 0}, Budget{kKeptValuesBudget, 6}, Budget{2 * oneSet, 2},
                              Budget{2 * oneSet + oneSet / 2, 2}}) {
        for (const int jobs : {1, 3}) {
          SCOPED_TRACE(std::to_string(b.bytes) + " bytes, jobs " + std::to_string(jobs) +
                       (framed ? ", framed" : ", full screen"));
          TempDir folder;
          RenderOptions options;
          options.begin = 201;
          options.end = 206;
          options.framed = framed;
          options.format = format;
          options.jobs = jobs;
          options.keptBytes = b.bytes;
          RenderCounts counts;
          options.counts = &counts;
          options.out = folder.path().string();
          std::ostringstream err;
          ASSERT_EQ(RenderSets(options, NamesIn(sets), err), 0) << err.str();
          EXPECT_EQ(counts.kept, b.kept);
          EXPECT_EQ(counts.readAgain, 6 - b.kept);
          for (int n = 201; n <= 206; ++n) {
            const std::string name = "d505_" + std::to_string(n) +
                                     (format == RenderOptions::Format::kPng ? ".png" : ".svg");
            ASSERT_TRUE(folder.Exists(name)) << name;
            if (reference.count(n) == 0) reference[n] = folder.Read(name);
            EXPECT_TRUE(folder.Read(name) == reference[n]) << name;
          }
        }
      }
    }
  }
}

// A task of a split range scans the whole range for the scale, but keeps only the values of the
// sets it draws: the others do not take the budget from them.
TEST_F(BatchRenderTest, ASplitRangeKeepsOnlyTheValuesOfItsShare) {
  for (int n = 201; n <= 208; ++n) WriteWavySet(sets, n, 24, 17);
  RenderOptions options;
  options.begin = 205;
  options.end = 206;
  options.scaleOf = std::make_pair(201, 208);
  options.jobs = 1;
  options.keptBytes = 2 * 24 * 17 * sizeof(double);
  RenderCounts counts;
  options.counts = &counts;
  std::string err;
  ASSERT_EQ(Render(options, &err), 0) << err;
  EXPECT_EQ(counts.kept, 2);
  EXPECT_EQ(counts.readAgain, 0);
}

// ---- a range split over tasks ----------------------------------------------------------------

// The tasks of a job array each draw their share of a range, told the whole range for the scale:
// together they must draw what one run over the range draws, and each reports its own sets only.
TEST_F(BatchRenderTest, ASplitRangeDrawsWhatOneRunOverItDraws) {
  for (int n = 201; n <= 208; ++n)
    if (n != 205) WriteWavySet(sets, n);
  auto render = [&](int begin, int end, std::optional<std::pair<int, int>> scaleOf,
                    const TempDir& folder, std::string& err) {
    RenderOptions options;
    options.begin = begin;
    options.end = end;
    options.scaleOf = scaleOf;
    options.jobs = 2;
    options.out = folder.path().string();
    std::ostringstream stream;
    const int status = RenderSets(options, NamesIn(sets), stream);
    err = stream.str();
    return status;
  };
  TempDir whole;
  std::string wholeErr;
  ASSERT_EQ(render(201, 208, std::nullopt, whole, wholeErr), 1);
  ASSERT_NE(wholeErr.find("d505_205: "), std::string::npos) << wholeErr;

  struct Task {
    int begin, end, status;
    bool reports205;
  };
  bool anyDiffersAlone = false;
  for (const Task& task :
       {Task{201, 203, 0, false}, Task{204, 206, 1, true}, Task{207, 208, 0, false}}) {
    TempDir part, alone;
    std::string err, aloneErr;
    EXPECT_EQ(render(task.begin, task.end, std::make_pair(201, 208), part, err), task.status)
        << err;
    EXPECT_EQ(err.find("d505_205: ") != std::string::npos, task.reports205) << err;
    render(task.begin, task.end, std::nullopt, alone, aloneErr);
    for (int n = task.begin; n <= task.end; ++n) {
      if (n == 205) continue;
      const std::string name = "d505_" + std::to_string(n) + ".png";
      ASSERT_TRUE(part.Exists(name)) << name;
      EXPECT_TRUE(part.Read(name) == whole.Read(name)) << name;
      anyDiffersAlone = anyDiffersAlone || alone.Read(name) != whole.Read(name);
    }
  }
  // Without the whole range's scale a share is scaled by itself and looks different.
  EXPECT_TRUE(anyDiffersAlone);

  TempDir unused;
  std::string err;
  EXPECT_EQ(render(201, 208, std::make_pair(202, 208), unused, err), 2);
  EXPECT_NE(err.find("not all in the scale's range 202 to 208"), std::string::npos) << err;
}

// ---- progress ------------------------------------------------------------------------------

TEST_F(BatchRenderTest, ProgressIsABarOnATerminalAndNothingElsewhere) {
  for (int n = 201; n <= 204; ++n) WriteWavySet(sets, n);
  sets.Write("d505_203.2", "short\r\n");
  RenderOptions options;
  options.begin = 201;
  options.end = 204;
  std::string plain, bar;
  Render(options, &plain);
  options.progressBar = true;
  Render(options, &bar);
  // Without a terminal only the problems: the bad set and the summary, nothing else.
  EXPECT_EQ(plain, "d505_203: Data files are incorrect !\nolma: 3 of 4 sets drawn into " +
                       out.path().string() + "\n")
      << plain;
  // The bar is redrawn in place with the sets done of all; the problem gets a line of its own
  // after the bar is wiped, and the bar ends with every set.
  EXPECT_NE(bar.find("\rchecking ["), std::string::npos) << bar;
  EXPECT_NE(bar.find("\rdrawing ["), std::string::npos) << bar;
  EXPECT_NE(bar.find("\r\x1b[Kd505_203: Data files are incorrect !\n"), std::string::npos) << bar;
  EXPECT_NE(bar.find("] 4/4 sets"), std::string::npos) << bar;
  const std::string last = bar.substr(bar.rfind("\rdrawing ["));
  EXPECT_EQ(last.rfind("\rdrawing [####################] 4/4 sets", 0), 0u) << last;
}

// ---- SVG -----------------------------------------------------------------------------------

// The kept lines are the picture: drawn again on a cleared screen they light exactly the pixels
// of the drawing area, in both layouts.
TEST(RecordedLines, DrawnAgainGiveTheDrawingsPixels) {
  for (const bool framed : {false, true}) {
    Rig rig;
    WriteWavySet(rig.dir, 201, 60, 45);
    rig.Prepare();
    rig.p().working().BeginNumber = rig.p().working().EndNumber = "201";
    ASSERT_TRUE(rig.p().data().FindDataFiles() && rig.p().data().ScanDataFiles());
    FieldDrawing& f = rig.p().drawing();
    std::vector<VectorLine> lines;
    f.surface.recordedLines = &lines;
    FieldReader file(rig.p().errors(), rig.p().sys());
    rig.p().errors().BeginDrawing();
    f.StartDrawing(SlotOf(12), framed);
    ASSERT_TRUE(f.DrawNumberedSet(file, "201"));
    rig.p().errors().EndDrawing();
    f.surface.recordedLines = nullptr;
    ASSERT_GT(lines.size(), 1000u);
    const GraphicsScreen& drawn = rig.p().console().graphics();
    GraphicsScreen again;
    again.SetMode(12);
    for (const VectorLine& l : lines) again.Line(l.x1, l.y1, l.x2, l.y2, l.colour);
    const DrawingLayout& a = f.surface.layout;
    int differing = 0, lit = 0;
    for (int y = a.areaTop + 1; y < a.areaBottom; ++y)
      for (int x = a.areaLeft + 1; x < a.areaRight; ++x) {
        differing += drawn.Pixel(x, y) != again.Pixel(x, y) ? 1 : 0;
        lit += drawn.Pixel(x, y) != 0 ? 1 : 0;
      }
    EXPECT_EQ(differing, 0) << (framed ? "framed" : "full screen");
    EXPECT_GT(lit, 1000);
  }
}

struct SvgCase {
  int mode;
  bool framed;
  int nodes;  // along x; three quarters of it along y
};

class BatchSvg : public BatchRenderTest, public ::testing::WithParamInterface<SvgCase> {};

TEST_P(BatchSvg, IsXmlAndLooksLikeThePng) {
  const SvgCase& c = GetParam();
  for (int n = 201; n <= 202; ++n) WriteWavySet(sets, n, c.nodes, c.nodes * 3 / 4);
  RenderOptions options;
  options.begin = 201;
  options.end = 202;
  options.mode = c.mode;
  options.framed = c.framed;
  ASSERT_EQ(Render(options), 0);
  options.format = RenderOptions::Format::kSvg;
  ASSERT_EQ(Render(options), 0);
  for (int n = 201; n <= 202; ++n) {
    const std::string base = (out.path() / ("d505_" + std::to_string(n))).string();
    const std::string svg = out.Read("d505_" + std::to_string(n) + ".svg");
    EXPECT_NE(svg.find("<path "), std::string::npos);
    EXPECT_EQ(svg.find("<image"), std::string::npos);
    // Every path within what libxml2 reads, and each beginning where it draws.
    for (std::size_t at = svg.find(" d=\""); at != std::string::npos;
         at = svg.find(" d=\"", at + 1)) {
      EXPECT_EQ(svg[at + 4], 'M');
      EXPECT_LT(svg.find('"', at + 4) - at, std::size_t{2} << 20);
    }
    if (c.framed) {
      EXPECT_NE(svg.find("fill=\"none\" stroke=\"#"), std::string::npos) << "no frame";
      // The strip's text is text, not pixels.
      EXPECT_NE(svg.find(">Drawing</text>"), std::string::npos);
      EXPECT_NE(svg.find(">(" + std::to_string(n) + ")</text>"), std::string::npos);
    }
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; "
                         "E.parse(sys.argv[1])' " +
                         base + ".svg"),
              0)
        << "not XML: " << base << ".svg";
    ASSERT_EQ(RunCommand("rsvg-convert -o " + base + ".raster.png " + base + ".svg"), 0);
    Image png, raster;
    ASSERT_TRUE(ReadPng(base + ".png", png));
    ASSERT_TRUE(ReadPng(base + ".raster.png", raster));
    ASSERT_EQ(raster.width, png.width);
    ASSERT_EQ(raster.height, png.height);
    // The lines are drawn exactly on the screen's pixels; a handful may differ where the
    // renderer and the screen disagree about a pixel on the edge of a slanted line.
    const int strip = c.framed ? FindGraphicsMode(c.mode)->textHeight + 3 : 0;
    int differing = 0;
    for (int y = strip; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x)
        differing += std::equal(png.at(x, y), png.at(x, y) + 3, raster.at(x, y)) ? 0 : 1;
    EXPECT_LE(differing, png.width * (png.height - strip) / 2000) << base;
    if (c.framed) {
      // The text in another font: every cell of the strip must hold about as much ink.
      const int cellHeight = FindGraphicsMode(c.mode)->textHeight;
      int worst = 0;
      for (int column = 0; column < 80; ++column) {
        int ink[2] = {0, 0};
        for (int y = 0; y < cellHeight; ++y)
          for (int x = column * 8; x < column * 8 + 8; ++x) {
            ink[0] += png.at(x, y)[0];
            ink[1] += raster.at(x, y)[0];
          }
        worst = std::max(worst, std::abs(ink[0] - ink[1]) / (8 * cellHeight));
      }
      EXPECT_LE(worst, 255 / 4) << base;
    }
  }
}

// The dense grid has its lines side by side, one or two pixels apart; the densest draws more
// path data than one path element may hold.
INSTANTIATE_TEST_SUITE_P(Layouts, BatchSvg,
                         ::testing::Values(SvgCase{2, false, 24}, SvgCase{9, true, 24},
                                           SvgCase{12, false, 24}, SvgCase{12, true, 24},
                                           SvgCase{12, false, 160}, SvgCase{12, true, 1200}),
                         [](const auto& instance) {
                           return "Mode" + std::to_string(instance.param.mode) +
                                  (instance.param.framed ? "Framed" : "FullScreen") +
                                  std::to_string(instance.param.nodes);
                         });

// ---- sixel ---------------------------------------------------------------------------------

// A sixel image read back: its raster size, its colour registers (per cent, as sixel gives them)
// and the register that painted every pixel last, as a terminal shows it (-1: none). `problem`
// says what was malformed.
struct Sixel {
  int width = 0, height = 0;
  std::map<int, std::array<int, 3>> palette;
  std::vector<int> pixels;
  std::string problem;
};

// Walks through the bytes once with a current column, band and colour, as a terminal would, and
// stops at the first problem. The picture is then incomplete, so callers must look at problem
// before using the rest.
Sixel DecodeSixel(const std::string& s) {
  Sixel out;
  const std::string begin = "\x1bP", end = "\x1b\\";
  if (s.rfind(begin, 0) != 0 || s.size() < begin.size() + end.size() ||
      s.compare(s.size() - end.size(), end.size(), end) != 0) {
    out.problem = "not one DCS ... ST";
    return out;
  }
  // The first q ends the introducer's parameters, which are skipped without a check.
  std::size_t i = s.find('q');
  if (i == std::string::npos) {
    out.problem = "no q";
    return out;
  }
  ++i;
  const std::size_t stop = s.size() - end.size();
  // Reads numbers separated by semicolons and leaves i on the first other byte. An omitted number
  // is skipped, not read as 0: "1;;3" gives two numbers, so the size checks of the callers reject
  // it.
  auto numbers = [&] {
    std::vector<int> v;
    while (i < stop && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';')) {
      if (s[i] == ';') {
        ++i;
        continue;
      }
      int n = 0;
      while (i < stop && std::isdigit(static_cast<unsigned char>(s[i])))
        n = n * 10 + (s[i++] - '0');
      v.push_back(n);
    }
    return v;
  };
  int x = 0, y = 0, colour = -1;
  auto paint = [&](char c, int count) {
    // A data byte carries six pixels of one column, lowest bit at the top: '@' is 1 and paints the
    // top row only, '~' is 63 and paints all six.
    const int bits = c - '?';
    for (int k = 0; k < count; ++k, ++x)
      for (int r = 0; r < 6; ++r) {
        if (!(bits >> r & 1)) continue;
        // Only a set bit outside the raster is an error. Before the raster attributes the size is
        // 0 x 0, so painting too early is caught here as well.
        if (x >= out.width || y + r >= out.height) {
          out.problem = "a sixel outside the raster";
          return;
        }
        out.pixels[static_cast<std::size_t>(y + r) * out.width + x] = colour;
      }
  };
  while (i < stop && out.problem.empty()) {
    const char c = s[i++];
    if (c == '"') {
      const std::vector<int> v = numbers();
      if (v.size() != 4) out.problem = "raster attributes";
      // The first two of the four numbers are the pixel's aspect ratio; the last two are the width
      // and height.
      out.width = v.size() == 4 ? v[2] : 0;
      out.height = v.size() == 4 ? v[3] : 0;
      out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, -1);
    } else if (c == '#') {
      const std::vector<int> v = numbers();
      // Five numbers with 2 in second place define a register in RGB per cent; one number alone
      // selects a register, which must have been defined before. Either way the register becomes
      // the current colour.
      if (v.size() == 5 && v[1] == 2) {
        out.palette[v[0]] = {v[2], v[3], v[4]};
      } else if (v.size() != 1 || !out.palette.count(v[0])) {
        out.problem = "colour selection";
      }
      colour = v.empty() ? -1 : v[0];
    } else if (c == '!') {
      const std::vector<int> v = numbers();
      // A repeat needs one count and then a data byte: "!12~" paints twelve full columns.
      if (v.size() != 1 || i >= stop || s[i] < '?' || s[i] > '~') {
        out.problem = "repeat";
      } else {
        paint(s[i++], v[0]);
      }
    } else if (c == '$') {
      // Goes back to the left edge of the same band, so that another colour can paint over it.
      x = 0;
    } else if (c == '-') {
      x = 0;
      y += 6;
    } else if (c >= '?' && c <= '~') {
      paint(c, 1);
    } else {
      out.problem = std::string("unexpected byte ") + std::to_string(static_cast<int>(c));
    }
    if (colour < 0 && c != '"' && c != '#' && out.problem.empty()) out.problem = "no colour";
  }
  return out;
}

// Rounds 0 to 255 into per cent in whole numbers: 85 gives 33, 170 gives 67 and 255 gives 100. The
// comparison with the palette is exact, so a different rounding here would fail it.
int Percent(int v) {
  return (v * 100 + 127) / 255;
}

struct SixelCase {
  int mode;
  bool framed;
  // The picture's height rounded up to a multiple of six: 200 rows need 34 bands, which makes 204.
  int rasterHeight;  // whole bands of six rows
};

class BatchSixel : public BatchRenderTest, public ::testing::WithParamInterface<SixelCase> {};

// The picture file is a whole sixel image of the screen: every pixel painted, in the colour its
// PNG shows, and the rows that fill the last band in colour 0.
TEST_P(BatchSixel, HoldsThePngsPixels) {
  const SixelCase& c = GetParam();
  for (int n = 201; n <= 202; ++n) WriteWavySet(sets, n, 60, 45);
  RenderOptions options;
  options.begin = 201;
  options.end = 202;
  options.mode = c.mode;
  options.framed = c.framed;
  ASSERT_EQ(Render(options), 0);
  options.format = RenderOptions::Format::kSixel;
  std::string messages;
  ASSERT_EQ(Render(options, &messages), 0) << messages;
  for (int n = 201; n <= 202; ++n) {
    const std::string base = "d505_" + std::to_string(n);
    const Sixel six = DecodeSixel(out.Read(base + ".six"));
    ASSERT_EQ(six.problem, "") << base;
    Image png;
    ASSERT_TRUE(ReadPng(out.path() / (base + ".png"), png));
    EXPECT_EQ(six.width, png.width);
    ASSERT_EQ(six.height, c.rasterHeight);
    ASSERT_EQ(six.width, 640);
    // Every colour of the mode must be defined, whether or not the picture uses it.
    ASSERT_EQ(six.palette.size(), static_cast<std::size_t>(FindGraphicsMode(c.mode)->colours));
    int differing = 0, unpainted = 0, lit = 0;
    for (int y = 0; y < six.height; ++y)
      for (int x = 0; x < six.width; ++x) {
        const int colour = six.pixels[static_cast<std::size_t>(y) * six.width + x];
        // Pixels nobody painted are counted apart and skipped, since -1 is not in the palette and
        // at() would throw.
        if (colour < 0) {
          ++unpainted;
          continue;
        }
        // Rows below the PNG only fill up the last band. They have to be handled before png.at,
        // which would read past the picture there.
        if (y >= png.height) {
          differing += colour != 0 ? 1 : 0;
          continue;
        }
        const std::array<int, 3>& rgb = six.palette.at(colour);
        const std::uint8_t* p = png.at(x, y);
        differing += rgb[0] != Percent(p[0]) || rgb[1] != Percent(p[1]) || rgb[2] != Percent(p[2]);
        lit += colour != 0 ? 1 : 0;
      }
    EXPECT_EQ(unpainted, 0) << base;
    EXPECT_EQ(differing, 0) << base;
    EXPECT_GT(lit, 1000) << base;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BatchSixel,
                         ::testing::Values(SixelCase{12, false, 480}, SixelCase{12, true, 480},
                                           SixelCase{2, false, 204}, SixelCase{9, true, 354}),
                         [](const auto& instance) {
                           return "Mode" + std::to_string(instance.param.mode) +
                                  (instance.param.framed ? "Framed" : "FullScreen");
                         });

}  // namespace
}  // namespace olma::test
