#include "draw/data_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "draw/data_files.h"
#include "draw/field_reader.h"
#include "draw/geometry.h"
#include "errors/error_handler.h"
#include "platform/error_numbers.h"
#include "platform/system.h"
#include "screen/graphics_screen.h"
#include "state/program_state.h"
#include "ui/numbers.h"

namespace olma {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kNowhere = std::numeric_limits<std::uint64_t>::max();

// What ends an item for the reader: a tab does not.
bool IsSeparator(int c) {
  return c == ' ' || c == ',' || c == '\r' || c == '\n';
}
// What the reader skips before an item.
bool IsBlank(int c) {
  return c == ' ';
}

// The bytes of one file, read through a window: the explanations look at a few stretches once
// a reading has failed, mostly from front to back.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path) : in_(path, std::ios::binary) {}

  // The byte at `offset`, or -1 past the end.
  int At(std::uint64_t offset) {
    if (offset < start_ || offset >= start_ + window_.size()) {
      if (!Load(offset)) return -1;
    }
    return static_cast<unsigned char>(window_[offset - start_]);
  }

  // Line and column, both from 1, of `offset`: a line ends at an LF, or at a CR not followed
  // by one, so that CR LF, LF and CR files are all counted as an editor shows them.
  // Line ends are searched a window at a time, so that a line of gigabytes costs what reading
  // it costs, as it does the drawing.
  std::pair<std::uint64_t, std::uint64_t> Place(std::uint64_t offset) {
    std::uint64_t line = 1, lineStart = 0;
    for (std::uint64_t p = NextLineEnd(0, offset); p != kNowhere; p = NextLineEnd(p + 1, offset)) {
      if (At(p) == '\r' && At(p + 1) == '\n') continue;
      ++line;
      lineStart = p + 1;
    }
    return {line, offset - lineStart + 1};
  }

  // An LF that does not directly follow a CR.
  bool LoneLf(std::uint64_t p) { return At(p) == '\n' && (p == 0 || At(p - 1) != '\r'); }

  // The first LF alone before `limit`, or kNowhere.
  std::uint64_t FirstLoneLf(std::uint64_t limit) {
    for (std::uint64_t p = Next('\n', 0, limit); p != kNowhere; p = Next('\n', p + 1, limit))
      if (LoneLf(p)) return p;
    return kNowhere;
  }

  // Whether a lone LF lies in [begin, end).
  bool HasLoneLf(std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t p = Next('\n', begin, end); p != kNowhere; p = Next('\n', p + 1, end))
      if (LoneLf(p)) return true;
    return false;
  }

  // Whether `offset` starts a line.
  bool LineStart(std::uint64_t offset) {
    if (offset == 0) return true;
    const int before = At(offset - 1);
    return before == '\n' || (before == '\r' && At(offset) != '\n');
  }

  // The first item in [begin, end) after blanks: up to a separator, at most `limit` bytes.
  std::string Item(std::uint64_t begin, std::uint64_t end, std::uint64_t& at,
                   std::size_t limit = 40) {
    at = begin;
    while (at < end && IsBlank(At(at))) ++at;
    std::string item;
    for (std::uint64_t p = at; p < end && item.size() < limit; ++p) {
      const int c = At(p);
      if (c < 0 || IsSeparator(c)) break;
      item += static_cast<char>(c);
    }
    return item;
  }

  // The items on the line that holds `offset`.
  int ItemsOnLine(std::uint64_t offset) {
    std::uint64_t p = offset;
    while (!LineStart(p)) --p;
    int items = 0;
    bool inItem = false;
    for (int c = At(p); c >= 0 && c != '\r' && c != '\n'; c = At(++p)) {
      const bool separator = IsSeparator(c);
      if (!separator && !inItem) ++items;
      inItem = !separator;
    }
    return items;
  }

  // Whether [begin, end) holds something other than blanks and line ends.
  bool HasText(std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t p = begin; p < end; ++p) {
      const int c = At(p);
      if (c < 0) break;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return true;
    }
    return false;
  }

  // Whether the line from `begin` to its line end holds only items that start like numbers.
  bool LineOfNumbers(std::uint64_t begin) {
    bool any = false;
    std::uint64_t p = begin;
    for (int c = At(p); c >= 0 && c != '\r' && c != '\n'; c = At(p)) {
      if (IsSeparator(c)) {
        ++p;
        continue;
      }
      std::string item;
      for (; c >= 0 && !IsSeparator(c); c = At(++p)) item += static_cast<char>(c);
      const char* s = item.c_str();
      if (*s == '+' || *s == '-') ++s;
      if (*s == '.') ++s;
      if (*s < '0' || *s > '9') return false;
      any = true;
    }
    return any;
  }

 private:
  static constexpr std::uint64_t kWindow = 1 << 20;

  // The first of `c` or `d` in [from, end), or kNowhere; a window at a time.
  std::uint64_t Next(char c, std::uint64_t from, std::uint64_t end, char d = '\0') {
    while (from < end) {
      if (At(from) < 0) return kNowhere;  // loads the window that holds `from`
      const char* data = window_.data() + (from - start_);
      std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>(end - from, start_ + window_.size() - from));
      const void* hit = std::memchr(data, c, n);
      if (d != '\0') {
        const std::size_t before =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : n;
        if (const void* other = std::memchr(data, d, before)) hit = other;
      }
      if (hit) return from + static_cast<std::uint64_t>(static_cast<const char*>(hit) - data);
      from += n;
    }
    return kNowhere;
  }
  // The first CR or LF in [from, end), or kNowhere.
  std::uint64_t NextLineEnd(std::uint64_t from, std::uint64_t end) {
    return Next('\n', from, end, '\r');
  }

  bool Load(std::uint64_t offset) {
    if (!in_) in_.clear();
    start_ = offset - offset % kWindow;
    window_.resize(kWindow);
    in_.seekg(static_cast<std::streamoff>(start_));
    in_.read(window_.data(), static_cast<std::streamsize>(kWindow));
    window_.resize(static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0)));
    in_.clear();
    return offset < start_ + window_.size();
  }

  std::ifstream in_;
  std::vector<char> window_;
  std::uint64_t start_ = 0;
};

