#include "fuzz/fuzz_targets.h"

#include <cstdlib>
#include <string>

#include "app/program.h"
#include "console/headless.h"
#include "console/key_decoder.h"
#include "draw/field_reader.h"
#include "fuzz/memory_system.h"

namespace olma::fuzz {
namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// A program on headless devices and files in memory, prepared as start-up leaves it.
struct Bench {
  HeadlessDisplay display;
  ScriptKeyboard keys;
  MemorySystem sys;
  Program program{display, keys, sys};

  Bench() {
    program.SetStartState();
    program.ProbeDisplayModes();
    program.ResetTextScreen();
    program.LocateProgram();
    program.BuildFileNames();
    display.keepFrames = 1;
  }
  // Answers for whatever the run asks: Ignore on the error line, Esc and Enter elsewhere.
  void Script() {
    for (int i = 0; i < 40; ++i) keys.Text(i % 3 == 0 ? "i" : (i % 3 == 1 ? "\x1b" : "\r"));
  }
};

}  // namespace

void FuzzKeyDecoder(const std::uint8_t* data, std::size_t size) {
  // Byte pairs: a gap in milliseconds (0-63) and a chunk length, then the chunk itself.
  KeyDecoder decoder;
  auto now = KeyDecoder::Clock::time_point{} + std::chrono::hours(1);
  std::size_t i = 0, keys = 0;
  while (i < size) {
    const int gap = data[i] & 63;
    const std::size_t len = std::min<std::size_t>((data[i] >> 6) * 4 + 1, size - i - 1);
    ++i;
    now += std::chrono::milliseconds(gap);
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + i), len), now);
    i += len;
    while (auto k = decoder.Next(now)) {
      if (k->isMouse()) {
        Require(k->code == 0 && k->scan == 0, "a mouse event is no key");
        Require(TextScreen::OnScreen(k->mouse.row, k->mouse.column), "a click is on the screen");
      } else {
        Require(k->code != 0 || k->scan != 0, "a key is either a character or an extended key");
      }
      ++keys;
    }
  }
  // Once the time limit has passed everything held back is decided.
  now += std::chrono::seconds(1);
  while (decoder.Next(now)) ++keys;
  Require(!decoder.TimeLeft(now).has_value(), "nothing is held back after the time limit");
  Require(keys <= size + 1, "no more keys than bytes");
}

void FuzzDataFiles(const std::uint8_t* data, std::size_t size) {
  // The input is the three files of set 201, split at the first two 0xFF bytes.
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  std::size_t a = in.find('\xFF'), b = a == std::string::npos ? a : in.find('\xFF', a + 1);
  parts[0] = in.substr(0, a);
  if (a != std::string::npos) parts[1] = in.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  if (b != std::string::npos) parts[2] = in.substr(b + 1);
  Bench bench;
  Program& p = bench.program;
  for (int k = 0; k < 3; ++k)
    bench.sys.files[p.files().NumberedFilePrefix + "201." + std::to_string(k)] = parts[k];
  p.working().BeginNumber = "201";
  p.working().EndNumber = "201";
  p.state().SetHelpTopic(4, 1);
  bench.Script();
  try {
    bench.program.drawCommand().DrawLines();
    Require(bench.sys.openCount() == 0, "no data file is left open");
    Require(bench.program.windows().WindowDepth == 0, "the command closes every window it opened");
  } catch (const ScriptExhausted&) {
  } catch (const ProgramEnd&) {
  }
}

