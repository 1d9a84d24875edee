// The Python module for algorithm programs against the C++ header: the same data files byte for
// byte, and the same work files accepted with the same numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "../examples/common/olma_algorithm.h"
#include "support/harness.h"

namespace olma::test {
namespace {

namespace fs = std::filesystem;

// Exactly the value, for the other side to read back.
std::string Exact(double v) {
  // 17 digits after the point make 18 significant ones, one more than a double needs to survive
  // the round trip. The sign of -0.0 is kept, and the longest text, such as
  // -1.79769313486231571e+308, has 25 characters.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17e", v);
  return buffer;
}

std::string List(const std::vector<double>& values) {
  std::string text = "[";
  for (std::size_t k = 0; k < values.size(); ++k) text += (k ? ", " : "") + Exact(values[k]);
  return text + "]";
}

// Nothing is escaped, so the text may not hold a single quote, a backslash or a line break. The
// header lines and comments made by SetOf hold none.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// The same set built in Python, as a statement that writes it into `folder`.
std::string PythonWrite(const olma_sample::DataSet& set, long number, const std::string& folder) {
  // The C++ set keeps its values in one flat vector, row after row, while the Python one takes a
  // list of rows. Row i is the slice from i * nx up to (i + 1) * nx: with nx = 3, row 1 is values
  // 3 to 5.
  const std::size_t nx = set.xSteps.size();
  std::string rows = "[";
  for (std::size_t i = 0; i < set.ySteps.size(); ++i) {
    rows += i ? ", " : "";
    rows +=
        List(std::vector<double>(set.values.begin() + i * nx, set.values.begin() + (i + 1) * nx));
  }
  rows += "]";
  std::string header = "[";
  for (std::size_t k = 0; k < set.header.size(); ++k)
    header += (k ? ", " : "") + Quoted(set.header[k]);
  header += "]";
  return "olma.write_data_set(" + Quoted(folder) + ", " + std::to_string(number) +
         ", olma.DataSet(" + List(set.xSteps) + ", " + List(set.ySteps) + ", " + rows + ", " +
         header + ", columns_note=" + Quoted(set.columnsNote) +
         ", x_comment=" + Quoted(set.xComment) + ", y_comment=" + Quoted(set.yComment) + "))\n";
}

olma_sample::DataSet SetOf(std::size_t nx, std::size_t ny, const std::vector<double>& pool) {
  olma_sample::DataSet set;
  for (std::size_t k = 0; k < nx; ++k)
    set.xSteps.push_back(k + 1 < nx ? 0.25 * static_cast<double>(k + 1) : 0.0);
  for (std::size_t k = 0; k < ny; ++k) set.ySteps.push_back(k + 1 < ny ? 1.0 / 3.0 : 0.0);
  for (std::size_t k = 0; k < nx * ny; ++k) set.values.push_back(pool[k % pool.size()]);
  for (int k = 1; k <= 10; ++k) set.header.push_back("header line " + std::to_string(k));
  set.header[3] =
      "Temperatur in \xC2\xB0"
      "C (u = 1.5)";
  set.columnsNote = "u(x y) by rows";
  set.xComment = "x spacings";
  set.yComment = "y spacings of the grid";
  return set;
}

TEST(PythonAlgorithmTest, DataFilesAreByteForByteThoseOfTheCppHeader) {
  // Values where formatting goes wrong: signed zero, rounding at the sixth digit, three-digit
  // exponents, subnormals, the largest and smallest magnitudes.
  const std::vector<double> pool = {0.0,
                                    -0.0,
                                    1.0,
                                    -1.0,
                                    0.5,
                                    1.0000005,
                                    9.9999995,
                                    -9.99999949999e-5,
                                    0.1 + 0.2,
                                    6.02214076e23,
                                    1e-300,
                                    -1e300,
                                    5e-324,
                                    -1.5e-310,
                                    123456789.0,
                                    2.5e-7,
                                    1.7976931348623157e308,
                                    -2.2250738585072014e-308};
  // Every value formats alike; in the files, the largest with -1e300 would span more than a
  // double holds, which the drawing cannot scale and both kits refuse.
  std::string expected, script;
  for (const double v : pool) {
    expected += olma_sample::FormatValue(v) + "\n";
    script += "print(olma.format_value(" + Exact(v) + "))\n";
  }
  {
    TempDir dir;
    EXPECT_EQ(RunPython(dir, script), expected);
  }
  std::vector<double> filed = pool;
  filed.erase(std::find(filed.begin(), filed.end(), 1.7976931348623157e308));
  struct Case {
    std::size_t nx, ny;
    long number;
  };
  const Case cases[] = {{3, 2, 7}, {5, 4, 201}, {18, 2, 1234}, {2, 9, 0}};
  for (const Case& c : cases) {
    TempDir cpp, python;
    const olma_sample::DataSet set = SetOf(c.nx, c.ny, filed);
    std::string error;
    ASSERT_TRUE(olma_sample::WriteDataSet(cpp.str(), c.number, set, error)) << error;
    ASSERT_EQ(RunPython(python, PythonWrite(set, c.number, python.str())), "");
    const std::string base = "d505_" + olma_sample::NumberText(c.number);
    for (const char* ext : {".0", ".1", ".2"}) {
      ASSERT_TRUE(python.Exists(base + ext)) << base << ext;
      EXPECT_EQ(python.Read(base + ext), cpp.Read(base + ext)) << base << ext;
    }
    // Nothing but the three files and the driver: no temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(python.path()), fs::directory_iterator{}), 4)
        << base;
  }
}

TEST(PythonAlgorithmTest, WorkFilesAreReadAsTheCppHeaderReadsThem) {
  // No expected result stands beside a case: the C++ reader decides, and Python must agree. The
  // cases vary line ends, blanks, signs, missing or extra numbers, order and size. The byte order
  // mark has a literal of its own because the digit 1 after it would extend the hex escape.
  const std::string cases[] = {
      " 201\r\n 211\r\n",
      "201\n211",
      "  7 \n\t8\n\n",
      "+5\r\n+6\r\n",
      " 0\r\n 0\r\n",
      "9\r\n3\r\n",
      "",
      " 201\r\n",
      "abc\r\n 211\r\n",
      " 201\r\n 2x1\r\n",
      " 2.5\r\n 3\r\n",
      "-1\r\n 3\r\n",
      " 201\r\n 211\r\n 7\r\n",
      " 1 2\r\n 3\r\n",
      "99999\r\n99999\r\n",
      "999999\r\n999999\r\n",
      "9999999\r\n1\r\n",
      "1000000\r\n1\r\n",
      "100000\r\n100001\r\n",
      "1\r\n20000\r\n",
      "\xEF\xBB\xBF"
      "1\r\n2\r\n",
      "1\r2\r\n",
      "\r\n1\r\n2\r\n",
      "1\r\n2\r\n \t\r\n\n",
  };
  TempDir dir;
  // One Python run reads all the files, w0 onwards, and prints one line for each. Only
  // AlgorithmError counts as a rejection; any other exception ends the script, and the missing
  // lines and exit status then fail the comparison.
  std::string script = "for k in range(" + std::to_string(std::size(cases)) +
                       "):\n"
                       "    try:\n"
                       "        b, e = olma.read_work_file('" +
                       dir.str() +
                       "w%d' % k)\n"
                       "        print('%d %d' % (b, e))\n"
                       "    except olma.AlgorithmError:\n"
                       "        print('rejected')\n";
  std::string expected;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    // Both readers get this same file, which must be written before the script runs after the
    // loop.
    const std::string path = dir.Write("w" + std::to_string(k), cases[k]);
    olma_sample::OutputRange range;
    std::string error;
    expected += olma_sample::ReadWorkFile(path, range, error)
                    ? std::to_string(range.begin) + " " + std::to_string(range.end) + "\n"
                    : "rejected\n";
  }
  // The table holds both kinds.
  EXPECT_NE(expected.find("201 211"), std::string::npos);
  EXPECT_NE(expected.find("rejected"), std::string::npos);
  EXPECT_EQ(RunPython(dir, script), expected);
}

TEST(PythonAlgorithmTest, SetsTheReaderWouldMisreadAreRefused) {
  // A comma or a double quote in a header line splits or joins lines for the reader; a line
  // break inside one shifts every line after it.
  struct Case {
    const char* name;
    const char* change;
    bool written = false;
  };
  const Case cases[] = {
      {"as it is", "pass", true},
      {"comma", "s.header[2] = 'a, b'"},
      {"quote", "s.header[0] = 'the \"best\" method'"},
      {"line break", "s.header[5] = 'two\\r\\nlines'"},
      // The reader skips the line after the header whatever it holds.
      {"comma in the note", "s.columns_note = 'u, v'", true},
      {"ragged row", "s.values[1] = s.values[1][:-1]"},
      {"nine header lines", "s.header = s.header[:9]"},
      {"one node", "s.x_steps = [0.0]; s.values = [[1.0], [2.0]]"},
      {"not finite", "s.values[0][1] = float('nan')"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string script =
        "s = olma.DataSet([0.5, 0.5, 0], [1, 0], [[1, 2, 3], [4, 5, 6]], ['h'] * 10)\n" +
        std::string(c.change) +
        "\ntry:\n"
        "    olma.write_data_set('" +
        dir.str() +
        "', 201, s)\n"
        "    print('written')\n"
        "except olma.AlgorithmError as e:\n"
        "    print('refused')\n";
    EXPECT_EQ(RunPython(dir, script), c.written ? "written\n" : "refused\n") << c.name;
    EXPECT_EQ(dir.Exists("d505_201.2"), c.written) << c.name;
    EXPECT_EQ(dir.Exists("d505_201.0"), c.written) << c.name;
  }
}

}  // namespace
}  // namespace olma::test
