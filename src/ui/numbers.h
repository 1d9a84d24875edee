#pragma once
// Numbers held as text, and the conversions between text and numbers the program uses.

#include <cstdint>
#include <string>
#include <string_view>

namespace olma {

// The value of a number text: leading blanks skipped, then an optional sign, digits, a decimal
// point, an exponent with E or D; conversion stops at the first character that does not fit.
// An empty text, or one that does not start with a number, is 0.
double TextValue(std::string_view text);

// Nearest integer, an exact half going to the even neighbour.
double RoundHalfEven(double value);

// The same without a library call, for values well inside +-2^51: adding and removing
// 1.5 * 2^52 leaves the rounding to the hardware's default mode, which is half to even.
inline double RoundHalfEvenFast(double value) {
  constexpr double kShift = 6755399441055744.0;
  return (value + kShift) - kShift;
}

// Rounds half to even into a signed 16-bit integer; false when it does not fit (overflow).
bool ToInt16(double value, int& out);

// The standard number-to-text form: a leading blank for a value of 0 or more (a minus sign for
// a negative one), then the digits.
std::string NumberToText(long long value);
// The same for a real number: whole values without a decimal point.
std::string NumberToText(double value);

// Decimal digits of a non-negative value, zero-padded on the left to the width (0 = no padding).
void FormatNumber(long long value, std::string& text, int width);
std::string FormatNumber(long long value, int width);

}  // namespace olma
