// The sample algorithm programs built next to the executable: the work-file contract, and data
// files read back by the same rules the drawing applies.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "support/harness.h"

extern char** environ;

namespace olma::test {
namespace {

namespace fs = std::filesystem;

// d505_002.exe is a Python script that needs its module beside it.
const char* const kSamples[] = {"d505_000.exe", "d505_001.exe", "d505_002.exe"};
const char* const kPythonModule = "olma_algorithm.py";

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs a program copied into the folder, with its output caught in files there.
Result RunIn(const TempDir& dir, const std::string& program) {
  const std::string path = dir.str() + program;
  const std::string outPath = dir.str() + "stdout.txt", errPath = dir.str() + "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char> arg0(path.begin(), path.end());
  arg0.push_back('\0');
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = -1;
  Result r;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = dir.Read("stdout.txt");
  r.err = dir.Read("stderr.txt");
  fs::remove(dir.path() / "stdout.txt");
  fs::remove(dir.path() / "stderr.txt");
  return r;
}

// A file's lines, each of which must end in CR LF; false when a line break is anything else.
bool CrLfLines(const std::string& bytes, std::vector<std::string>& lines) {
  lines.clear();
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t crlf = bytes.find("\r\n", start);
    if (crlf == std::string::npos) return false;
    std::string line = bytes.substr(start, crlf - start);
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    lines.push_back(line);
    start = crlf + 2;
  }
  return true;
}

bool Digits(const std::string& text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  for (std::size_t k = from; k < from + count; ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  return true;
}

// A value as the samples write it: -1.234567E+02 (a sign is optional, the exponent may have
// three digits).
bool WellFormed(const std::string& item) {
  const std::size_t s = (!item.empty() && (item[0] == '-' || item[0] == '+')) ? 1 : 0;
  if (item.size() < s + 12 || item.size() > s + 13) return false;
  return Digits(item, s, 1) && item[s + 1] == '.' && Digits(item, s + 2, 6) && item[s + 8] == 'E' &&
         (item[s + 9] == '+' || item[s + 9] == '-') && Digits(item, s + 10, item.size() - s - 10);
}

// The numbers of one line: blank-separated items, each of the form -1.234567E+02.
bool Numbers(const std::string& line, std::vector<double>& values) {
  values.clear();
  std::istringstream in(line);
  std::string item;
  while (in >> item) {
    if (!WellFormed(item)) return false;
    values.push_back(std::strtod(item.c_str(), nullptr));
  }
  return line.find_first_of(",\t") == std::string::npos;
}

// The x-step or y-step file: the count, a comment line, the count spacings on one line.
std::vector<double> ReadSteps(const std::string& bytes, const std::string& what) {
  std::vector<std::string> lines;
  EXPECT_TRUE(CrLfLines(bytes, lines)) << what << ": lines must end in CR LF";
  EXPECT_EQ(lines.size(), 3u) << what;
  if (lines.size() != 3) return {};
  EXPECT_TRUE(!lines[0].empty() && Digits(lines[0], 0, lines[0].size()))
      << what << ": " << lines[0];
  const int count = std::atoi(lines[0].c_str());
  EXPECT_GE(count, 2) << what;
  EXPECT_FALSE(lines[1].empty()) << what << ": comment line";
  std::vector<double> steps;
  EXPECT_TRUE(Numbers(lines[2], steps)) << what << ": " << lines[2];
  EXPECT_EQ(static_cast<int>(steps.size()), count) << what;
  return steps;
}

struct Field {
  std::vector<std::string> header;
  std::vector<std::vector<double>> rows;
};

// The field file: ten header lines, one skipped line, then each row on its own line followed
// by an empty separator line, the last row included.
Field ReadField(const std::string& bytes, std::size_t nx, std::size_t ny, const std::string& what) {
  Field f;
  std::vector<std::string> lines;
  EXPECT_TRUE(CrLfLines(bytes, lines)) << what << ": lines must end in CR LF";
  EXPECT_EQ(lines.size(), 11 + 2 * ny) << what;
  if (lines.size() != 11 + 2 * ny) return f;
  for (std::size_t k = 0; k < 10; ++k) {
    // A comma or a double quote would split the line into two header items, or join lines.
    EXPECT_EQ(lines[k].find_first_of(",\""), std::string::npos) << what << ": " << lines[k];
    EXPECT_FALSE(lines[k].empty()) << what << ": header line " << k + 1;
    f.header.push_back(lines[k]);
  }
  for (std::size_t i = 0; i < ny; ++i) {
    std::vector<double> row;
    EXPECT_TRUE(Numbers(lines[11 + 2 * i], row)) << what << " row " << i + 1;
    EXPECT_EQ(row.size(), nx) << what << " row " << i + 1;
    EXPECT_EQ(lines[12 + 2 * i], "") << what << ": separator after row " << i + 1;
    f.rows.push_back(row);
  }
  return f;
}

class SampleProgramTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const fs::path built = fs::path(OLMA_BUILD_DIR) / GetParam();
    ASSERT_TRUE(fs::exists(built)) << built;
    fs::copy_file(built, dir.path() / GetParam());
    fs::copy_file(fs::path(OLMA_BUILD_DIR) / kPythonModule, dir.path() / kPythonModule);
  }
  std::string Program() const { return GetParam(); }
  TempDir dir;
};

