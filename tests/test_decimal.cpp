// The fast conversion of the usual number shape: where it converts, it gives exactly what the
// exact conversion gives, and it stops where that stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "draw/decimal.h"
#include "draw/field_reader.h"
#include "platform/posix_system.h"
#include "support/harness.h"

namespace olma::test {
namespace {

// A random number item in one of the forms the reader accepts: a sign or none, digits (some
// with leading zeros, some more than a 64-bit mantissa holds), a point leading, inside,
// trailing or none, an exponent with E, e, D or d (signed or not, near the ends of the doubles'
// range and far past them), a marker no digits follow, and now and then a value at an edge:
// halfway cases, the least subnormal, the largest double and just past it, no digits at all.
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
  static const char* const kEdges[] = {
      "4.9406564584124654E-324",  // the least subnormal
      "2.4703282292062327E-324",  // just under half of it: zero
      "2.4703282292062328E-324",  // just over: the least subnormal
      "2.2250738585072011e-308",  // the largest subnormal's neighbourhood
      "2.2250738585072014D-308",  // the least normal
      "1.7976931348623157E+308",  // the largest double
      "1.7976931348623158e308",   // rounds to it
      "1.7976931348623159E+308",  // rounds past it: infinite
      "9007199254740993",         // halfway between two doubles: to the even one
      "9007199254740993.000000000000000000001",
      "9007199254740995",
      "0.1",
      "1e23",
      "8.98846567431158e307",
      "0.000000000000000000000000000000000000000000000000000000000000000000000000000001",
      "1D400",
      "1d-400",
      "0e999999999999999999999",
      ".",
      "-",
      ".E5",
  };
  if (pick(40) == 0) return text + kEdges[pick(std::size(kEdges))];
  const int whole = pick(6) == 0 ? pick(30) : pick(8);
  const int fraction = pick(6) == 0 ? pick(30) : pick(8);
  if (pick(8) == 0) text += std::string(static_cast<std::size_t>(pick(pick(4) == 0 ? 40 : 5)), '0');
  text += digits(whole);
  if (pick(4) != 0 || whole == 0) text += '.' + digits(fraction == 0 && whole == 0 ? 1 : fraction);
  const char marker = "EeDd"[pick(2) ? 0 : pick(4)];
  const char* const signs[] = {"", "+", "-"};
  switch (pick(8)) {
    case 0:
      break;
    case 1:
      text += marker;  // a marker that no digits follow
      break;
    case 2:
      text += marker;
      text += signs[1 + pick(2)];
      break;
    case 3:
      text += marker;
      text += signs[pick(3)];
      text += digits(1 + pick(3));
      break;
    case 4:  // near the ends of the range: subnormals, underflow, overflow
      text += marker;
      text += signs[pick(3)];
      text += std::to_string(280 + pick(60));
      break;
    case 5:  // far past them
      text += marker;
      text += signs[pick(3)];
      text += pick(2) ? std::to_string(400 + pick(100000)) : "1" + digits(20);
      break;
    default:
      text += marker;
      text += signs[pick(3)];
      text += digits(1 + pick(2));
  }
  return text;
}

std::string Printed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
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

// What the reader must give for a number item: the library's conversion of the same text, the
// infinity or zero of the C library where that is out of range, zero where no digits begin it.
double ExpectedValue(const std::string& item) {
  const std::string library = LibraryForm(item);
  double v = 0;
  const auto r = std::from_chars(library.data(), library.data() + library.size(), v);
  if (r.ec == std::errc::invalid_argument) return 0.0;
  if (r.ec == std::errc::result_out_of_range) return std::strtod(library.c_str(), nullptr);
  return v;
}

TEST(FastDecimal, AgreesWithTheExactConversionOnAMillionNumbers) {
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 1000000; ++i) {
    const std::string text = RandomNumber(random);
    double fast = 0;
    const char* after = FastDecimal(text.c_str(), text.c_str() + text.size(), fast);
    const std::string library = LibraryForm(text);
    double exact = 0;
    const auto r = std::from_chars(library.data(), library.data() + library.size(), exact);
    // Every text with digits converts but where it is out of range, which the reader's exact
    // conversion tells of.
    ASSERT_EQ(after == nullptr, r.ec != std::errc{}) << text;
    if (!after) continue;
    ASSERT_EQ(after - text.data(), r.ptr - library.data() + (text[0] == '+')) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(ExpectedValue(text)))
        << text;
  }
}

