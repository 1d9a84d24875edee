/*
 * Cuts an open file into number and text items through one sliding buffer, whose unread bytes run
 * from pos_ to end_ and are followed by a NUL. Peek calls Fill when those bytes run out; once
 * ended_ is set, no more of the file is read until Open clears it. ReadNumberExact takes the
 * numbers the inline path in the header declines and hands the rest to ReadNumberSlow, with pos_
 * unmoved until an item is accepted. Each item reader also consumes the terminator, so the next
 * call starts at the next item.
 */
#include "draw/field_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "errors/error_handler.h"
#include "platform/error_numbers.h"
#include "platform/system.h"

namespace olma {

FieldReader::FieldReader(ErrorHandler& errors, System& sys, std::size_t bufferSize,
                         std::size_t maxItemBytes)
    : errors_(errors), sys_(sys), maxItem_(maxItemBytes) {
  // One byte more than the data for a sentinel that stops the scans of the fast path.
  buffer_.resize(std::max<std::size_t>(bufferSize, 2 * kLookahead) + 1);
  pos_ = end_ = buffer_.data();
  buffer_[0] = '\0';
}

FieldReader::~FieldReader() {
  if (fd_ >= 0) sys_.Close(fd_);
}

bool FieldReader::Open(const std::string& path) {
  Close();
  ended_ = false;
  cancelled_ = itemTooLong_ = false;
  // These offsets and flags outlive Close, so a caller can still ask where and why the reading
  // stopped; only a new Open resets them.
  consumed_ = longItemOffset_ = 0;
  lastCheck_ = std::chrono::steady_clock::now();
  pos_ = end_ = buffer_.data();
  buffer_[0] = '\0';
  int fd = -1;
  if (!errors_.Step([&] { return sys_.OpenRead(path, fd); })) return false;
  fd_ = fd;
  return true;
}

void FieldReader::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before the step runs, so that however the step ends, neither Release nor the
  // destructor closes the same descriptor again.
  fd_ = -1;
  errors_.Step([&] { return sys_.Close(fd); });
}

void FieldReader::Release() {
  if (fd_ >= 0) sys_.Close(fd_);
  fd_ = -1;
}

void FieldReader::StopReading() {
  // Must come before pos_ is reset: Offset() is worked out from pos_, and afterwards returns just
  // this stored stop position.
  consumed_ = Offset();
  ended_ = true;
  pos_ = end_ = buffer_.data();
  *end_ = '\0';
}

bool FieldReader::Keep(std::string& item, int c) {
  if (item.size() >= maxItem_) {
    itemTooLong_ = true;
    // Each character kept came from one byte, so the item's size leads back to its start: with a
    // limit of 4 and an item at offset 10, the fifth character is refused at offset 14, and 14 - 4
    // = 10.
    longItemOffset_ = Offset() - item.size();
    StopReading();
    return false;
  }
  item += static_cast<char>(c);
  Take();
  return true;
}

bool FieldReader::Fill() {
  if (ended_ || fd_ < 0) {
    ended_ = true;
    return pos_ < end_;
  }
  if (interrupt_) {
    // A clock read per buffer is cheap; the check itself (a look at the keyboard) is rationed.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastCheck_ >= std::chrono::milliseconds(50)) {
      lastCheck_ = now;
      if (interrupt_()) {
        cancelled_ = true;
        StopReading();
        return false;
      }
    }
  }
  char* base = buffer_.data();
  std::size_t left = static_cast<std::size_t>(end_ - pos_);
  // Counts the bytes about to be dropped from the front, which keeps Offset() the same across the
  // move.
  consumed_ += static_cast<std::uint64_t>(pos_ - base);
  if (pos_ != base) std::memmove(base, pos_, left);
  // Only an item longer than the whole buffer needs a bigger one.
  if (left + 1 >= buffer_.size()) {
    buffer_.resize(buffer_.size() * 2);
    base = buffer_.data();
  }
  pos_ = base;
  end_ = base + left;
  std::size_t got = 0;
  // One byte is held back for the NUL written at the end.
  const std::size_t room = buffer_.size() - 1 - left;
  if (!errors_.Step([&] { return sys_.Read(fd_, base + left, room, got); })) got = 0;
  if (got == 0) {
    ended_ = true;
  } else {
    char* fresh = base + left;
    // Only the new bytes need the search, as the older ones had theirs when they were read. With
    // the code at index 40 of 100 bytes, 40 are kept.
    if (void* z = std::memchr(fresh, 26, got)) {
      got = static_cast<std::size_t>(static_cast<char*>(z) - fresh);
      ended_ = true;
    }
    end_ = fresh + got;
  }
  *end_ = '\0';
  return pos_ < end_;
}

