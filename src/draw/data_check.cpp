#include "draw/data_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "draw/data_files.h"
#include "draw/field_reader.h"
#include "errors/error_handler.h"
#include "platform/error_numbers.h"
#include "platform/system.h"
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
  std::pair<std::uint64_t, std::uint64_t> Place(std::uint64_t offset) {
    std::uint64_t line = 1, lineStart = 0;
    for (std::uint64_t p = 0; p < offset; ++p) {
      const int c = At(p);
      if (c < 0) break;
      if (c == '\n' || (c == '\r' && At(p + 1) != '\n')) {
        ++line;
        lineStart = p + 1;
      }
    }
    return {line, offset - lineStart + 1};
  }

  // An LF that does not directly follow a CR.
  bool LoneLf(std::uint64_t p) { return At(p) == '\n' && (p == 0 || At(p - 1) != '\r'); }

  // The first LF alone before `limit`, or kNowhere.
  std::uint64_t FirstLoneLf(std::uint64_t limit) {
    for (std::uint64_t p = 0; p < limit; ++p) {
      const int c = At(p);
      if (c < 0) break;
      if (c == '\n' && LoneLf(p)) return p;
    }
    return kNowhere;
  }

  // Whether a lone LF lies in [begin, end).
  bool HasLoneLf(std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t p = begin; p < end; ++p)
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