TEST_P(SampleProgramTest, WritesEveryRequestedSetInTheDataFileFormat) {
  dir.Write("d505.wrk", " 201\r\n 203\r\n");
  // Started from another folder: the program finds its files next to itself.
  const Result r = RunIn(dir, Program());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir.Exists("d505.wrk"));
  EXPECT_NE(r.out.find("203"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;

  double low = INFINITY, high = -INFINITY;
  std::vector<std::vector<std::vector<double>>> sets;
  for (const char* n : {"201", "202", "203"}) {
    const std::string base = std::string("d505_") + n;
    const auto xs = ReadSteps(dir.Read(base + ".0"), base + ".0");
    const auto ys = ReadSteps(dir.Read(base + ".1"), base + ".1");
    ASSERT_GE(xs.size(), 2u);
    ASSERT_GE(ys.size(), 2u);
    // Spacings between nodes are positive and span the plate; the last one is unused.
    double width = 0, height = 0;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) EXPECT_GT(xs[k], 0) << base << " x " << k;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) EXPECT_GT(ys[k], 0) << base << " y " << k;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) width += xs[k];
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) height += ys[k];
    EXPECT_NEAR(width, 2.0, 1e-4) << base;
    EXPECT_NEAR(height, 1.5, 1e-4) << base;

    const Field f = ReadField(dir.Read(base + ".2"), xs.size(), ys.size(), base + ".2");
    ASSERT_EQ(f.rows.size(), ys.size());
    for (const auto& row : f.rows) {
      for (double v : row) {
        EXPECT_TRUE(std::isfinite(v));
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
    sets.push_back(f.rows);
    EXPECT_FALSE(dir.Exists(base + ".2.tmp"));
  }
  EXPECT_LT(low, high);
  // One time level per set: the field changes from set to set.
  EXPECT_NE(sets[0], sets[1]);
  EXPECT_NE(sets[1], sets[2]);
  EXPECT_FALSE(dir.Exists("d505_200.0"));
  EXPECT_FALSE(dir.Exists("d505_204.0"));
}

TEST_P(SampleProgramTest, ToleratesLineFeedsAndBlanksInTheWorkFile) {
  dir.Write("d505.wrk", "  7 \n\t8\n\n");
  const Result r = RunIn(dir, Program());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir.Exists("d505.wrk"));
  for (const char* f : {"d505_007.0", "d505_007.1", "d505_007.2", "d505_008.2"})
    EXPECT_TRUE(dir.Exists(f)) << f;
}

