// The fast conversion of the usual number shape: where it converts, it gives exactly what the
// exact conversion gives, and it stops where that stops.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "draw/decimal.h"
#include "draw/field_reader.h"
#include "support/harness.h"

namespace olma::test {
namespace {

// A random number text in one of the forms the data files hold: sign, digits (some with leading
// zeros, some long), a point leading, inside or trailing, an exponent with e or E (some with a
// sign, some huge or tiny), and the odd malformed tail.
std::string RandomNumber(std::mt19937_64& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + pick(10));
    return d;
  };
  std::string text;
  switch (pick(3)) {
    case 0:
      text += '-';
      break;
    case 1:
      break;
    default:
      if (pick(4) == 0) text += '+';
  }
  const int whole = pick(6) == 0 ? pick(30) : pick(8);
  const int fraction = pick(6) == 0 ? pick(30) : pick(8);
  if (pick(8) == 0) text += std::string(static_cast<std::size_t>(pick(5)), '0');
  text += digits(whole);
  if (pick(4) != 0 || whole == 0) text += '.' + digits(fraction == 0 && whole == 0 ? 1 : fraction);
  switch (pick(6)) {
    case 0:
      break;
    case 1:
      text += pick(2) ? "E+" : "e-";
      text += digits(1 + pick(3));
      break;
    case 2:
      text += "E";  // an E that no digits follow
      break;
    default:
      text += pick(2) ? 'E' : 'e';
      if (pick(2)) text += pick(2) ? '+' : '-';
      text += pick(5) == 0 ? std::to_string(280 + pick(60)) : digits(1 + pick(2));
  }
  return text;
}

// The text std::from_chars reads for a number item: no leading plus, D as E.
std::string LibraryForm(std::string text) {
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  for (char& c : text) {
    if (c == 'D') c = 'E';
    if (c == 'd') c = 'e';
  }
  return text;
}

TEST(FastDecimal, AgreesWithTheExactConversionOnAMillionNumbers) {
  std::mt19937_64 random(20261222);
  long converted = 0;
  for (int i = 0; i < 1000000; ++i) {
    std::string text = RandomNumber(random);
    if (i % 5 == 0)
      for (char& c : text)
        if (c == 'E' || c == 'e') c = c == 'E' ? 'D' : 'd';
    double fast = 0;
    const char* after = FastDecimal(text.c_str(), fast);
    if (!after) continue;
    ++converted;
    const std::string library = LibraryForm(text);
    double exact = 0;
    const auto r = std::from_chars(library.data(), library.data() + library.size(), exact);
    ASSERT_EQ(r.ec, std::errc{}) << text;
    ASSERT_EQ(after - text.data(), r.ptr - library.data() + (text[0] == '+')) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(exact)) << text;
  }
  // Most numbers of these shapes take the fast way; the rest is the exact conversion's.
  EXPECT_GT(converted, 300000);
}

TEST(FastDecimal, TheFilesOwnNumbersTakeTheFastWay) {
  // What the algorithm programs write: printf's %.6E, %g and %f.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  for (int i = 0; i < 100000; ++i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, i % 3 == 0 ? "%.6E" : (i % 3 == 1 ? "%.9g" : "%.3f"),
                  value(random) * std::pow(10.0, i % 13 - 6));
    const std::string text = buf;
    double fast = 0;
    const char* after = FastDecimal(text.c_str(), fast);
    ASSERT_TRUE(after) << text;
    EXPECT_EQ(after, text.data() + text.size());
    EXPECT_EQ(fast, std::strtod(buf, nullptr)) << text;
  }
}

TEST(FastDecimal, TheEdgesOfItsShape) {
  struct Case {
    std::string text;
    bool fast;
    std::size_t length;  // of the number, where fast
  };
  const Case cases[] = {
      {"0", true, 1},
      {"-0", true, 2},
      {"-0.0E+00", true, 8},
      {"+2.5", true, 4},
      {".5", true, 2},
      {"5.", true, 2},
      {"1.e5", true, 4},
      {"007", true, 3},
      {"1E", true, 1},
      {"1E+", true, 1},
      {"1e-x", true, 1},
      {"1E22", true, 4},
      {"1E23", false, 0},
      {"1e-22", true, 5},
      {"1e-23", false, 0},
      {"9007199254740992", true, 16},      // 2^53
      {"9007199254740993", false, 0},      // past 53 bits: the exact way rounds it
      {"0.000000000000000125", true, 20},  // 19 digits, the most it takes
      {"12345678901234567890", false, 0},
      {"0.0000000000000000000001", false, 0},  // more digits than a mantissa holds
      {"0e999999999999", true, 14},            // zero whatever the exponent
      {"-0d-999999999999", true, 16},
      {"1D5", true, 3},
      {"-2.5d-1", true, 7},
      {"1,5", true, 1},
      {".", false, 0},
      {"-", false, 0},
      {"-.E5", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    double v = 0;
    const char* after = FastDecimal(c.text.c_str(), v);
    EXPECT_EQ(after != nullptr, c.fast) << c.text;
    if (after && c.fast) {
      EXPECT_EQ(static_cast<std::size_t>(after - c.text.data()), c.length) << c.text;
      const std::string library = LibraryForm(c.text);
      double exact = 0;
      std::from_chars(library.data(), library.data() + library.size(), exact);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(exact)) << c.text;
    }
  }
}

// Through the reader, every number in every form it accepts (D exponents, subnormals, huge
// ones, long mantissas) reads as its exact value by the data files' rules.
TEST(FastDecimal, TheReaderReadsEveryFormExactly) {
  Rig rig;
  std::mt19937_64 random(11);
  std::string bytes;
  std::vector<double> expected;
  for (int i = 0; i < 200000; ++i) {
    std::string item = RandomNumber(random);
    if (item.back() == 'E') item.pop_back();  // a bare E is no number item
    if (i % 9 == 0)
      for (char& c : item)
        if (c == 'E' || c == 'e') c = 'D';
    if (i % 97 == 0) item = i % 2 ? "4.9406564584124654E-324" : "1.7976931348623157E+308";
    bytes += item;
    bytes += (i % 10 == 9) ? "\r\n" : " ";
    expected.push_back(FieldReader::ItemValue(item.data(), item.data() + item.size()));
  }
  const std::string path = rig.dir.Write("forms.txt", bytes);
  FieldReader reader(rig.p().errors(), rig.p().sys());
  ASSERT_TRUE(reader.Open(path));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_FALSE(reader.AtEnd());
    const double v = reader.ReadNumber();
    ASSERT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(expected[i])) << i;
  }
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace olma::test
