/*
 * Finds the compiled terminfo entry for the environment's TERM, loads it into memory and walks it
 * front to back for signs of 24-bit colour. TerminfoDirectColour chains the three steps, path
 * search, bounded read and parse, and a failure in one of them makes the answer false. The parse
 * goes through a Fields cursor, whose calls must follow the order of the sections in the entry,
 * since each read starts where the previous one stopped. Strings of the extended part are then
 * looked up by offset in a table cut from the same buffer.
 */
#include "terminal/terminfo.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace olma {

namespace {

constexpr int kLegacyMagic = 0432;  // numbers of 16 bits
constexpr int kWideMagic = 01036;   // numbers of 32 bits (ncurses 6.1 on)
constexpr int kColoursIndex = 13;   // "colors" among the standard numbers
// A 16-bit number ends at 32767, so a count of colours can reach this in the wide format alone.
constexpr long kDirectColours = 1L << 24;
// The largest entry read: ncurses itself writes none bigger than 128 KiB.
constexpr std::size_t kMaxEntry = 1 << 17;

// Little-endian fields of an entry, every read checked against its end.
class Fields {
 public:
  explicit Fields(std::string_view data) : data_(data) {}

  bool Short(int& value) {
    // at_ moves only after a check like this one and so never passes the size; the unsigned
    // subtraction cannot wrap.
    if (data_.size() - at_ < 2) return false;
    // The sign is kept: bytes FF FF give -1, so absent offsets and bad counts show up as negative
    // numbers.
    value = static_cast<std::int16_t>(Byte(at_) | Byte(at_ + 1) << 8);
    at_ += 2;
    return true;
  }
  bool Number(int size, long& value) {
    if (size == 2) {
      int v = 0;
      if (!Short(v)) return false;
      value = v;
      return true;
    }
    if (data_.size() - at_ < 4) return false;
    value = static_cast<std::int32_t>(Byte(at_) | Byte(at_ + 1) << 8 | Byte(at_ + 2) << 16 |
                                      static_cast<std::uint32_t>(Byte(at_ + 3)) << 24);
    at_ += 4;
    return true;
  }
  bool Skip(std::size_t count) {
    if (data_.size() - at_ < count) return false;
    at_ += count;
    return true;
  }
  bool Take(std::size_t count, std::string_view& part) {
    if (data_.size() - at_ < count) return false;
    part = data_.substr(at_, count);
    at_ += count;
    return true;
  }
  // Sections after an odd number of bytes start one further, at an even offset.
  bool AlignEven() { return at_ % 2 == 0 || Skip(1); }
  bool AtEnd() const { return at_ >= data_.size(); }

 private:
  // Goes through unsigned char, or a byte of 0x80 and above could sign-extend and spoil the higher
  // bytes it is combined with.
  std::uint32_t Byte(std::size_t i) const { return static_cast<unsigned char>(data_[i]); }

  std::string_view data_;
  std::size_t at_ = 0;
};

// The NUL-terminated string at `offset` of a table; nothing when it runs past the end.
std::optional<std::string_view> StringAt(std::string_view table, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return std::nullopt;
  const std::size_t end = table.find('\0', static_cast<std::size_t>(offset));
  if (end == std::string_view::npos) return std::nullopt;
  return table.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
}

// False for a file that cannot be opened or is longer than kMaxEntry. Reading stops soon after the
// limit is passed, so a huge file is not loaded in full.
bool ReadFile(const std::string& path, std::string& contents) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  contents.clear();
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && contents.size() <= kMaxEntry)
    contents.append(buffer, n);
  std::fclose(file);
  return contents.size() <= kMaxEntry;
}

// Opens the file to test it, so one that cannot be read counts as missing and the search moves on.
bool Exists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

}  // namespace