// The first value of row `row` that reads as infinite.
Finding InfiniteValue(FileBytes& bytes, const ReadTrace& trace, int row) {
  int rows = 0;
  for (const auto& s : trace.stretches) {
    if (s.part != Part::kRow || ++rows != row) continue;
    for (std::uint64_t p = s.begin; p < s.end;) {
      std::uint64_t at = p;
      const std::string item = bytes.Item(p, s.end, at, 400);
      if (!item.empty() &&
          std::isinf(FieldReader::ItemValue(item.data(), item.data() + item.size())))
        return {at, item +
                        " is too large a number (it reads as infinite); the drawing cannot "
                        "scale the field to it"};
      p = at + item.size() + 1;
    }
    return {s.begin, "a value of row " + std::to_string(row) + " reads as infinite"};
  }
  return {kNowhere, "a value reads as infinite"};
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

class Checker {
 public:
  Checker(const FileNames& files, System& sys, std::ostream& out)
      : files_(files), sys_(sys), out_(out), file_(errors_, sys) {
    // No one answers an error line here: each failure is noted and the step skipped.
    errors_.SetErrorLine([this](int number, int) {
      if (error_ == 0) error_ = number;
      return ErrorHandler::Answer::kSkip;
    });
    std::error_code ec;
    folder_ = fs::current_path(ec);
  }

  // Checks one set; true when it would draw.
  bool Check(int n, bool first) {
    const std::string numberText = FormatNumber(n, 3);
    std::string names[3];
    for (int e = 0; e < 3; ++e) names[e] = SetFileName(files_, numberText, e);
    if (!Complete(names)) return false;

    for (int e = 0; e < 2; ++e) {
      Axis& axis = axes_[e];
      // The range's first set sets the counts the others must match; when it cannot, the first
      // set that can stands in for it, so that the later sets are still compared.
      const bool takes = first || axis.referenceName.empty();
      const int before = axis.reference;
      ReadTrace trace;
      error_ = 0;
      const SetReading r = ReadStepFile(file_, countErrors_, names[e], takes, axis.reference,
                                        axis.count, axis.steps, &trace);
      const bool countTooLong = r.fault == SetFault::kItemTooLong && trace.stretches.size() < 2;
      const bool badCount = r.countOverflow || r.fault == SetFault::kCountBelowTwo ||
                            r.fault == SetFault::kCountDiffers;
      if (takes) {
        if (!badCount && !countTooLong && r.fault != SetFault::kNoCount && error_ == 0) {
          axis.referenceName = Shown(names[e]);
        } else {
          axis.reference = before;
        }
      }
      if (r.fault == SetFault::kNone && !r.countOverflow && error_ == 0) continue;
      file_.Release();
      if (error_ != 0) {
        Report(names[e], kNowhere, "cannot be read (" + ErrorWords(error_) + ")");
        return false;
      }
      FileBytes bytes(names[e]);
      Finding found;
      if (r.fault == SetFault::kItemTooLong) {
        found = {r.offset, kTooLong};
      } else if (badCount) {
        found = ExplainCount(bytes, trace, r, axis.count, axis.referenceName, axis.reference);
      } else {
        found = ExplainStepFile(bytes, trace, r, axis.count);
      }
      Report(names[e], found.offset, found.text, &bytes);
      return false;
    }

    const int nx = axes_[0].count, ny = axes_[1].count;
    const std::uint64_t tableBytes = FieldTableBytes(nx, ny);
    if (!TablesFit(tableBytes, sys_)) {
      const std::uint64_t free = sys_.Memory().dynamicData;
      Report(names[2], kNowhere,
             "the field of " + std::to_string(nx) + " x " + std::to_string(ny) + " nodes needs " +
                 Size(tableBytes) + ", more than " +
                 (tableBytes > kMaxTableBytes ? "the " + Size(kMaxTableBytes) + " a set may take"
                                              : "the " + Size(free) + " of memory free"));
      return false;
    }
    // One row at a time is enough to judge the values; the drawing holds them all.
    std::vector<double> row(static_cast<std::size_t>(nx) + 1, 0.0);
    double low = low_, high = high_;
    int infiniteRow = 0;
    ReadTrace trace;
    error_ = 0;
    const SetReading r = ReadFieldFile(
        file_, names[2], nx, ny, header_, [&](int) { return row.data(); },
        [&](int i) {
          for (int j = 1; j <= nx; ++j) {
            low = std::min(low, row[j]);
            high = std::max(high, row[j]);
            if (std::isinf(row[j]) && infiniteRow == 0) infiniteRow = i;
          }
          return true;
        },
        &trace);
    file_.Release();
    if (error_ != 0) {
      Report(names[2], kNowhere, "cannot be read (" + ErrorWords(error_) + ")");
      return false;
    }
    if (r.fault != SetFault::kNone) {
      FileBytes bytes(names[2]);
      const Finding found = r.fault == SetFault::kItemTooLong
                                ? Finding{r.offset, kTooLong}
                                : ExplainFieldFile(bytes, trace, r, nx, ny);
      Report(names[2], found.offset, found.text, &bytes);
      return false;
    }
    if (infiniteRow != 0) {
      // The scan takes it, but the drawing's scale of the values becomes 0 and the infinite
      // value's height is no number at all.
      FileBytes bytes(names[2]);
      const Finding found = InfiniteValue(bytes, trace, infiniteRow);
      Report(names[2], found.offset, found.text, &bytes);
      return false;
    }
    low_ = low;
    high_ = high;
    return true;
  }

  // What the drawing meets after its scan has accepted every set: it scales by the range of
  // values and by the grid of the last set read. False when it would fail there.
  bool CheckRange(int begin, int end) {
    const std::string last = FormatNumber(end, 3);
    bool fine = true;
    if (low_ == high_) {
      std::ostringstream value;
      value << low_;
      Report(SetFileName(files_, FormatNumber(begin, 3), 2), kNowhere,
             "every field value of the range is " + value.str() +
                 "; the drawing needs at least two different values");
      fine = false;
    }
    for (int e = 0; e < 2; ++e) {
      const std::vector<double>& steps = axes_[e].steps;
      double span = 0;
      for (std::size_t k = 1; k + 1 < steps.size(); ++k) span += steps[k];
      if (span == 0) {
        Report(SetFileName(files_, last, e), kNowhere,
               std::string("the spacings add up to 0, so the grid has no ") +
                   (e == 0 ? "width" : "depth") +
                   " (the drawing takes its grid from the last set)");
        fine = false;
      }
    }
    return fine;
  }

 private:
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

  void Report(const std::string& path, std::uint64_t offset, const std::string& text,
              FileBytes* bytes = nullptr) {
    out_ << Shown(path);
    if (offset != kNowhere && bytes) {
      const auto [line, column] = bytes->Place(offset);
      out_ << ':' << line << ':' << column;
    }
    out_ << ": " << text << '\n';
  }

  const FileNames& files_;
  System& sys_;
  std::ostream& out_;
  ErrorHandler errors_;
  // A count that does not fit is reported by the checker itself; this one just skips it.
  ErrorHandler countErrors_;
  FieldReader file_;
  fs::path folder_;
  int error_ = 0;
  // What the checker holds of the x and the y grid: the last count read, the reference count and
  // the file it came from, and the last spacings read.
  struct Axis {
    int count = 0;
    int reference = 0;
    std::string referenceName;
    std::vector<double> steps;
  };
  Axis axes_[2];
  std::vector<std::string> header_;
  double low_ = 1.0E+306, high_ = -1.0E+306;
};

}  // namespace

int CheckSets(int begin, int end, const FileNames& files, System& sys, std::ostream& out) {
  Checker checker(files, sys, out);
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
  if (failed > 0) {
    out << sets << failed << " would not draw\n";
    return 1;
  }
  if (!checker.CheckRange(begin, end)) {
    out << sets << "none would draw\n";
    return 1;
  }
  out << sets << (checked == 1 ? "it would draw" : "all would draw") << '\n';
  return 0;
}

}  // namespace olma