void FuzzFieldReader(const std::uint8_t* data, std::size_t size) {
  // Byte 0: the buffer size, byte 1: the longest item; then the items to read (number, text,
  // skipped line) up to a 0xFF byte, then the file. Three readers go through the same items:
  // with that buffer and limit, with a one-byte buffer, and with no practical limit. Until the
  // limit stops the first, all three read the same; once stopped it stays at its end.
  if (size < 2) return;
  // The reader's buffer is never below 513 bytes, so sizes from there on move the seams.
  const std::size_t bufferSize = 513 + data[0] * 7, limit = 1 + data[1] * 4;
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t split = rest.find('\xFF');
  const std::string ops = rest.substr(0, split);
  const std::string file = split == std::string::npos ? std::string() : rest.substr(split + 1);
  Bench bench;
  bench.sys.files["/mem/field"] = file;
  FieldReader limited(bench.program.errors(), bench.sys, bufferSize, limit);
  FieldReader small(bench.program.errors(), bench.sys, 1, limit);  // the smallest buffer
  FieldReader whole(bench.program.errors(), bench.sys, 64 * 1024, std::size_t{1} << 20);
  Require(limited.Open("/mem/field") && small.Open("/mem/field") && whole.Open("/mem/field"),
          "the file opens");
  auto same = [](double a, double b) { return a == b || (a != a && b != b); };
  for (char op : ops) {
    const bool ended = limited.AtEnd();
    Require(ended == small.AtEnd(), "the buffer size does not change where the file ends");
    if (limited.itemTooLong()) {
      Require(ended, "a reader stopped by a long item is at its end");
      Require(small.itemTooLong(), "the buffer size does not change which item is too long");
      break;
    }
    if (ended) break;
    Require(!whole.AtEnd(), "the limit does not end a file early");
    switch (static_cast<unsigned char>(op) % 3) {
      case 0: {
        const double a = limited.ReadNumber(), b = small.ReadNumber(), c = whole.ReadNumber();
        Require(same(a, b), "a number reads the same whatever the buffer");
        if (!limited.itemTooLong()) Require(same(a, c), "a number within the limit reads whole");
        break;
      }
      case 1: {
        const std::string a = limited.ReadText(), b = small.ReadText(), c = whole.ReadText();
        Require(a == b, "a text item reads the same whatever the buffer");
        Require(a.size() <= limit, "no item is kept beyond the limit");
        if (!limited.itemTooLong()) Require(a == c, "a text item within the limit reads whole");
        break;
      }
      default:
        limited.SkipLine();
        small.SkipLine();
        whole.SkipLine();
        break;
    }
  }
  limited.Close();
  small.Close();
  whole.Close();
  Require(bench.sys.openCount() == 0, "every reader closed its file");
}

void FuzzHelpFile(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  Bench bench;
  Program& p = bench.program;
  bench.sys.files[p.files().HelpFileName] =
      std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  p.state().SetHelpFileFound(true);
  p.state().SetHelpTopic(data[0] % 6, 0);
  // Scroll about, then leave.
  const int scans[] = {81, 80, 118, 72, 73, 132, 81, 80};
  for (int s : scans) bench.keys.Type(Key::Extended(s));
  bench.Script();
  auto before = bench.program.console().text().cells();
  try {
    bench.program.help().HelpViewer();
    Require(bench.program.windows().WindowDepth == 0, "the viewer closes every window it opened");
    Require(bench.program.console().text().cells() == before, "the screen comes back as it was");
  } catch (const ScriptExhausted&) {
  } catch (const ProgramEnd&) {
  }
}

void FuzzMenuDefinition(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  Bench bench;
  bench.Script();
  const int last = data[0] % 12;
  std::string definition(reinterpret_cast<const char*>(data + 1), size - 1);
  Menus& menus = bench.program.menus();
  try {
    int width = menus.ParseMenuItems(definition, last);
    Require(width >= 0, "a width is never negative");
    Require(static_cast<int>(menus.MenuItems.size()) == last + 1,
            "the tables have the size given with the definition");
    for (const auto& item : menus.MenuItems)
      Require(static_cast<int>(item.size()) <= width, "the width covers every item");
  } catch (const ScriptExhausted&) {
  } catch (const ProgramEnd&) {
  }
}

}  // namespace olma::fuzz
