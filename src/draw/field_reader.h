#pragma once
// Reads the items of a numbered data file: numbers, text items and skipped lines, with the
// separator rules the algorithm programs write to. The file is read through a large buffer;
// a Ctrl-Z (code 26) ends the file where it stands. Memory stays bounded by the buffer and the
// longest item kept: an item longer than kMaxItemBytes ends the reading at once.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draw/decimal.h"
#include "errors/error_handler.h"

namespace olma {

class ErrorHandler;
class System;

class FieldReader {
 public:
  // Far longer than any number or header line written by an algorithm program; a longer item
  // (a file of zero bytes, say) makes the file incorrect without reading on.
  static constexpr std::size_t kMaxItemBytes = 64 * 1024;

  FieldReader(ErrorHandler& errors, System& sys, std::size_t bufferSize = 64 * 1024,
              std::size_t maxItemBytes = kMaxItemBytes);
  ~FieldReader();
  FieldReader(const FieldReader&) = delete;
  FieldReader& operator=(const FieldReader&) = delete;

  // Opens the file through the error handler; false when the step was skipped.
  bool Open(const std::string& path);
  // Closes the file if it is open.
  void Close();
  // Closes the file without the error handler, for a way out that must not fail again.
  void Release();

  // Asked now and then while a large file is read (about every 50 ms); true stops the reading,
  // which from then on finds the file ended and reports cancelled().
  void SetInterrupt(std::function<bool()> check) { interrupt_ = std::move(check); }
  // The reading was stopped by the interrupt check.
  bool cancelled() const { return cancelled_; }
  // Told of every number item the reading does not take as it is written: text that is no
  // number or only begins with one, an empty item, a number too large or too small for a
  // double. For a checker; the drawing sets none, and only the slow way ever asks.
  using ItemNote = std::function<void(std::uint64_t offset, const std::string& item, double value)>;
  void SetItemNote(ItemNote note) { note_ = std::move(note); }
  // Whether the item is a plain decimal number, [sign] digits [. digits] [E|D [sign] digits],
  // whole, whose value is finite and, when any of its digits is not 0, not 0.
  static bool PlainNumber(const std::string& item, double value);

  // The reading stopped at an item longer than the longest allowed.
  bool itemTooLong() const { return itemTooLong_; }
  // Where in the file that item begins.
  std::uint64_t longItemOffset() const { return longItemOffset_; }

  // The offset in the file of the next byte to read; after a stop, of where the reading
  // stopped. Kept only per buffer, so that a failure can be placed afterwards at no cost.
  std::uint64_t Offset() const {
    return consumed_ + static_cast<std::uint64_t>(pos_ - buffer_.data());
  }

  // True when no character is left, or the next one is a Ctrl-Z, or the reading was stopped.
  bool AtEnd() {
    if (pos_ < end_) return false;
    return !Fill();
  }

  // A number item and its terminator. At the end of the file this is a read past the end
  // (error 62 through the error handler) and gives 0.
  [[gnu::always_inline]] double ReadNumber(SourcePlace where = SourcePlace::Current()) {
    if (end_ - pos_ < kLookahead && !ended_) Fill();
    // The usual item: a plain decimal number followed by its terminator, converted in place.
    // The byte after the data is a NUL, which stops every scan here; a number that runs into
    // it may go on in the next buffer, and takes the slow way.
    const char* p = pos_;
    while (*p == ' ') ++p;
    double v;
    const char* after = FastDecimal(p, end_, v);
    if (after && static_cast<std::size_t>(after - p) <= maxItem_) {
      // A single blank before the next item is the usual terminator; a comma or CR LF the
      // next. The NUL after the data counts as a byte that needs a closer look, so looking
      // one or two ahead stays in the buffer.
      if (after[0] == ' ' && !kNeedsLook[static_cast<unsigned char>(after[1])]) {
        pos_ = const_cast<char*>(after) + 1;
        return v;
      }
      if (IsTerminator(after[0])) {
        if (after[0] == ',') {
          pos_ = const_cast<char*>(after) + 1;
        } else if (after[0] == '\r' && after[1] == '\n' && after[2] != '\n' && after[2] != '\0') {
          pos_ = const_cast<char*>(after) + 2;
        } else {
          pos_ = const_cast<char*>(after);
          ConsumeTerminator();
        }
        return v;
      }
    }
    // Blanks are passed again there: the end test must see them, for blanks alone at the end
    // of the file are an item.
    return ReadNumberExact(where);
  }

  // A text item (a double-quoted one, or one up to the next comma or line end) and its
  // terminator. At the end of the file this is a read past the end, as for numbers.
  std::string ReadText(SourcePlace where = SourcePlace::Current());
  // The rest of the line, up to a CR that does not directly follow an LF, and its line end.
  void SkipLine();

  // The value of one number item as written, by the conversion rules of the data files.
  static double ItemValue(const char* begin, const char* end);

 private:
  static constexpr std::ptrdiff_t kLookahead = 256;
  static bool IsTerminator(char c) { return c == ' ' || c == ',' || c == '\r' || c == '\n'; }
  // The bytes after a blank that the separator rules may join to it (more blanks, a comma, a
  // line end), and the NUL that may be the buffer's end.
  static constexpr auto kNeedsLook = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {' ', '\t', ',', '\r', '\n', '\0'}) t[c] = true;
    return t;
  }();

  // Reads more of the file behind what is left; false when nothing is left at all.
  bool Fill();
  // The next character, or -1 at the end.
  int Peek() { return (pos_ < end_ || Fill()) ? static_cast<unsigned char>(*pos_) : -1; }
  void Take() { ++pos_; }
  // A number the usual way does not take, from pos_: long mantissas and far exponents by the
  // library's exact conversion, anything else (and a number across buffers) item by item.
  double ReadNumberExact(SourcePlace where);
  double ReadNumberSlow(SourcePlace where);
  // Consumes the terminator after an item as the separator rules say.
  void ConsumeTerminator();
  void ConsumeLineEnd();
  // Ends the reading here: what is left of the file counts as not there.
  void StopReading();
  // Appends one character to an item; false (and the reading stopped) past the longest allowed.
  bool Keep(std::string& item, int c);

  ErrorHandler& errors_;
  System& sys_;
  int fd_ = -1;
  bool ended_ = false;  // the file has no more bytes (or a Ctrl-Z was met)
  std::vector<char> buffer_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  std::uint64_t consumed_ = 0;  // bytes of the file before the buffer's first one
  std::uint64_t longItemOffset_ = 0;
  std::size_t maxItem_;
  std::function<bool()> interrupt_;
  ItemNote note_;
  std::chrono::steady_clock::time_point lastCheck_{};
  bool cancelled_ = false;
  bool itemTooLong_ = false;
};

}  // namespace olma