TEST_P(SampleProgramTest, BadWorkFileFailsAndIsLeftInPlace) {
  const std::string cases[] = {
      "",
      " 201\r\n",
      "abc\r\n 211\r\n",
      " 201\r\n 2x1\r\n",
      " 2.5\r\n 3\r\n",
      " 201\r\n 211\r\n 7\r\n",
      "-1\r\n 3\r\n",
  };
  for (const auto& work : cases) {
    dir.Write("d505.wrk", work);
    const Result r = RunIn(dir, Program());
    EXPECT_EQ(r.status, 1) << "work file '" << work << "'";
    EXPECT_NE(r.err.find("work file"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Read("d505.wrk"), work);
    EXPECT_FALSE(dir.Exists("d505_201.0"));
  }
  fs::remove(dir.path() / "d505.wrk");
  const Result missing = RunIn(dir, Program());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("d505.wrk"), std::string::npos) << missing.err;
}

TEST_P(SampleProgramTest, FileThatCannotBeWrittenFailsAndKeepsTheWorkFile) {
  dir.Write("d505.wrk", " 201\r\n 203\r\n");
  // A folder in the way cannot be replaced by a file, whoever runs the test.
  fs::create_directory(dir.path() / "d505_202.2");
  const Result r = RunIn(dir, Program());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("d505_202.2"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.Exists("d505.wrk"));
  EXPECT_FALSE(dir.Exists("d505_202.2.tmp"));
  EXPECT_FALSE(dir.Exists("d505_203.0"));
}

TEST_P(SampleProgramTest, DrawingAcceptsTheSetsOfTheInitialRange) {
  // The program's own folder is the Rig's, so the drawing reads what the sample wrote there.
  Rig rig;
  rig.Prepare();
  fs::copy_file(dir.path() / Program(), rig.dir.path() / Program());
  fs::copy_file(dir.path() / kPythonModule, rig.dir.path() / kPythonModule);
  rig.dir.Write("d505.wrk", " 201\r\n 211\r\n");
  ASSERT_EQ(RunIn(rig.dir, Program()).status, 0);
  DataFiles& data = rig.p().data();
  ASSERT_TRUE(data.FindDataFiles()) << Dump(rig.screen());
  ASSERT_TRUE(data.ScanDataFiles()) << Dump(rig.screen());
  EXPECT_EQ(data.set.nodesX, 41);
  EXPECT_EQ(data.set.nodesY, 31);
  EXPECT_TRUE(std::isfinite(data.range.low) && std::isfinite(data.range.high));
  EXPECT_LT(data.range.low, data.range.high);

  // And every set draws as a surface, without reaching the drawing's error exit.
  rig.p().working().WindowAnswer = " 0";
  rig.p().working().DisplayChoice = " 4";
  rig.keys.Text("x");
  rig.p().drawing().DrawFields();
  EXPECT_EQ(rig.p().drawing().failureNumber, 0);
  EXPECT_TRUE(rig.keys.empty());
  const GraphicsScreen& picture = rig.display.lastGraphics;
  ASSERT_TRUE(picture.active());
  int lit = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) lit += picture.Pixel(x, y) != 0;
  EXPECT_GT(lit, 2000);
}

TEST_P(SampleProgramTest, DataFilesReplaceLinksAndNeverWriteThroughThem) {
  // Links planted at each file's name and at the names a temporary file could be given: the
  // files they point at stay as they were, and every data file is a plain file in its place.
  dir.Write("d505.wrk", " 201\r\n 201\r\n");
  const std::string victim = dir.Write("victim", "keep");
  for (const char* ext : {".0", ".1", ".2"}) {
    const std::string name = std::string("d505_201") + ext;
    fs::create_symlink(victim, dir.path() / name);
    fs::create_symlink(victim, dir.path() / (name + ".tmp"));
  }
  const Result r = RunIn(dir, Program());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("victim"), "keep");
  EXPECT_FALSE(dir.Exists("d505.wrk"));
  for (const char* ext : {".0", ".1", ".2"}) {
    const fs::path file = dir.path() / (std::string("d505_201") + ext);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
  }
  std::vector<std::string> lines;
  EXPECT_TRUE(CrLfLines(dir.Read("d505_201.0"), lines));
  EXPECT_GE(lines.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleProgramTest, ::testing::ValuesIn(kSamples),
                         [](const auto& instance) {
                           return std::string(instance.param).substr(0, 8);
                         });

}  // namespace
}  // namespace olma::test
