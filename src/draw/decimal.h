#pragma once
// The conversion of a data file's number, "-9.876543E+02" and its kin: sign, digits, a point,
// digits, an exponent with E or D. The scan is this reader's own, for fast_float knows no D
// exponent and no leading plus; the value is fast_float's from what the scan found (one exact
// multiplication where the digits fit in 53 bits and the power of ten is exact, else its
// Eisel-Lemire step, and its big-number comparison where that cannot decide), so it is the
// correctly rounded value, the same as std::from_chars gives, on every form.

#include <fast_float/fast_float.h>

#include <cstdint>

namespace olma {

namespace decimal_detail {
// The value of a digit character, or 10 and more for any other byte.
inline unsigned Digit(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// fast_float's steps from its parsed form of the number to the double: the mantissa is the
// first 19 significant digits and, where more follow, the spans of all digits decide the
// rounding. Out of line, for it is the rare way: more than 19 digits, or a value that close to
// halfway between two doubles.
[[gnu::noinline]] inline double FastFloatValue(fast_float::parsed_number_string& number) {
  using Format = fast_float::binary_format<double>;
  fast_float::adjusted_mantissa am =
      fast_float::compute_float<Format>(number.exponent, number.mantissa);
  if (number.too_many_digits && am.power2 >= 0 &&
      am != fast_float::compute_float<Format>(number.exponent, number.mantissa + 1)) {
    am = fast_float::compute_error<Format>(number.exponent, number.mantissa);
  }
  if (am.power2 < 0) am = fast_float::digit_comp<double>(number, am);
  double v;
  fast_float::to_float(number.negative, am, v);
  return v;
}

}  // namespace decimal_detail

// Converts the number at p; a byte that cannot belong to a number must follow it before `end`
// (the reader's buffers and std::string end in a NUL), so the scan needs no end test but for
// taking eight digits at a time, which never reads at or past `end`. Returns
// the first byte after the number with its value, or nullptr where the text holds no digits
// or its value is out of range (infinite, or zero from digits that are not all zeros): those
// are the caller's exact conversion's, which also tells of them. An E or D that no digits
// follow is not part of the number, as with std::from_chars; D reads as E.
[[gnu::always_inline]] inline const char* FastDecimal(const char* p, const char* end,
                                                      double& value) {
  using decimal_detail::Digit;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = *p == '-';
  p += negative || *p == '+';
  // Every digit goes into the mantissa as it is passed; past 19 of them it may wrap, and is
  // made again from the first 19 below.
  std::uint64_t mantissa = 0;
  const char* first = p;
  unsigned d;
  while (end - p >= 8 && fast_float::is_made_of_eight_digits_fast(p)) {
    mantissa = mantissa * 100000000 + fast_float::parse_eight_digits_unrolled(p);
    p += 8;
  }
  while ((d = Digit(*p)) < 10) {
    mantissa = mantissa * 10 + d;
    ++p;
  }
  const char* wholeEnd = p;
  const char* fraction = p;
  std::ptrdiff_t digits = p - first;
  int scale = 0;
  if (*p == '.') {
    fraction = ++p;
    while (end - p >= 8 && fast_float::is_made_of_eight_digits_fast(p)) {
      mantissa = mantissa * 100000000 + fast_float::parse_eight_digits_unrolled(p);
      p += 8;
    }
    while ((d = Digit(*p)) < 10) {
      mantissa = mantissa * 10 + d;
      ++p;
    }
    scale = -static_cast<int>(p - fraction);
    digits += p - fraction;
  }
  if (digits == 0) return nullptr;
  const char* fractionEnd = p;
  if ((*p | 0x20) == 'e' || (*p | 0x20) == 'd') {
    const char* q = p + 1;
    const bool down = *q == '-';
    q += down || *q == '+';
    if ((d = Digit(*q)) < 10) {
      int exponent = 0;
      do {
        // Past this the value is zero or infinite whatever the digits.
        if (exponent < 100000) exponent = exponent * 10 + static_cast<int>(d);
        ++q;
      } while ((d = Digit(*q)) < 10);
      scale += down ? -exponent : exponent;
      p = q;
    }
  }
  if (digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
    const double m = static_cast<double>(mantissa);
    const double v = scale >= 0 ? m * kPowers[scale] : m / kPowers[-scale];
    value = negative ? -v : v;
    return p;
  }
  if (digits <= 19) {
    // Eisel-Lemire, inline for it decides all but the closest halfway cases.
    const fast_float::adjusted_mantissa am =
        fast_float::compute_float<fast_float::binary_format<double>>(scale, mantissa);
    if (am.power2 >= 0) {
      if (am.power2 == fast_float::binary_format<double>::infinite_power() ||
          (am.power2 == 0 && am.mantissa == 0 && mantissa != 0))
        return nullptr;
      fast_float::to_float(negative, am, value);
      return p;
    }
  }
  fast_float::parsed_number_string number;
  number.exponent = scale;
  number.mantissa = mantissa;
  number.lastmatch = p;
  number.negative = negative;
  number.valid = true;
  number.integer = fast_float::byte_span(first, static_cast<std::size_t>(wholeEnd - first));
  number.fraction =
      fast_float::byte_span(fraction, static_cast<std::size_t>(fractionEnd - fraction));
  if (digits > 19) {
    // Leading zeros count for nothing; where more than 19 digits are left, the first 19 are
    // the mantissa and the rest only move the point.
    const char* s = first;
    while (s < fractionEnd && (*s == '0' || *s == '.')) digits -= *s++ == '0';
    if (digits > 19) {
      number.too_many_digits = true;
      std::uint64_t m = 0;
      int taken = 0;
      const char* t = s;
      for (; t < wholeEnd && taken < 19; ++t, ++taken) m = m * 10 + Digit(*t);
      std::int64_t exponent = 0;
      if (taken == 19 && t < wholeEnd) {
        exponent = wholeEnd - t;
      } else {
        if (t < fraction) t = fraction;
        const char* from = t;
        for (; t < fractionEnd && taken < 19; ++t, ++taken) m = m * 10 + Digit(*t);
        exponent = -(t - from);
        // Digits of the fraction before the first significant one move the point too.
        if (s > fraction) exponent -= s - fraction;
      }
      number.mantissa = m;
      number.exponent = exponent + (scale + (fractionEnd - fraction));
    }
  }
  const double v = decimal_detail::FastFloatValue(number);
  if (v - v != 0 || (v == 0 && number.mantissa != 0)) return nullptr;
  value = v;
  return p;
}

}  // namespace olma