// A CR takes all LFs after it, and an LF takes a following CR with its LFs, but LF LF is two line
// ends: the second is left and makes an empty item.
void FieldReader::ConsumeLineEnd() {
  const int c = Peek();
  if (c == '\r') {
    Take();
    while (Peek() == '\n') Take();
  } else if (c == '\n') {
    Take();
    if (Peek() == '\r') {
      Take();
      while (Peek() == '\n') Take();
    }
  }
}

void FieldReader::ConsumeTerminator() {
  const int c = Peek();
  if (c == ',') {
    Take();
  } else if (c == '\r' || c == '\n') {
    // A blank merges with what follows, so "5 , 7" has one separator, while in "5,,7" the second
    // comma is left and ends an empty item.
    ConsumeLineEnd();
  } else if (c == ' ') {
    Take();
    int d = Peek();
    while (d == ' ' || d == '\t') {
      Take();
      d = Peek();
    }
    if (d == ',') {
      Take();
    } else if (d == '\r' || d == '\n') {
      ConsumeLineEnd();
    }
  }
}

double FieldReader::ReadNumberExact(SourcePlace where) {
  // Whole in the buffer and of the library's own form (no D, no leading +), the item converts
  // in place.
  const char* p = pos_;
  while (*p == ' ') ++p;
  const char* digits = p + (*p == '+' || *p == '-');
  const bool number = (*digits >= '0' && *digits <= '9') ||
                      (*digits == '.' && digits[1] >= '0' && digits[1] <= '9');
  // The digit test keeps out "inf" and "nan", which from_chars would accept, and "+-5", which
  // would pass as -5 once the plus is skipped.
  if (number) {
    double v;
    const char* start = p + (*p == '+');
    const auto r = std::from_chars(start, end_, v);
    // A number that touches end_ may go on in the next buffer, and "1.5D3" stops at the D, which
    // is no terminator; both are left to the slow way, as is a value out of range.
    if (r.ec == std::errc{} && r.ptr < end_ && IsTerminator(*r.ptr) &&
        static_cast<std::size_t>(r.ptr - p) <= maxItem_) {
      pos_ = const_cast<char*>(r.ptr);
      ConsumeTerminator();
      return v;
    }
  }
  return ReadNumberSlow(where);
}

double FieldReader::ReadNumberSlow(SourcePlace where) {
  // A read past the end is reported at the place that asked for the item; after a stop asked
  // for by the interrupt check nothing is read, and nothing failed.
  if (cancelled_) return 0.0;
  if (AtEnd()) {
    errors_.Fail(err::kInputPastEnd, where);
    return 0.0;
  }
  while (Peek() == ' ') Take();
  const std::uint64_t at = Offset();
  std::string item;
  for (int c = Peek(); c >= 0 && !IsTerminator(static_cast<char>(c)); c = Peek()) {
    if (!Keep(item, c)) return 0.0;
  }
  ConsumeTerminator();
  const double value = ItemValue(item.data(), item.data() + item.size());
  if (note_ && !PlainNumber(item, value)) note_(at, item, value);
  return value;
}