// One explained failure: where in the file (kNowhere for the file as a whole) and why.
struct Finding {
  std::uint64_t offset = kNowhere;
  std::string text;
};

using Part = ReadTrace::Part;

std::string Count(long long n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A size in plain figures: whole MiB, or KiB below one MiB, rounded up.
std::string Size(std::uint64_t bytes) {
  constexpr std::uint64_t kMib = std::uint64_t{1} << 20;
  if (bytes >= kMib) return std::to_string((bytes + kMib - 1) / kMib) + " MiB";
  return std::to_string((bytes + 1023) / 1024) + " KiB";
}

const char* const kLoneLf = "line ends in LF alone; CR LF expected";

// The end of the file where a reading met it, with the Ctrl-Z that made it end there.
Finding AtEnd(FileBytes& bytes, std::uint64_t offset, const std::string& text) {
  if (bytes.At(offset) == 26) return {offset, text + "; a Ctrl-Z (code 26) ends the file here"};
  return {offset, text};
}

// A Ctrl-Z where the reading met the end, with more of the file after it: the reader stops at a
// Ctrl-Z, so whatever else may be wrong, this is why the file ran out.
bool CtrlZCut(FileBytes& bytes, std::uint64_t offset, Finding& found) {
  if (bytes.At(offset) != 26 || !bytes.HasText(offset + 1, offset + 1 + (1 << 16))) return false;
  found = {offset, "a Ctrl-Z (code 26) ends the file here, and what follows it is not read"};
  return true;
}

// The LF that made a skipped line run on over more lines than one; false when none did.
bool LoneLfFinding(FileBytes& bytes, std::uint64_t limit, Finding& found) {
  const std::uint64_t lf = bytes.FirstLoneLf(limit);
  if (lf == kNowhere) return false;
  found = {lf, kLoneLf};
  return true;
}

Finding ExplainCount(FileBytes& bytes, const ReadTrace& trace, const SetReading& r, int count,
                     const std::string& referenceName, int reference) {
  std::uint64_t at = 0;
  std::string item;
  for (const auto& s : trace.stretches)
    if (s.part == Part::kCount) item = bytes.Item(s.begin, s.end, at);
  if (r.countOverflow)
    return {at, "the node count must be a whole number from 2 to 32767; found " + item};
  // The drawing compares with the reference before it looks at the count itself; a count that
  // is no count at all is the better news.
  if (r.fault == SetFault::kCountDiffers && count >= 2)
    return {at, "the node count is " + std::to_string(count) + " here but " +
                    std::to_string(reference) + " in " + referenceName +
                    "; every set of the range must have the same node counts"};
  if (item.empty()) {
    return {at, "the node count was expected here (a whole number of at least 2); found " +
                    std::string(bytes.At(at) == '\r' || bytes.At(at) == '\n' ? "an empty line"
                                                                             : "no number")};
  }
  const char* s = item.c_str();
  if (*s == '+' || *s == '-') ++s;
  if (*s == '.') ++s;
  if (*s < '0' || *s > '9')
    return {at, "the node count must be a number of at least 2; found \"" + item + "\""};
  std::string found = item;
  const double value = FieldReader::ItemValue(item.data(), item.data() + item.size());
  if (value != std::floor(value)) found += ", which rounds to " + std::to_string(count);
  return {at, "the node count must be at least 2; found " + found};
}

Finding ExplainStepFile(FileBytes& bytes, const ReadTrace& trace, const SetReading& r, int count) {
  Finding cut;
  if (CtrlZCut(bytes, r.offset, cut)) return cut;
  switch (r.fault) {
    case SetFault::kNoCount:
      if (bytes.At(0) < 0) return {0, "the file is empty; line 1 must hold the node count"};
      return AtEnd(bytes, r.offset, "the node count was expected here");
    case SetFault::kNoSpacings:
      return AtEnd(bytes, r.offset,
                   "the file ends after the node count; a comment line and then " +
                       Count(count, "spacing", "spacings") + " must follow");
    case SetFault::kTooFewSpacings: {
      Finding found;
      for (const auto& s : trace.stretches) {
        if (s.part != Part::kSkippedLine) continue;
        if (bytes.HasLoneLf(s.begin, s.end) && LoneLfFinding(bytes, s.end, found)) return found;
        // A line of numbers right after the count was the comment line the reader skipped.
        if (r.item == 1 && bytes.LineStart(s.begin) && bytes.LineOfNumbers(s.begin))
          return {s.begin,
                  "this line is skipped as the comment line; a comment line must come between "
                  "the node count and the spacings"};
      }
      return AtEnd(bytes, r.offset,
                   "the file ends after " + std::to_string(r.item - 1) + " of the " +
                       Count(count, "spacing", "spacings") + " (the last one is not used, but " +
                       "must be there)");
    }
    default:
      return AtEnd(bytes, r.offset, "the reading stops here");
  }
}

// The first place where the reading of a field file took more of the file than the format
// means it to, which is why it ran out of file; false when the reading did nothing unusual.
bool FirstOverrun(FileBytes& bytes, const ReadTrace& trace, int nx, std::uint64_t limit,
                  Finding& found) {
  int row = 0;
  // A row with more values than x nodes is harmless alone, as the rest of its line is skipped;
  // when the reading goes wrong after it, the merged line is the likely cause.
  Finding longRow;
  auto structural = [&](Finding f) {
    found = longRow.offset != kNowhere ? longRow : std::move(f);
    return true;
  };
  for (const auto& s : trace.stretches) {
    switch (s.part) {
      case Part::kHeaderItem: {
        std::uint64_t at = s.begin;
        while (at < s.end && IsBlank(bytes.At(at))) ++at;
        if (bytes.At(at) != '"') break;
        std::uint64_t p = at + 1;
        while (p < s.end && bytes.At(p) != '"' && bytes.At(p) != '\r' && bytes.At(p) != '\n') ++p;
        if (p < s.end && bytes.At(p) != '"') {
          const auto to = bytes.Place(s.end).first;
          found = {at, "a double quote starts a quoted item that runs on to line " +
                           std::to_string(to) + "; header lines must not hold double quotes"};
          return true;
        }
        break;
      }
      case Part::kSkippedLine:
        if (bytes.HasLoneLf(s.begin, s.end) && LoneLfFinding(bytes, limit, found)) return true;
        break;
      case Part::kRow: {
        ++row;
        // An empty line within a row's values: it was read as a value.
        int items = 0;
        bool lineStart = bytes.LineStart(s.begin), inItem = false, tab = false;
        std::uint64_t lineEndAt = s.begin;
        for (std::uint64_t p = s.begin; p < s.end; ++p) {
          const int c = bytes.At(p);
          if (c < 0) break;
          if (lineStart && (c == '\r' || c == '\n')) {
            if ((c == '\n' || (p > 0 && bytes.LoneLf(p - 1))) && LoneLfFinding(bytes, limit, found))
              return true;
            if (items == 0) {
              return structural(
                  {p, "row " + std::to_string(row) + " was expected here; found an empty line" +
                          (row == 1 ? " (the rows follow the ten header lines and one line "
                                      "that is skipped)"
                                    : " (only one empty line follows each row)")});
            }
            if (items < nx) {
              return structural({lineEndAt, "row " + std::to_string(row) + " has " +
                                                Count(items, "value", "values") + "; " +
                                                std::to_string(nx) +
                                                " expected, one for each x node" +
                                                (tab ? " (a tab does not separate values)" : "")});
            }
          }
          const bool separator = IsSeparator(c);
          if (!separator && !inItem) ++items;
          inItem = !separator;
          tab = tab || c == '\t';
          if ((c == '\r' || c == '\n') && !lineStart && p > s.begin) {
            const int before = bytes.At(p - 1);
            if (before != '\r' && before != '\n') lineEndAt = p;
          }
          if (c == '\n') {
            lineStart = true;
          } else if (c == '\r') {
            lineStart = bytes.At(p + 1) != '\n';
          } else {
            lineStart = false;
          }
        }
        break;
      }
      case Part::kRowSeparator:
        if (bytes.HasLoneLf(s.begin, s.end) && LoneLfFinding(bytes, limit, found)) return true;
        if (bytes.LineStart(s.begin) && bytes.HasText(s.begin, s.end))
          return structural({s.begin, "a row must be followed by an empty line"});
        if (longRow.offset == kNowhere && bytes.HasText(s.begin, s.end)) {
          std::uint64_t at = s.begin;
          bytes.Item(s.begin, s.end, at);
          longRow = {at, "row " + std::to_string(row) + " has " +
                             Count(bytes.ItemsOnLine(s.begin), "value", "values") + "; " +
                             std::to_string(nx) + " expected, one for each x node"};
        }
        break;
      default:
        break;
    }
  }
  return false;
}

Finding ExplainFieldFile(FileBytes& bytes, const ReadTrace& trace, const SetReading& r, int nx,
                         int ny) {
  Finding found;
  if (CtrlZCut(bytes, r.offset, found) || FirstOverrun(bytes, trace, nx, r.offset, found))
    return found;
  switch (r.fault) {
    case SetFault::kTooFewHeaderItems:
      if (bytes.At(0) < 0) return {0, "the file is empty; ten header lines were expected"};
      return AtEnd(
          bytes, r.offset,
          "the file ends after " + std::to_string(r.item - 1) + " of the ten header lines");
    case SetFault::kNoSkippedLine:
      return AtEnd(bytes, r.offset,
                   "the file ends after the ten header lines; one line that is skipped, then the "
                   "rows must follow");
    case SetFault::kTooFewValues:
      if (r.row == 1 && r.item == 1)
        return AtEnd(bytes, r.offset,
                     "the file ends before the first row; " + Count(ny, "row", "rows") + " of " +
                         Count(nx, "value", "values") + " were expected");
      if (r.item == 1)
        return AtEnd(bytes, r.offset,
                     "the file ends after " + std::to_string(r.row - 1) + " of the " +
                         Count(ny, "row", "rows") + " (one row for each y node)");
      return AtEnd(bytes, r.offset,
                   "the file ends in row " + std::to_string(r.row) + " after " +
                       std::to_string(r.item - 1) + " of its " + Count(nx, "value", "values"));
    case SetFault::kNoLineAfterRow:
      return AtEnd(bytes, r.offset,
                   "a row must be followed by an empty line, the last row too; the file ends "
                   "here");
    default:
      return AtEnd(bytes, r.offset, "the reading stops here");
  }
}

// A run-time error number with what it means, as the error line would number it.
std::string ErrorWords(int number) {
  const char* words = "";
  switch (number) {
    case err::kFileNotFound:
      words = ": file not found";
      break;
    case err::kPathNotFound:
      words = ": path not found";
      break;
    case err::kPathFileAccess:
      words = ": access denied";
      break;
    case err::kDeviceIo:
      words = ": device input/output error";
      break;
    case err::kDiskNotReady:
      words = ": device not ready";
      break;
    case err::kMediaError:
      words = ": media error";
      break;
    case err::kTooManyFiles:
      words = ": too many open files";
      break;
    case err::kOutOfMemory:
      words = ": out of memory";
      break;
    default:
      break;
  }
  return "error " + std::to_string(number) + words;
}

const char* const kTooLong =
    "an item runs on for more than 65536 bytes: no blank, comma or line end ends it";

// What a file that cannot be opened as a data file is, in plain words.
std::string NotOpened(const std::string& path, int error) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return "not found";
  if (fs::is_directory(st)) return "is a folder, not a data file";
  if (fs::is_fifo(st)) return "is a named pipe, not a regular file";
  if (fs::is_character_file(st) || fs::is_block_file(st)) return "is a device, not a regular file";
  if (fs::is_socket(st)) return "is a socket, not a regular file";
  if (!fs::is_regular_file(st)) return "is not a regular file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be opened: ") + std::strerror(errno);
  ::close(fd);
  return "cannot be opened (" + ErrorWords(error) + ")";
}

