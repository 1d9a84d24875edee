#pragma once
// The conversion of the usual number of a data file, "-9.876543E+02" and its kin, without a
// library call: sign, digits, a point, digits, an exponent with E. Where the digits fit in 53 bits
// and the power of ten is exact (at most 10^22), one multiplication or division of two exact
// doubles is the correctly rounded value, the same as std::from_chars gives. Anything else is
// left to the caller's exact conversion.

#include <cstdint>

namespace olma {

// Converts the number at [p, end); true with the value and the first character after it, false
// where the number is not of that shape or not exactly convertible this way (the caller then
// converts it itself). An E that no digits follow is not part of the number, as with
// std::from_chars, but is left to the caller.
inline bool FastDecimal(const char* p, const char* end, double& value, const char*& after) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = p < end && *p == '-';
  p += negative;
  std::uint64_t mantissa = 0;
  int significant = 0, scale = 0;
  bool any = false;
  // Leading zeros do not count towards the 19 digits a 64-bit mantissa holds.
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    any = true;
    if (mantissa == 0 && *p == '0') continue;
    if (++significant > 19) return false;
    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  }
  if (p < end && *p == '.') {
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
      any = true;
      --scale;
      if (mantissa == 0 && *p == '0') continue;
      if (++significant > 19) return false;
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
  }
  if (!any) return false;
  if (p < end && (*p == 'E' || *p == 'e')) {
    const char* q = p + 1;
    const bool down = q < end && *q == '-';
    q += (q < end && (*q == '+' || *q == '-'));
    if (q >= end || *q < '0' || *q > '9') return false;
    int exponent = 0;
    for (; q < end && *q >= '0' && *q <= '9'; ++q) {
      if (exponent > 10000) return false;
      exponent = exponent * 10 + (*q - '0');
    }
    scale += down ? -exponent : exponent;
    p = q;
  }
  double v;
  if (mantissa == 0) {
    v = 0.0;
  } else {
    if (mantissa > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return false;
    const double m = static_cast<double>(mantissa);
    v = scale >= 0 ? m * kPowers[scale] : m / kPowers[-scale];
  }
  value = negative ? -v : v;
  after = p;
  return true;
}

}  // namespace olma
