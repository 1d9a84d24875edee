/*
 * Converts between numbers and their text forms, and rounds exact halves to the even neighbour.
 * The functions keep no state of their own; the 16-bit conversion builds on the rounding, and the
 * text form for real numbers hands most whole values to the integer form.
 */
#include "ui/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace olma {

double TextValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Collects just the characters that fit, so strtod never sees forms such as "inf" or
  // hexadecimal.
  std::string num;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) num += text[i++];
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    num += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    num += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      num += text[i++];
      digits = true;
    }
  }
  if (!digits) return 0.0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    // The exponent counts only if digits follow: "3E+" is 3, "1.5D2" is 150. The D becomes "e",
    // which strtod knows.
    std::size_t j = i + 1;
    std::string exp = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp += text[j++];
    bool expDigits = false;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      exp += text[j++];
      expDigits = true;
    }
    if (expDigits) num += exp;
  }
  return std::strtod(num.c_str(), nullptr);
}

double RoundHalfEven(double value) {
  // Follows the current rounding mode, by default half to even: 2.5 gives 2, 3.5 gives 4.
  return std::nearbyint(value);
}

bool ToInt16(double value, int& out) {
  if (!std::isfinite(value)) return false;
  double r = RoundHalfEven(value);
  // Tested after rounding: 32767.4 fits, 32767.5 becomes 32768 and fails, leaving `out` unchanged.
  if (r < -32768.0 || r > 32767.0) return false;
  out = static_cast<int>(r);
  return true;
}

std::string NumberToText(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  return (value < 0 ? "-" : " ") + digits;
}

std::string NumberToText(double value) {
  // The limit keeps the cast in range; 3.0 gives " 3", 0.25 gives " 0.25".
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
    return NumberToText(static_cast<long long>(value));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7G", std::fabs(value));
  return std::string(value < 0 ? "-" : " ") + buf;
}

void FormatNumber(long long value, std::string& text, int width) {
  text = std::to_string(value < 0 ? -value : value);
  // 7 with width 3 gives "007"; 1234 with width 2 stays whole.
  if (width > 0 && static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
}

std::string FormatNumber(long long value, int width) {
  std::string t;
  FormatNumber(value, t, width);
  return t;
}

}  // namespace olma