// A million numbers of each form a data file is likely to hold, each against strtod: what
// printf writes with %.6E and with %.17g (as Python's repr), mantissas longer than 19 digits,
// exponents near the ends of the range, the same with D for E, and subnormals.
TEST(FastDecimal, EveryFormOfNumberConvertsExactly) {
  std::mt19937_64 random(27);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + random() % 10);
    return d;
  };
  auto sign = [&] { return random() % 2 ? "-" : ""; };
  const struct {
    const char* form;
    std::function<std::string()> make;
  } forms[] = {
      {"%.6E",
       [&] {
         return Printed("%.6E", (random() % 2 ? -1 : 1) * unit(random) *
                                    std::pow(10.0, static_cast<int>(random() % 7) - 3));
       }},
      {"%.17g",
       [&] {
         return Printed("%.17g", (random() % 2 ? -1 : 1) * unit(random) *
                                     std::pow(10.0, static_cast<int>(random() % 40) - 20));
       }},
      {"long mantissa",
       [&] {
         return sign() + digits(1 + static_cast<int>(random() % 20)) + "." +
                digits(10 + static_cast<int>(random() % 30)) + "E" +
                std::to_string(static_cast<int>(random() % 40) - 20);
       }},
      {"exponent near 300",
       [&] {
         return sign() + digits(1) + "." + digits(static_cast<int>(random() % 17)) + "E" +
                (random() % 2 ? "-" : "+") + std::to_string(280 + random() % 28);
       }},
      {"D exponent",
       [&] {
         std::string t =
             Printed(random() % 2 ? "%.17E" : "%.6E",
                     unit(random) * std::pow(10.0, static_cast<int>(random() % 600) - 300));
         t[t.find('E')] = random() % 2 ? 'D' : 'd';
         return t;
       }},
      {"subnormal",
       [&] {
         // Down to the least subnormal's order; the fewer zeros below it are the exact way's.
         return sign() + std::to_string(1 + random() % 9) + "." +
                digits(static_cast<int>(random() % 20)) + "E-" +
                std::to_string(308 + random() % 16);
       }},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.form);
    for (int i = 0; i < 1000000; ++i) {
      std::string text = f.make();
      double fast = 0;
      const char* after = FastDecimal(text.c_str(), text.c_str() + text.size(), fast);
      ASSERT_EQ(after, text.data() + text.size()) << text;
      std::string library = LibraryForm(text);
      const double exact = std::strtod(library.c_str(), nullptr);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(exact)) << text;
    }
  }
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
    const char* after = FastDecimal(text.c_str(), text.c_str() + text.size(), fast);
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
      {"1E23", true, 4},
      {"1e-22", true, 5},
      {"1e-23", true, 5},
      {"9007199254740992", true, 16},      // 2^53
      {"9007199254740993", true, 16},      // past 53 bits: rounded to even
      {"0.000000000000000125", true, 20},  // 19 digits, the most it takes
      {"12345678901234567890", true, 20},
      {"0.0000000000000000000001", true, 24},  // more digits than a mantissa holds
      {"0e999999999999", true, 14},            // zero whatever the exponent
      {"-0d-999999999999", true, 16},
      {"1.5D400", false, 0},    // infinite
      {"-1.5d-400", false, 0},  // zero from digits that are not
      {"1.7976931348623159E+308", false, 0},
      {"4.9406564584124654E-324", true, 23},  // the least subnormal
      {"123456789012345678901234567890D-10", true, 34},
      {"0.00000000000000000000001234567890123456789012345", true, 49},
      {"2.4703282292062327208828439643411068618252990130716238221279284125033775364D-324", true,
       80},  // just over half the least subnormal, decided by its last digit
      {"1D5", true, 3},
      {"-2.5d-1", true, 7},
      {"1,5", true, 1},
      {"1.12345678", true, 10},  // digits after the point by the word, eight and more
      {"1.123456789", true, 11},
      {"0.1234567812345678", true, 18},
      {"0.00000000123456789", true, 19},
      {"1.5/", true, 3},  // the bytes either side of the digits end them
      {"1.5:", true, 3},
      {"1.1234567\x80", true, 9},
      {"1.12345678\xB9", true, 10},
      {"1.5\xBA", true, 3},
      {"1.5\xFF", true, 3},
      // Digits looked at eight bytes together: the first byte that is no digit ends them,
      // whatever follows it in the same word, the NUL after a buffer's data too.
      {"12.345 6789012", true, 6},
      {"1.1234567 89012", true, 9},
      {"0.1234\xFA"
       "99999",
       true, 6},
      {"1.12\xC0"
       "000000",
       true, 4},
      {"4321\xBA"
       "9999999",
       true, 4},
      {std::string("1.12\0"
                   "3456789",
                   12),
       true, 4},
      {std::string("9876\0"
                   "5432109",
                   12),
       true, 4},
      {".", false, 0},
      {"-", false, 0},
      {"-.E5", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    double v = 0;
    const char* after = FastDecimal(c.text.c_str(), c.text.c_str() + c.text.size(), v);
    EXPECT_EQ(after != nullptr, c.fast) << c.text;
    if (after && c.fast) {
      EXPECT_EQ(static_cast<std::size_t>(after - c.text.data()), c.length) << c.text;
      const std::string library = LibraryForm(c.text);
      double exact = 0;
      exact = std::strtod(library.c_str(), nullptr);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(exact)) << c.text;
    }
  }
}