// A value as the messages show it: seven significant digits, the way a person writes it.
std::string Shown(double value) {
  std::ostringstream out;
  out << std::setprecision(7) << value;
  return out.str();
}

// An item as the messages quote it: tabs and other control bytes made visible, long ones cut.
std::string Quoted(const std::string& item) {
  std::string shown = "\"";
  for (std::size_t k = 0; k < item.size() && k < 40; ++k) {
    const auto c = static_cast<unsigned char>(item[k]);
    if (c == '\t') {
      shown += "\\t";
    } else if (c < 32 || c == 127) {
      static const char kHex[] = "0123456789ABCDEF";
      shown += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown + (item.size() > 40 ? "...\"" : "\"");
}

// Whether the item begins with the digits of a number, as the reader's conversion takes them.
bool StartsWithNumber(const std::string& item) {
  std::size_t p = item[0] == '+' || item[0] == '-' ? 1 : 0;
  if (p < item.size() && item[p] == '.') ++p;
  return p < item.size() && item[p] >= '0' && item[p] <= '9';
}

// A number item the reader did not take as it is written, in the words of what it did instead.
// `fatal` when it stops the drawing (an infinite value or spacing).
Finding NoteFinding(FileBytes& bytes, std::uint64_t offset, const std::string& item, double value,
                    bool field, bool& fatal) {
  fatal = false;
  if (item.empty()) {
    // What stands on either side of the empty item: a comma, or the end or start of a line.
    std::uint64_t p = offset;
    while (p > 0 && IsBlank(bytes.At(p - 1))) --p;
    const bool commaBefore = p > 0 && bytes.At(p - 1) == ',';
    const bool commaAfter = bytes.At(offset) == ',';
    const char* what = commaBefore && commaAfter ? "two commas with no number between them make "
                                                   "an empty item"
                       : commaBefore ? "a comma at the end of a line leaves an empty item before "
                                       "the line end"
                       : commaAfter  ? "a comma at the start of a line leaves an empty item "
                                       "before it"
                                     : "an empty line where a value belongs is an empty item";
    return {offset, std::string(what) + "; the drawing reads it as 0"};
  }
  if (FieldReader::PlainNumber(item, 1.0)) {
    if (std::isinf(value)) {
      fatal = true;
      return {offset, item + " is too large a number (it reads as infinite); the drawing cannot " +
                          (field ? "scale the field to it" : "place the nodes with it")};
    }
    return {offset, item + " is too small a number; the drawing reads it as 0"};
  }
  if (!StartsWithNumber(item)) {
    std::string lower;
    for (char c : item) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower[0] == '+' || lower[0] == '-') lower.erase(0, 1);
    if (lower == "nan" || lower.rfind("inf", 0) == 0 || lower.rfind("nan(", 0) == 0)
      return {offset, Quoted(item) +
                          " is no number the drawing knows (it has no NaN or infinity); it reads "
                          "it as 0"};
    return {offset, Quoted(item) + " is not a number; the drawing reads it as 0"};
  }
  if (item.find('\t') != std::string::npos)
    return {offset, "a tab does not separate numbers: " + Quoted(item) +
                        " is read as the one number " + Shown(value)};
  return {offset, Quoted(item) + " is not a number; the drawing reads its beginning, " +
                      Shown(value) + ", and drops the rest"};
}

// The first header line the reading did not take as one whole item, and how many items late
// the rest of the file is read because of such lines.
bool HeaderShift(FileBytes& bytes, const ReadTrace& trace, Finding& found) {
  int late = 0;
  found = {};
  for (const auto& s : trace.stretches) {
    if (s.part != Part::kHeaderItem) continue;
    std::uint64_t at = s.begin;
    while (at < s.end && IsBlank(bytes.At(at))) ++at;
    const int last = s.end > s.begin ? bytes.At(s.end - 1) : -1;
    const bool endsLine = (last == '\r' || last == '\n') && bytes.LineStart(s.end);
    if (endsLine && bytes.At(at) == '"' && found.offset == kNowhere) {
      // A quoted item that takes in the line ends before its closing quote.
      std::uint64_t p = at + 1;
      while (p < s.end && bytes.At(p) != '"' && bytes.At(p) != '\r' && bytes.At(p) != '\n') ++p;
      if (p < s.end && bytes.At(p) != '"') {
        found = {at, "a double quote starts a quoted item that runs on to line " +
                         std::to_string(bytes.Place(s.end).first - 1) +
                         "; the lines between are read as one item, so the field is read early"};
        return true;
      }
    }
    if (endsLine) continue;
    ++late;
    if (found.offset != kNowhere) continue;
    if (bytes.At(at) == '"') {
      found = {at,
               "a double quote starts a quoted item here; what follows its closing quote is read "
               "as the next item"};
    } else {
      std::uint64_t comma = at;
      while (comma < s.end && bytes.At(comma) != ',') ++comma;
      found = {comma,
               "a comma in a header line ends the item here; the rest of the line is read as the "
               "next item"};
    }
  }
  if (late == 0) return false;
  found.text += late == 1 ? ", so the field is read one item late"
                          : ", so the field is read " + std::to_string(late) + " items late";
  return true;
}

// The first byte after `from` that is more than blanks, line ends or a Ctrl-Z's end of file.
std::uint64_t TextAfter(FileBytes& bytes, std::uint64_t from) {
  for (std::uint64_t p = from;; ++p) {
    const int c = bytes.At(p);
    if (c < 0 || c == 26) return kNowhere;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return p;
  }
}

// The offset of item `k` (from 1) in a stretch of numbers.
std::uint64_t ItemAt(FileBytes& bytes, const ReadTrace::Stretch& s, int k) {
  std::uint64_t p = s.begin;
  for (int n = 1;; ++n) {
    while (p < s.end && IsSeparator(bytes.At(p))) ++p;
    if (n == k || p >= s.end) return p;
    while (p < s.end && !IsSeparator(bytes.At(p))) ++p;
  }
}

const char* ErrorExit(int number) {
  switch (number) {
    case err::kOverflow:
      return "the drawing stops with error 6 (overflow)";
    case err::kSubscriptOutOfRange:
      return "the drawing stops with error 9 (subscript out of range)";
    default:
      return "the drawing stops with error 11 (division by zero)";
  }
}

// Rounding into 16 bits as the drawing's checked conversion does; false where it fails there.
bool Round16(double value, int& out) {
  if (!(value > -65536.0 && value < 65536.0)) return false;
  const double r = RoundHalfEvenFast(value);
  if (r < -32768.0 || r > 32767.0) return false;
  out = static_cast<int>(r);
  return true;
}

// What one row of a set's field holds at its ends: the smallest and the largest value.
struct RowExtent {
  double low = 0, high = 0;
};

// What the checker keeps of one set for the checks over the whole range.
struct SetRecord {
  int number = 0;
  std::string names[3];
  bool fatal = false, misread = false;
  std::vector<double> steps[2];
  ReadTrace::Stretch spacings[2] = {{Part::kSpacings, 0, 0}, {Part::kSpacings, 0, 0}};
  std::vector<RowExtent> rows;
};

class Checker {
 public:
  Checker(const FileNames& files, System& sys, std::ostream& out, std::vector<CheckView> views)
      : files_(files), sys_(sys), out_(out), file_(errors_, sys), views_(std::move(views)) {
    // No one answers an error line here: each failure is noted and the step skipped.
    errors_.SetErrorLine([this](int number, int) {
      if (error_ == 0) error_ = number;
      return ErrorHandler::Answer::kSkip;
    });
    std::error_code ec;
    folder_ = fs::current_path(ec);
    file_.SetItemNote([this](std::uint64_t offset, const std::string& item, double value) {
      // A file of nothing but words is told in full by its count; the places kept are plenty.
      if (notes_.size() < 10000) {
        notes_.push_back({offset, item, value});
      } else {
        ++notesLeftOut_;
      }
    });
  }

  // Checks one set; false when it would not draw. Its findings are printed at once.
  bool Check(int n, bool first) {
    SetRecord set;
    set.number = n;
    const std::string numberText = FormatNumber(n, 3);
    for (int e = 0; e < 3; ++e) set.names[e] = SetFileName(files_, numberText, e);
    const bool read = Read(set, first);
    if (!read) set.fatal = true;
    if (read) records_.push_back(std::move(set));
    return read;
  }

  // What the drawing meets after its scan has accepted every set: it scales by the range of
  // values, draws on the grid of the last set read, and places every node on the screen. False
  // when it would not draw there; sets whose picture would differ from their files are marked.
  bool CheckRange(int begin) {
    if (records_.empty()) return true;
    bool fine = true;
    const SetRecord& last = records_.back();
    if (low_ == high_) {
      Report(SetFileName(files_, FormatNumber(begin, 3), 2), kNowhere,
             "every field value of the range is " + Shown(low_) +
                 "; the drawing needs at least two different values");
      fine = false;
    } else if (!std::isfinite(high_ - low_)) {
      Report(highName_, kNowhere,
             "the field values run from " + Shown(low_) + " to " + Shown(high_) +
                 ", a span beyond the largest number, so they cannot be scaled to the screen; " +
                 ErrorExit(err::kOverflow));
      fine = false;
    } else {
      for (const CheckView& v : views_) {
        const DrawingGeometry g =
            MakeGeometry(MakeLayout(v.width, v.height, v.textHeight, v.framed));
        if (std::isfinite(g.hZ / (high_ - low_))) continue;
        Report(highName_, kNowhere,
               "the field values of the range span only " + Shown(high_ - low_) + " (from " +
                   Shown(low_) + " to " + Shown(high_) +
                   "), too little to scale the picture's height by; " + ErrorExit(err::kOverflow));
        fine = false;
        break;
      }
    }
    double span[2] = {0, 0};
    for (int e = 0; e < 2; ++e) {
      const std::vector<double>& steps = last.steps[e];
      for (std::size_t k = 1; k + 1 < steps.size(); ++k) span[e] += steps[k];
      const char* what = e == 0 ? "width" : "depth";
      // The most the drawing scales a span to: a row's width, and the rise of the base.
      const double room = e == 0 ? 423.0 : 220.0;
      std::string problem;
      if (span[e] == 0) {
        problem = std::string("the spacings add up to 0, so the grid has no ") + what +
                  " (the drawing takes its grid from the last set)";
      } else if (!std::isfinite(span[e])) {
        problem =
            "the spacings add up to more than the largest number, so the nodes have no "
            "place on the screen; " +
            std::string(ErrorExit(err::kOverflow));
      } else if (!std::isfinite(room / span[e])) {
        problem = "the spacings add up to only " + Shown(span[e]) + ", too little to scale the " +
                  "picture's " + what + " by; " + ErrorExit(err::kOverflow);
      }
      if (!problem.empty()) {
        Report(last.names[e], kNowhere, problem);
        fine = false;
      }
    }
    if (!fine) return false;
    fine = CheckGeometry(span[0], span[1]);
    if (!fine) return false;
    CheckSameGrid();
    return true;
  }

  // The sets whose picture would not be what their files say.
  int Misread() const {
    int n = 0;
    for (const SetRecord& r : records_) n += r.misread && !r.fatal;
    return n;
  }

 private:
  struct Note {
    std::uint64_t offset;
    std::string item;
    double value;
  };

  // Reads the set's three files; false when it would not draw. Prints what it found.
  bool Read(SetRecord& set, bool first) {
    if (!Complete(set.names)) return false;
    for (int e = 0; e < 2; ++e) {
      Axis& axis = axes_[e];
      const std::string& name = set.names[e];
      // The range's first set sets the counts the others must match; when it cannot, the first
      // set that can stands in for it, so that the later sets are still compared.
      const bool takes = first || axis.referenceName.empty();
      const int before = axis.reference;
      ReadTrace trace;
      error_ = 0;
      notes_.clear();
      notesLeftOut_ = 0;
      const SetReading r = ReadStepFile(file_, countErrors_, name, takes, axis.reference,
                                        axis.count, set.steps[e], &trace);
      // Spacings are numbered from 1 here, as the messages count them.
      set.steps[e].insert(set.steps[e].begin(), 0.0);
      const bool countTooLong = r.fault == SetFault::kItemTooLong && trace.stretches.size() < 2;
      const bool badCount = r.countOverflow || r.fault == SetFault::kCountBelowTwo ||
                            r.fault == SetFault::kCountDiffers;
      if (takes) {
        if (!badCount && !countTooLong && r.fault != SetFault::kNoCount && error_ == 0) {
          axis.referenceName = Shown(name);
        } else {
          axis.reference = before;
        }
      }
      const std::uint64_t end = file_.Offset();
      file_.Release();
      if (error_ != 0) {
        Report(name, kNowhere, "cannot be read (" + ErrorWords(error_) + ")");
        return false;
      }
      FileBytes bytes(name);
      if (r.fault != SetFault::kNone || r.countOverflow) {
        Finding found;
        if (r.fault == SetFault::kItemTooLong) {
          found = {r.offset, kTooLong};
        } else if (badCount) {
          found = ExplainCount(bytes, trace, r, axis.count, axis.referenceName, axis.reference);
        } else {
          found = ExplainStepFile(bytes, trace, r, axis.count);
        }
        Report(name, found.offset, found.text, &bytes);
        return false;
      }
      for (const auto& s : trace.stretches)
        if (s.part == Part::kSpacings) set.spacings[e] = s;
      std::vector<Finding> findings;
      bool fatal = TakeNotes(bytes, false, findings);
      for (const auto& s : trace.stretches) {
        if (s.part != Part::kCount) continue;
        std::uint64_t at = 0;
        const std::string item = bytes.Item(s.begin, s.end, at);
        const double value = FieldReader::ItemValue(item.data(), item.data() + item.size());
        if (FieldReader::PlainNumber(item, value) && value != axis.count)
          findings.push_back({at, "the node count " + item +
                                      " is not a whole number; the "
                                      "drawing reads it as " +
                                      std::to_string(axis.count)});
      }
      if (const std::uint64_t more = TextAfter(bytes, end); more != kNowhere)
        findings.push_back({more, "the drawing reads no further than the " +
                                      Count(axis.count, "spacing", "spacings") +
                                      " of the node count: what is written from here on is not "
                                      "read"});
      ReportAll(name, findings, bytes);
      set.misread = set.misread || !findings.empty();
      if (fatal) return false;
    }
    return ReadField(set);
  }

  bool ReadField(SetRecord& set) {
    const int nx = axes_[0].count, ny = axes_[1].count;
    const std::string& name = set.names[2];
    const std::uint64_t tableBytes = FieldTableBytes(nx, ny);
    if (!TablesFit(tableBytes, sys_)) {
      const std::uint64_t free = sys_.Memory().dynamicData;
      Report(name, kNowhere,
             "the field of " + std::to_string(nx) + " x " + std::to_string(ny) + " nodes needs " +
                 Size(tableBytes) + ", more than " +
                 (tableBytes > kMaxTableBytes ? "the " + Size(kMaxTableBytes) + " a set may take"
                                              : "the " + Size(free) + " of memory free"));
      return false;
    }
    // One row at a time is enough to judge the values; the drawing holds them all.
    std::vector<double> row(static_cast<std::size_t>(nx), 0.0);
    set.rows.assign(static_cast<std::size_t>(ny) + 1, RowExtent{});
    double low = low_, high = high_;
    ReadTrace trace;
    error_ = 0;
    notes_.clear();
    notesLeftOut_ = 0;
    const SetReading r = ReadFieldFile(
        file_, name, nx, ny, header_, [&](int) { return row.data(); },
        [&](int i) {
          RowExtent& x = set.rows[static_cast<std::size_t>(i) + 1];
          x.low = x.high = row[0];
          // The drawing's own comparisons, which pass over a value that is no number.
          for (int j = 0; j < nx; ++j) {
            if (row[j] < x.low) x.low = row[j];
            if (row[j] > x.high) x.high = row[j];
          }
          return true;
        },
        &trace);
    const std::uint64_t end = file_.Offset();
    file_.Release();
    if (error_ != 0) {
      Report(name, kNowhere, "cannot be read (" + ErrorWords(error_) + ")");
      return false;
    }
    FileBytes bytes(name);
    Finding shift;
    const bool shifted = HeaderShift(bytes, trace, shift);
    if (r.fault != SetFault::kNone) {
      const Finding found = r.fault == SetFault::kItemTooLong
                                ? Finding{r.offset, kTooLong}
                                : ExplainFieldFile(bytes, trace, r, nx, ny);
      // A header line read as two items is why the rest went wrong; it is said first.
      if (shifted && shift.offset < found.offset) Report(name, shift.offset, shift.text, &bytes);
      Report(name, found.offset, found.text, &bytes);
      return false;
    }
    std::vector<Finding> findings;
    bool fatal = false;
    if (shifted) {
      // What follows is read out of step: its own findings would only repeat this one.
      findings.push_back(shift);
    } else {
      fatal = TakeNotes(bytes, true, findings);
      int rowNumber = 0;
      for (const auto& s : trace.stretches) {
        if (s.part == Part::kRow) ++rowNumber;
        if (s.part != Part::kRowSeparator || !bytes.HasText(s.begin, s.end)) continue;
        std::uint64_t at = s.begin;
        bytes.Item(s.begin, s.end, at);
        if (bytes.LineStart(s.begin)) {
          findings.push_back({at, "this line is skipped as the empty line after row " +
                                      std::to_string(rowNumber) + ": what it holds is not read"});
        } else {
          findings.push_back(
              {at, "row " + std::to_string(rowNumber) + " has " +
                       Count(bytes.ItemsOnLine(s.begin), "value", "values") + "; " +
                       std::to_string(nx) + " expected, one for each x node; the drawing reads " +
                       "the first " + std::to_string(nx) + " and skips the rest of the line"});
        }
      }
      if (const std::uint64_t more = TextAfter(bytes, end); more != kNowhere)
        findings.push_back({more, "the drawing reads no further than the " +
                                      Count(ny, "row", "rows") +
                                      " of the y nodes: what is written from here on is not read"});
    }
    ReportAll(name, findings, bytes);
    set.misread = set.misread || !findings.empty();
    if (fatal) return false;
    for (int i = 1; i <= ny; ++i) {
      const RowExtent& x = set.rows[static_cast<std::size_t>(i)];
      if (x.low < low) low = x.low;
      if (x.high > high) {
        high = x.high;
        highName_ = name;
      }
    }
    if (highName_.empty()) highName_ = name;
    low_ = low;
    high_ = high;
    return true;
  }

  // The notes of the file just read as findings, in file order; true when one stops the drawing.
  bool TakeNotes(FileBytes& bytes, bool field, std::vector<Finding>& findings) {
    bool any = false;
    leftOut_ = notesLeftOut_;
    for (const Note& n : notes_) {
      bool fatal = false;
      findings.push_back(NoteFinding(bytes, n.offset, n.item, n.value, field, fatal));
      any = any || fatal;
    }
    notes_.clear();
    notesLeftOut_ = 0;
    return any;
  }

  // Every node of every set on the screen of every view, as the drawing places it. False when
  // the drawing would stop; rows drawn partly off the screen mark their sets.
  bool CheckGeometry(double spanX, double spanY) {
    const SetRecord& last = records_.back();
    const int nx = axes_[0].count, ny = axes_[1].count;
    FileBytes xBytes(last.names[0]), yBytes(last.names[1]);
    // Findings by place and text, with the views they hold in.
    struct Placed {
      int file;
      Finding finding;
      std::vector<std::string> views;
      bool fatal;
    };
    std::vector<Placed> placed;
    auto add = [&](int file, Finding f, const CheckView& v, bool fatal) {
      for (Placed& p : placed) {
        if (p.file == file && p.finding.offset == f.offset && p.finding.text == f.text) {
          p.views.push_back(ViewName(v));
          return;
        }
      }
      if (placed.size() < 40) placed.push_back({file, std::move(f), {ViewName(v)}, fatal});
    };
    auto spacingAt = [&](int e, int k) {
      FileBytes& b = e == 0 ? xBytes : yBytes;
      return ItemAt(b, last.spacings[e], k);
    };
    for (const CheckView& v : views_) {
      const DrawingLayout l = MakeLayout(v.width, v.height, v.textHeight, v.framed);
      const DrawingGeometry q = MakeGeometry(l);
      const int columns = v.width, bottom = l.height - 1;
      // The drawing's own arithmetic, step by step in its order.
      const double zScale = q.hZ / (high_ - low_);
      const double sx = q.wX / spanX, sy = q.wY / spanY, sk = (q.dx - q.x0) / spanY;
      std::vector<double> columnX(static_cast<std::size_t>(nx) + 1);
      double cx = 0;
      for (int j = 1; j <= nx; ++j) {
        columnX[static_cast<std::size_t>(j)] = sx * cx + q.dx;
        cx += last.steps[0][static_cast<std::size_t>(j)];
      }
      const std::string where = "columns 0 to " + std::to_string(columns - 1);
      // Row 1 has no slant: a node off the screen there is placed so by its x spacing, and the
      // other rows' places follow from it.
      bool rowOneFits = true;
      for (int j = 2; j <= nx; ++j) {
        int x = 0;
        const bool converts = Round16(columnX[static_cast<std::size_t>(j)], x);
        if (converts && x >= 0 && x < columns) continue;
        rowOneFits = false;
        const std::string at =
            converts ? "column " + std::to_string(x) + ", " + (x < 0 ? "left" : "right") +
                           " of the screen (" + where + "); " + ErrorExit(err::kSubscriptOutOfRange)
                     : "column " + Shown(columnX[static_cast<std::size_t>(j)]) +
                           ", beyond what the drawing can convert: " + ErrorExit(err::kOverflow);
        add(0, {spacingAt(0, j - 1), "this spacing puts x node " + std::to_string(j) + " at " + at},
            v, true);
      }
      double lowX = columnX[1], highX = columnX[1];
      int lowJ = 1, highJ = 1;
      for (int j = 2; j <= nx; ++j) {
        const double x = columnX[static_cast<std::size_t>(j)];
        if (x < lowX) lowX = x, lowJ = j;
        if (x > highX) highX = x, highJ = j;
      }
      double cy = 0;
      for (int i = 1; i <= ny; ++i) {
        const double back = sk * cy;
        int base = 0;
        const bool baseConverts = Round16(q.dy - sy * cy, base);
        const std::uint64_t yAt = i > 1 ? spacingAt(1, i - 1) : kNowhere;
        cy += last.steps[1][static_cast<std::size_t>(i)];
        if (!baseConverts) {
          add(1,
              {yAt, "this spacing puts y node " + std::to_string(i) + " at height " +
                        Shown(q.dy - sy * (cy - last.steps[1][static_cast<std::size_t>(i)])) +
                        ", beyond what the drawing can convert: " + ErrorExit(err::kOverflow)},
              v, true);
          continue;
        }
        if (i > 1 && rowOneFits) {
          int a = 0, b = 0;
          const bool ca = Round16(lowX - back, a), cb = Round16(highX - back, b);
          if (!ca || !cb) {
            add(1,
                {yAt, "this spacing slants row " + std::to_string(i) + " beyond what the " +
                          "drawing can convert: " + ErrorExit(err::kOverflow)},
                v, true);
            continue;
          }
          if (a < 0 || b >= columns) {
            const bool left = a < 0;
            add(1,
                {yAt, "this spacing slants row " + std::to_string(i) + " so that x node " +
                          std::to_string(left ? lowJ : highJ) + " lands at column " +
                          std::to_string(left ? a : b) + ", " + (left ? "left" : "right") +
                          " of the screen (" + where + "); " +
                          ErrorExit(err::kSubscriptOutOfRange)},
                v, true);
            continue;
          }
        }
        // The heights of the row in every set: the scaled values on the row's base height.
        for (SetRecord& set : records_) {
          const RowExtent& x = set.rows[static_cast<std::size_t>(i)];
          int hl = 0, hh = 0;
          const bool cl = Round16(zScale * (x.low - low_) + base, hl);
          const bool ch = Round16(zScale * (x.high - low_) + base, hh);
          std::string problem;
          bool fatal = false;
          if (!cl || !ch) {
            problem =
                "beyond what the drawing can convert: " + std::string(ErrorExit(err::kOverflow));
            fatal = true;
          } else if (hh > bottom) {
            problem = "up to height " + std::to_string(hh) + ", above the top of the screen " +
                      "(heights 0 to " + std::to_string(bottom) +
                      "); the drawing leaves out what lies above";
          } else if (hl < 0) {
            problem = "down to height " + std::to_string(hl) +
                      ", below the bottom of the screen; the drawing hides what lies below";
          } else {
            continue;
          }
          set.misread = true;
          add(1, {yAt, "this spacing puts row " + std::to_string(i) + " of the field " + problem},
              v, fatal);
          break;
        }
      }
    }
    bool fine = true;
    for (const Placed& p : placed) {
      std::string text = p.finding.text;
      if (p.views.size() < views_.size()) {
        text += " (in ";
        for (std::size_t k = 0; k < p.views.size(); ++k) text += (k ? ", " : "") + p.views[k];
        text += ")";
      }
      Report(last.names[p.file], p.finding.offset, text, p.file == 0 ? &xBytes : &yBytes);
      fine = fine && !p.fatal;
    }
    return fine;
  }

  // Every set is drawn on the grid of the last one: spacings of their own are not drawn.
  void CheckSameGrid() {
    const SetRecord& last = records_.back();
    for (SetRecord& set : records_) {
      if (&set == &last) continue;
      for (int e = 0; e < 2; ++e) {
        const std::vector<double>& a = set.steps[e];
        const std::vector<double>& b = last.steps[e];
        // The last spacing is not used.
        for (std::size_t k = 1; k + 1 < a.size() && k + 1 < b.size(); ++k) {
          if (a[k] == b[k]) continue;
          FileBytes bytes(set.names[e]);
          Report(set.names[e], ItemAt(bytes, set.spacings[e], static_cast<int>(k)),
                 "spacing " + std::to_string(k) + " is " + Shown(a[k]) + " here but " +
                     Shown(b[k]) + " in " + Shown(last.names[e]) +
                     "; the drawing draws every set of the range on the grid of the last one",
                 &bytes);
          set.misread = true;
          break;
        }
      }
    }
  }

  // Whether all three files can be read as the drawing reads them; one line when not.
  bool Complete(const std::string (&names)[3]) {
    std::string first, others, why;
    for (int e = 0; e < 3; ++e) {
      // The drawing's own test: the file opens for reading as a regular file.
      int fd = -1;
      const int number = sys_.OpenRead(names[e], fd);
      if (number == 0) {
        sys_.Close(fd);
        continue;
      }
      if (first.empty()) {
        first = names[e];
        why = NotOpened(names[e], number);
      } else {
        others += (others.empty() ? "" : ", ") + Shown(names[e]);
      }
    }
    if (first.empty()) return true;
    if (!others.empty()) why += " (nor " + others + ")";
    Report(first, kNowhere, why + "; each set needs its three files .0, .1 and .2");
    return false;
  }

  // The name of a file as the user knows it: relative to the current folder when within it.
  std::string Shown(const std::string& path) const {
    const fs::path p(path);
    if (!folder_.empty() && p.is_absolute()) {
      const fs::path relative = p.lexically_relative(folder_);
      if (!relative.empty() && *relative.begin() != "..") return relative.string();
    }
    return path;
  }
  static std::string Shown(double value) { return olma::Shown(value); }

  void Report(const std::string& path, std::uint64_t offset, const std::string& text,
              FileBytes* bytes = nullptr) {
    out_ << Shown(path);
    if (offset != kNowhere && bytes) {
      const auto [line, column] = bytes->Place(offset);
      out_ << ':' << line << ':' << column;
    }
    out_ << ": " << text << '\n';
  }

  // The findings of one file in file order, the first few of a long list and how many more.
  void ReportAll(const std::string& path, std::vector<Finding>& findings, FileBytes& bytes) {
    constexpr std::size_t kShown = 10;
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    for (std::size_t k = 0; k < findings.size() && k < kShown; ++k)
      Report(path, findings[k].offset, findings[k].text, &bytes);
    const std::size_t more = findings.size() > kShown ? findings.size() - kShown + leftOut_ : 0;
    leftOut_ = 0;
    if (more > 0)
      Report(path, kNowhere,
             std::to_string(more) +
                 " more places like these, where the drawing reads otherwise than written");
  }

  const FileNames& files_;
  System& sys_;
  std::ostream& out_;
  ErrorHandler errors_;
  // A count that does not fit is reported by the checker itself; this one just skips it.
  ErrorHandler countErrors_;
  FieldReader file_;
  std::vector<CheckView> views_;
  fs::path folder_;
  int error_ = 0;
  std::vector<Note> notes_;
  std::size_t notesLeftOut_ = 0, leftOut_ = 0;
  // What the checker holds of the x and the y grid: the last count read, the reference count and
  // the file it came from.
  struct Axis {
    int count = 0;
    int reference = 0;
    std::string referenceName;
  };
  Axis axes_[2];
  std::array<std::string, 10> header_;
  std::vector<SetRecord> records_;
  double low_ = 1.0E+306, high_ = -1.0E+306;
  std::string highName_;
};

}  // namespace

