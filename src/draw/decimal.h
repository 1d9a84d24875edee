#pragma once
// The conversion of a data file's number, "-9.876543E+02" and its kin: sign, digits, a point,
// digits, an exponent with E or D. The scan is this reader's own, for fast_float knows no D
// exponent and no leading plus; the value is fast_float's from what the scan found (one exact
// multiplication where the digits fit in 53 bits and the power of ten is exact, else its
// Eisel-Lemire step, and its big-number comparison where that cannot decide), so it is the
// correctly rounded value, the same as std::from_chars gives, on every form.

#include <fast_float/fast_float.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace olma {

namespace decimal_detail {
// The value of a digit character, or 10 and more for any other byte.
inline unsigned Digit(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// The value of eight digits, each a byte of 0 to 9, the first the lowest byte (fast_float's
// combining steps).
inline std::uint64_t EightDigitsValue(std::uint64_t digits) {
  constexpr std::uint64_t kMask = 0x000000FF000000FF;
  constexpr std::uint64_t kMul1 = 0x000F424000000064;  // 100 + (1000000 << 32)
  constexpr std::uint64_t kMul2 = 0x0000271000000001;  // 1 + (10000 << 32)
  digits = digits * 10 + (digits >> 8);
  return ((digits & kMask) * kMul1 + ((digits >> 16) & kMask) * kMul2) >> 32;
}

// Passes the digits at p, each added to the mantissa (which may wrap past 19 of them). Eight
// bytes are looked at together while eight are left before `end`: a run of eight digits is
// taken whole, and a shorter one at once from the same word, so the count of digits costs no
// branch per digit; the last few bytes before `end` go one by one.
[[gnu::always_inline]] inline const char* PassDigits(const char* p, const char* end,
                                                     std::uint64_t& mantissa) {
  // One digit alone, as before the point of an E form, is cheapest taken by itself.
  if (const unsigned d = Digit(*p); d >= 10) {
    return p;
  } else if (Digit(p[1]) >= 10) {
    mantissa = mantissa * 10 + d;
    return p + 1;
  }
  static constexpr std::uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    // The high bit of every byte that is no digit, exact up to the first such byte.
    const std::uint64_t other =
        ((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080;
    const std::uint64_t digits = word - 0x3030303030303030;
    if (other == 0) {
      mantissa = mantissa * 100000000 + EightDigitsValue(digits);
      p += 8;
      continue;
    }
    const int count = std::countr_zero(other) >> 3;
    if (count > 0) {
      // The digits moved to the top of the word, zeros before them.
      mantissa = mantissa * kScale[count] + EightDigitsValue(digits << (64 - 8 * count));
      p += count;
    }
    return p;
  }
  unsigned d;
  while ((d = Digit(*p)) < 10) {
    mantissa = mantissa * 10 + d;
    ++p;
  }
  return p;
}

// A double's 53 bits need at most 19 significant decimal digits to place the value between two
// doubles; the digits past them only decide a rounding that close to halfway.
constexpr int kMantissaDigits = 19;

// Takes digits from p into the mantissa until `taken` reaches 19 or a byte that is no digit;
// eight at a time while they fit, so never reading at or past `end` but for the single bytes.
[[gnu::always_inline]] inline const char* TakeDigits(const char* p, const char* end,
                                                     std::uint64_t& mantissa, int& taken) {
  while (taken <= kMantissaDigits - 8 && end - p >= 8 &&
         fast_float::is_made_of_eight_digits_fast(p)) {
    mantissa = mantissa * 100000000 + fast_float::parse_eight_digits_unrolled(p);
    p += 8;
    taken += 8;
  }
  unsigned d;
  while (taken < kMantissaDigits && (d = Digit(*p)) < 10) {
    mantissa = mantissa * 10 + d;
    ++p;
    ++taken;
  }
  return p;
}

// Where a number has more than 19 digits: its mantissa made again of the first 19 significant
// ones (leading zeros only move the point), the scale of the digits left out, and whether any
// were; `whole` and `fraction` are the digit spans the first scan found.
[[gnu::noinline]] inline bool Significant(const char* whole, const char* wholeEnd,
                                          const char* fraction, const char* fractionEnd,
                                          const char* end, std::uint64_t& mantissa,
                                          std::int64_t& scale) {
  const char* p = whole;
  while (p < wholeEnd && *p == '0') ++p;
  mantissa = 0;
  int taken = 0;
  p = TakeDigits(p, end, mantissa, taken);
  scale = wholeEnd - p;
  bool truncated = p != wholeEnd;
  if (fraction) {
    p = fraction;
    if (taken == 0)
      while (p < fractionEnd && *p == '0') ++p;
    p = TakeDigits(p, end, mantissa, taken);
    scale -= p - fraction;
    truncated |= p != fractionEnd;
  }
  return truncated;
}

// fast_float's last steps, where its Eisel-Lemire step alone cannot decide: the truncated
// digits' error bounded, then the big-number comparison of all digits. Out of line, for it is
// the rare way: a value that close to halfway between two doubles.
[[gnu::noinline]] inline double ExactValue(fast_float::parsed_number_string& number,
                                           fast_float::adjusted_mantissa am) {
  using Format = fast_float::binary_format<double>;
  if (number.too_many_digits && am.power2 >= 0)
    am = fast_float::compute_error<Format>(number.exponent, number.mantissa);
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
  using Format = fast_float::binary_format<double>;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = *p == '-';
  p += negative || *p == '+';
  // Every significant digit goes into the mantissa as it is passed; past 19 of them it may wrap,
  // and is made again from the first 19 below.
  std::uint64_t mantissa = 0;
  const char* first = p;
  // Leading zeros are no significant digits: 0.00012345678901234567 fits the mantissa.
  while (*p == '0') ++p;
  const char* significant = p;
  p = decimal_detail::PassDigits(p, end, mantissa);
  const char* wholeEnd = p;
  const char* fraction = nullptr;
  std::ptrdiff_t digits = p - significant;
  std::int64_t scale = 0;
  if (*p == '.') {
    fraction = ++p;
    if (digits == 0)
      while (*p == '0') ++p;
    significant = p;
    p = decimal_detail::PassDigits(p, end, mantissa);
    scale = -(p - fraction);
    digits += p - significant;
  }
  // No digit at all, not even a zero: no number.
  if (p == first + (fraction != nullptr)) return nullptr;
  const char* fractionEnd = p;
  bool truncated = false;
  if (digits > decimal_detail::kMantissaDigits) [[unlikely]]
    truncated =
        decimal_detail::Significant(first, wholeEnd, fraction, fractionEnd, end, mantissa, scale);
  if ((*p | 0x20) == 'e' || (*p | 0x20) == 'd') {
    const char* q = p + 1;
    const bool down = *q == '-';
    q += down || *q == '+';
    unsigned d;
    if ((d = Digit(*q)) < 10) {
      std::int64_t exponent = 0;
      do {
        // Past this the value is zero or infinite whatever the digits.
        if (exponent < 100000) exponent = exponent * 10 + d;
        ++q;
      } while ((d = Digit(*q)) < 10);
      scale += down ? -exponent : exponent;
      p = q;
    }
  }
  if (!truncated && mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
    // Both exact as doubles: one correctly rounded operation.
    const double m = static_cast<double>(mantissa);
    const double v = scale >= 0 ? m * kPowers[scale] : m / kPowers[-scale];
    value = negative ? -v : v;
    return p;
  }
  // Eisel-Lemire, inline for it decides all but the closest halfway cases; where digits were
  // cut off, only when the next mantissa up gives the same double.
  fast_float::adjusted_mantissa am = fast_float::compute_float<Format>(scale, mantissa);
  if (am.power2 >= 0 &&
      (!truncated || am == fast_float::compute_float<Format>(scale, mantissa + 1))) {
    if (am.power2 == Format::infinite_power() ||
        (am.power2 == 0 && am.mantissa == 0 && mantissa != 0))
      return nullptr;
    fast_float::to_float(negative, am, value);
    return p;
  }
  fast_float::parsed_number_string number;
  number.exponent = scale;
  number.mantissa = mantissa;
  number.lastmatch = p;
  number.negative = negative;
  number.valid = true;
  number.too_many_digits = truncated;
  number.integer = fast_float::byte_span(first, static_cast<std::size_t>(wholeEnd - first));
  if (fraction)
    number.fraction =
        fast_float::byte_span(fraction, static_cast<std::size_t>(fractionEnd - fraction));
  const double v = decimal_detail::ExactValue(number, am);
  if (v - v != 0 || (v == 0 && mantissa != 0)) return nullptr;
  value = v;
  return p;
}

}  // namespace olma