struct NumberFile {
  std::string bytes;
  std::vector<std::string> items;
  std::vector<double> expected;
};

// `count` random items between the separators a field file may hold.
NumberFile RandomNumberFile(std::uint64_t seed, int count) {
  static const char* const kSeparators[] = {" ",  " ",   " ",  ",",        "\r\n",
                                            "  ", " , ", ", ", " \t \r\n", " \r\n"};
  std::mt19937_64 random(seed);
  NumberFile f;
  for (int i = 0; i < count; ++i) {
    f.items.push_back(RandomNumber(random));
    f.expected.push_back(ExpectedValue(f.items.back()));
    f.bytes += f.items.back();
    f.bytes += kSeparators[random() % std::size(kSeparators)];
  }
  return f;
}

// Reads every item of `f` as a number, each checked bit for bit.
void ExpectExactReading(FieldReader& reader, const NumberFile& f) {
  for (std::size_t i = 0; i < f.items.size(); ++i) {
    ASSERT_FALSE(reader.AtEnd()) << i;
    const double v = reader.ReadNumber();
    ASSERT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(f.expected[i]))
        << "item " << i << ": " << f.items[i] << " read as " << v;
  }
  EXPECT_TRUE(reader.AtEnd());
}

TEST(FastDecimal, TheReaderReadsAMillionNumbersOfEveryFormExactly) {
  Rig rig;
  const NumberFile f = RandomNumberFile(11, 1000000);
  FieldReader reader(rig.p().errors(), rig.p().sys());
  ASSERT_TRUE(reader.Open(rig.dir.Write("forms.txt", f.bytes)));
  ExpectExactReading(reader, f);
}

// A file handed over a few bytes at a time, as a pipe may, so that every item and separator
// is cut by the end of the buffer at every place in it, on the fast way and the slow one.
class ShortReads : public PosixSystem {
 public:
  ShortReads(std::string bytes, std::size_t most) : bytes_(std::move(bytes)), most_(most) {}
  int OpenRead(const std::string&, int& fd) override {
    fd = 3;
    at_ = 0;
    return 0;
  }
  int Read(int, char* buffer, std::size_t n, std::size_t& got) override {
    got = std::min({n, most_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, got, buffer);
    at_ += got;
    return 0;
  }
  int Close(int) override { return 0; }

 private:
  std::string bytes_;
  std::size_t most_;
  std::size_t at_ = 0;
};

TEST(FastDecimal, TheReaderReadsEveryFormExactlyAcrossEveryCut) {
  Rig rig;
  const NumberFile f = RandomNumberFile(12, 5000);
  for (std::size_t most = 1; most <= 48; ++most) {
    SCOPED_TRACE("reads of at most " + std::to_string(most) + " bytes");
    ShortReads sys(f.bytes, most);
    FieldReader reader(rig.p().errors(), sys);
    ASSERT_TRUE(reader.Open("short reads"));
    ExpectExactReading(reader, f);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace olma::test