std::vector<CheckView> AllViews() {
  std::vector<CheckView> views;
  for (const GraphicsMode& m : KnownGraphicsModes())
    for (const bool framed : {false, true})
      views.push_back({m.number, m.width, m.height, m.textHeight, framed});
  return views;
}

std::string ViewName(const CheckView& view) {
  return "mode " + std::to_string(view.mode) + (view.framed ? " framed" : " full screen");
}

int CheckSets(int begin, int end, const FileNames& files, System& sys, std::ostream& out,
              const std::vector<CheckView>& views) {
  Checker checker(files, sys, out, views.empty() ? AllViews() : views);
  int checked = 0, failed = 0;
  for (int n = begin; n <= end; ++n) {
    ++checked;
    if (!checker.Check(n, n == begin)) ++failed;
  }
  if (checked == 0) {
    out << "0 sets checked: the range " << begin << " to " << end << " is empty\n";
    return 0;
  }
  const std::string sets = Count(checked, "set", "sets") + " checked, ";
  auto otherwise = [&](int n) {
    return std::to_string(n) + " would draw other than " +
           (n == 1 ? "its files say" : "their files say");
  };
  if (failed > 0) {
    const int misread = checker.Misread();
    out << sets << failed << " would not draw" << (misread ? ", " + otherwise(misread) : "")
        << '\n';
    return 1;
  }
  if (!checker.CheckRange(begin)) {
    out << sets << "none would draw\n";
    return 1;
  }
  if (const int misread = checker.Misread(); misread > 0) {
    out << sets << otherwise(misread) << '\n';
    return 1;
  }
  out << sets << (checked == 1 ? "it would draw" : "all would draw") << '\n';
  return 0;
}

}  // namespace olma
