#pragma once
// The conversion of the usual number of a data file, "-9.876543E+02" and its kin, without a
// library call: sign, digits, a point, digits, an exponent with E or D. Where the digits fit in
// 53 bits and the power of ten is exact (at most 10^22), one multiplication or division of two
// exact doubles is the correctly rounded value, the same as std::from_chars gives. Anything else
// is left to the caller's exact conversion.

#include <cstdint>

namespace olma {

namespace decimal_detail {
// The value of a digit character, or 10 and more for any other byte.
inline unsigned Digit(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}
}  // namespace decimal_detail

// Converts the number at p; a byte that cannot belong to a number must follow it somewhere
// (the reader's buffers and std::string end in a NUL), so the scan needs no end test. Returns
// the first byte after the number with its value, or nullptr where the text holds no digits or
// is not exactly convertible this way. An E or D that no digits follow is not part of the
// number, as with std::from_chars; D reads as E.
[[gnu::always_inline]] inline const char* FastDecimal(const char* p, double& value) {
  using decimal_detail::Digit;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = *p == '-';
  p += negative || *p == '+';
  // Every digit goes into the mantissa as it is passed; more than 19 of them might not fit, and
  // are left to the exact conversion.
  std::uint64_t mantissa = 0;
  const char* first = p;
  unsigned d;
  while ((d = Digit(*p)) < 10) {
    mantissa = mantissa * 10 + d;
    ++p;
  }
  std::ptrdiff_t digits = p - first;
  int scale = 0;
  if (*p == '.') {
    const char* fraction = ++p;
    while ((d = Digit(*p)) < 10) {
      mantissa = mantissa * 10 + d;
      ++p;
    }
    scale = -static_cast<int>(p - fraction);
    digits += p - fraction;
  }
  if (digits == 0 || digits > 19) return nullptr;
  if ((*p | 0x20) == 'e' || (*p | 0x20) == 'd') {
    const char* q = p + 1;
    const bool down = *q == '-';
    q += down || *q == '+';
    if ((d = Digit(*q)) < 10) {
      int exponent = 0;
      do {
        // Past this the value is zero, infinite or left to the exact conversion anyway.
        if (exponent < 100000) exponent = exponent * 10 + static_cast<int>(d);
        ++q;
      } while ((d = Digit(*q)) < 10);
      scale += down ? -exponent : exponent;
      p = q;
    }
  }
  double v = 0.0;
  if (mantissa != 0) {
    if (mantissa > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return nullptr;
    const double m = static_cast<double>(mantissa);
    v = scale >= 0 ? m * kPowers[scale] : m / kPowers[-scale];
  }
  value = negative ? -v : v;
  return p;
}

}  // namespace olma