bool TerminfoSaysDirectColour(std::string_view entry) {
  Fields f(entry);
  int magic = 0, namesSize = 0, booleans = 0, numbers = 0, strings = 0, tableSize = 0;
  if (!f.Short(magic) || !f.Short(namesSize) || !f.Short(booleans) || !f.Short(numbers) ||
      !f.Short(strings) || !f.Short(tableSize))
    return false;
  if (magic != kLegacyMagic && magic != kWideMagic) return false;
  // Must come before the casts below, where a negative count would turn into a huge size.
  if (namesSize < 0 || booleans < 0 || numbers < 0 || strings < 0 || tableSize < 0) return false;
  const int numberSize = magic == kWideMagic ? 4 : 2;
  // The header takes 12 bytes, so names and booleans decide the alignment: 21 + 38 bytes end at
  // offset 71, and one padding byte brings the numbers to 72.
  if (!f.Skip(static_cast<std::size_t>(namesSize) + static_cast<std::size_t>(booleans)) ||
      !f.AlignEven())
    return false;
  // A sign found early does not end the walk: a section cut short further on still makes the
  // answer false.
  bool direct = false;
  for (int i = 0; i < numbers; ++i) {
    long value = 0;
    if (!f.Number(numberSize, value)) return false;
    if (i == kColoursIndex && value >= kDirectColours) direct = true;
  }
  // String offsets take 2 bytes in both formats; only the numbers widen.
  if (!f.Skip(2 * static_cast<std::size_t>(strings) + static_cast<std::size_t>(tableSize)))
    return false;
  // The extended part, where tic -x put one (RGB and Tc are extended capabilities).
  if (!f.AlignEven() || f.AtEnd()) return direct;
  int extBooleans = 0, extNumbers = 0, extStrings = 0, items = 0, extTableSize = 0;
  if (!f.Short(extBooleans) || !f.Short(extNumbers) || !f.Short(extStrings) || !f.Short(items) ||
      !f.Short(extTableSize))
    return false;
  // One name per capability. The offsets list the string values first, then these names: 1
  // boolean, 1 number and 2 strings make 4 names and need at least 6 items. The check that follows
  // keeps the later indexing inside the vector.
  const int names = extBooleans + extNumbers + extStrings;
  if (extBooleans < 0 || extNumbers < 0 || extStrings < 0 || extTableSize < 0 ||
      items < extStrings + names)
    return false;
  std::string_view booleanValues;
  if (!f.Take(static_cast<std::size_t>(extBooleans), booleanValues) || !f.AlignEven()) return false;
  std::vector<long> numberValues(static_cast<std::size_t>(extNumbers));
  for (long& value : numberValues) {
    if (!f.Number(numberSize, value)) return false;
  }
  std::vector<int> offsets(static_cast<std::size_t>(items));
  for (int& offset : offsets) {
    if (!f.Short(offset)) return false;
  }
  std::string_view table;
  if (!f.Take(static_cast<std::size_t>(extTableSize), table)) return false;
  // The table holds the strings' values, then the capabilities' names, whose offsets count
  // from the end of the values.
  std::size_t base = 0;
  for (int i = 0; i < extStrings; ++i) {
    if (offsets[static_cast<std::size_t>(i)] < 0) continue;  // absent or cancelled
    const std::optional<std::string_view> value =
        StringAt(table, offsets[static_cast<std::size_t>(i)]);
    if (!value) return false;
    // Each value counts with its NUL: "ab" and "c" give 3 + 2 = 5, where the names begin.
    base += value->size() + 1;
  }
  // Offsets that overlap can add up to more than the table, and substr throws for a start past the
  // end.
  if (base > table.size()) return false;
  const std::string_view namesTable = table.substr(base);
  // Names come as booleans, numbers, strings, so i less the counts before its group finds the
  // value: with 1 boolean, 1 number and 2 strings, i = 3 is the second string, whose value is at
  // offsets[1].
  for (int i = 0; i < names; ++i) {
    const std::optional<std::string_view> name =
        StringAt(namesTable, offsets[static_cast<std::size_t>(extStrings + i)]);
    if (!name) return false;
    if (i < extBooleans) {
      if ((*name == "RGB" || *name == "Tc") && booleanValues[static_cast<std::size_t>(i)] == 1)
        direct = true;
    } else if (i < extBooleans + extNumbers) {
      if (*name == "RGB" && numberValues[static_cast<std::size_t>(i - extBooleans)] > 0)
        direct = true;
    } else if (*name == "RGB" &&
               offsets[static_cast<std::size_t>(i - extBooleans - extNumbers)] >= 0) {
      direct = true;
    }
  }
  return direct;
}

std::optional<std::string> FindTerminfoEntry(const std::string& term, const GetEnv& env) {
  // A name with a path in it could lead anywhere; terminfo names have none.
  if (term.empty() || term.find('/') != std::string::npos || term == "." || term == "..")
    return std::nullopt;
  auto var = [&env](const char* name) -> std::string {
    const char* value = env ? env(name) : nullptr;
    return value ? value : "";
  };
  std::vector<std::string> folders;
  if (!var("TERMINFO").empty()) folders.push_back(var("TERMINFO"));
  if (!var("HOME").empty()) folders.push_back(var("HOME") + "/.terminfo");
  const std::string dirs = var("TERMINFO_DIRS");
  // Empty parts are skipped: "/a::/b" gives "/a" and "/b". The last part ends at the string's
  // size, which puts at one past it and stops the loop.
  for (std::size_t at = 0; at <= dirs.size() && !dirs.empty();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    if (end > at) folders.push_back(dirs.substr(at, end - at));
    at = end + 1;
  }
  for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
    folders.emplace_back(folder);
  char hex[3];
  // The cast keeps a byte of 0x80 and above to two digits. For "xterm" each folder is tried with
  // "x" and then "78".
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : folders) {
    for (const std::string& letter : {std::string(1, term[0]), std::string(hex)}) {
      const std::string path = folder + "/" + letter + "/" + term;
      if (Exists(path)) return path;
    }
  }
  return std::nullopt;
}

// Only the first path found is read: when that entry is broken the answer is false, with no second
// try in a later folder.
bool TerminfoDirectColour(const GetEnv& env) {
  const char* term = env ? env("TERM") : nullptr;
  if (!term) return false;
  const std::optional<std::string> path = FindTerminfoEntry(term, env);
  std::string entry;
  return path && ReadFile(*path, entry) && TerminfoSaysDirectColour(entry);
}

}  // namespace olma