bool FieldReader::PlainNumber(const std::string& item, double value) {
  std::size_t p = 0;
  const std::size_t n = item.size();
  auto digits = [&] {
    const std::size_t from = p;
    while (p < n && item[p] >= '0' && item[p] <= '9') ++p;
    return p - from;
  };
  if (p < n && (item[p] == '+' || item[p] == '-')) ++p;
  const std::size_t mantissaFrom = p;
  std::size_t count = digits();
  if (p < n && item[p] == '.') {
    ++p;
    count += digits();
  }
  if (count == 0) return false;
  // Looks at the mantissa only, so it must run before p moves on: "0E5" counts as zero and is
  // plain, while "1E-400", which converts to 0, is not.
  const bool nonzero =
      item.find_first_of("123456789", mantissaFrom) < std::min(p, n) && p > mantissaFrom;
  if (p < n && (item[p] == 'E' || item[p] == 'e' || item[p] == 'D' || item[p] == 'd')) {
    ++p;
    if (p < n && (item[p] == '+' || item[p] == '-')) ++p;
    if (digits() == 0) return false;
  }
  if (p != n || !std::isfinite(value)) return false;
  return !(nonzero && value == 0.0);
}

double FieldReader::ItemValue(const char* begin, const char* end) {
  // The longest prefix of the form [sign] digits [. digits] [E|D [sign] digits].
  const char* p = begin;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  auto digit = [&](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
  // The item is rewritten in the form from_chars takes, without a plus and with e for D:
  // "-1.5D+03" becomes "-1.5e03".
  std::string text;
  if (negative) text += '-';
  int intDigits = 0, leadingFractionZeros = 0;
  bool any = false, nonzeroSeen = false;
  while (digit(p)) {
    if (*p != '0') nonzeroSeen = true;
    if (nonzeroSeen) ++intDigits;
    text += *p++;
    any = true;
  }
  if (p < end && *p == '.') {
    text += *p++;
    while (digit(p)) {
      if (*p != '0') nonzeroSeen = true;
      if (!nonzeroSeen) ++leadingFractionZeros;
      text += *p++;
      any = true;
    }
  }
  if (!any) return 0.0;
  long exponent = 0;
  if (p < end && (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd')) {
    const char* q = p + 1;
    bool expNegative = false;
    if (q < end && (*q == '+' || *q == '-')) expNegative = *q++ == '-';
    // Without a digit here the exponent is ignored, so "1E+" gives 1.
    if (digit(q)) {
      text += 'e';
      if (expNegative) text += '-';
      while (digit(q)) {
        // The cap keeps the exponent below 1000000, so a long run of digits cannot overflow it.
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
        text += *q++;
      }
      if (expNegative) exponent = -exponent;
    }
  }
  double value = 0.0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large becomes infinite, too small zero, as a decimal constant would.
    const long magnitude = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exponent;
    // from_chars does not say which way the value went out of range, so the decimal magnitude
    // decides: "1E400" gives 1 + 400, above 0, and "0.001E-400" gives -2 - 400, below it.
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
  }
  return value;
}

std::string FieldReader::ReadText(SourcePlace where) {
  if (cancelled_) return {};
  if (AtEnd()) {
    errors_.Fail(err::kInputPastEnd, where);
    return {};
  }
  while (Peek() == ' ') Take();
  std::string item;
  int c = Peek();
  if (c == '"') {
    Take();
    for (c = Peek(); c >= 0 && c != '"'; c = Peek()) {
      if (!Keep(item, c)) return {};
    }
    if (c == '"') Take();
    c = Peek();
    // Text directly behind the closing quote stays unread and begins the next item.
    if (c >= 0 && IsTerminator(static_cast<char>(c))) ConsumeTerminator();
    return item;
  }
  // Blanks do not end unquoted text: "Node 5, 7" gives "Node 5".
  for (; c >= 0 && c != ',' && c != '\r' && c != '\n'; c = Peek()) {
    if (!Keep(item, c)) return {};
  }
  ConsumeTerminator();
  return item;
}

void FieldReader::SkipLine() {
  // Only a CR that does not directly follow an LF ends the line.
  char previous = '\0';
  while (pos_ < end_ || Fill()) {
    auto* cr = static_cast<char*>(std::memchr(pos_, '\r', end_ - pos_));
    if (!cr) {
      // Carries the last byte over to the next buffer, where a CR may come first and have no byte
      // before it to look at.
      previous = end_[-1];
      pos_ = end_;
      continue;
    }
    const char before = cr > pos_ ? cr[-1] : previous;
    pos_ = cr + 1;
    if (before != '\n') {
      while (Peek() == '\n') Take();
      return;
    }
    previous = '\r';
  }
}

}  // namespace olma
