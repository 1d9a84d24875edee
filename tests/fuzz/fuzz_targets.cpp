#include "fuzz/fuzz_targets.h"

#include <cstdlib>
#include <string>

#include "app/program.h"
#include "draw/field_file.h"
#include "draw/field_reader.h"
#include "draw/surface.h"
#include "fuzz/memory_system.h"
#include "screen/headless.h"
#include "state/program_state.h"
#include "terminal/key_decoder.h"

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

void FuzzFieldSet(const std::uint8_t* data, std::size_t size) {
  // The same input as FuzzDataFiles, read and drawn by the drawing core alone.
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  std::size_t a = in.find('\xFF'), b = a == std::string::npos ? a : in.find('\xFF', a + 1);
  parts[0] = in.substr(0, a);
  if (a != std::string::npos) parts[1] = in.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  if (b != std::string::npos) parts[2] = in.substr(b + 1);
  MemorySystem sys;
  FileNames files;
  files.NumberedFilePrefix = "/mem/d505_";
  files.DataExtension0 = ".0";
  files.DataExtension1 = ".1";
  files.DataExtension2 = ".2";
  for (int k = 0; k < 3; ++k) sys.files[SetFileName(files, "201", k)] = parts[k];
  // As in a batch, a failure while the set is scanned fails the set.
  struct Failed {};
  ErrorHandler errors;
  errors.SetErrorLine([](int, int) -> ErrorHandler::Answer { throw Failed{}; });
  FieldReader file(errors, sys);
  auto never = [] { return false; };
  FieldSet passing, kept;
  SetScan scan, keeping;
  try {
    scan = ScanSet(
        file, errors, sys, files, "201", passing, [](int, int) { return false; }, never);
    Require(sys.openCount() == 0, "the scan leaves no file open");
    if (!scan.found || scan.reading.fault != SetFault::kNone || scan.tableRefused) return;
    Require(passing.values.empty(), "a scan that does not keep holds no values");
    // Small grids only, so that the fuzzer stays fast.
    if (passing.cells() > (std::size_t{1} << 18)) return;
    keeping = ScanSet(
        file, errors, sys, files, "201", kept, [](int, int) { return true; }, never);
  } catch (const Failed&) {
    file.Release();
    return;
  }
  Require(keeping.reading.fault == SetFault::kNone && keeping.kept && !scan.kept,
          "keeping the values reads as scanning");
  Require(kept.values.size() == kept.cells(), "every value is kept");
  auto same = [](double x, double y) { return x == y || (x != x && y != y); };
  Require(same(keeping.range.low, scan.range.low) && same(keeping.range.high, scan.range.high),
          "keeping the values finds the same range");

  // The second read gives the values the scan kept, and a picture drawn from either is the same.
  const GraphicsMode& mode = *FindGraphicsMode(data[0] % 2 ? 12 : 2);
  const bool framed = size > 1 && data[1] % 2;
  struct Drawn {
    GraphicsScreen screen;
    bool done = false;
    int failure = 0;
  } read, fromKept;
  FieldSet again = kept;
  std::fill(again.values.begin(), again.values.end(), 0.0);
  auto draw = [&](Drawn& d, FieldSet& set, bool readAgain) {
    SurfaceRenderer surface(d.screen);
    d.screen.SetMode(mode.number);
    try {
      surface.Start(mode, framed, set);
      surface.BeginSet("201");
      const bool gotValues = readAgain ? surface.ReadSet(file, SetFileName(files, "201", 2), set)
                                       : surface.SkipRead(set);
      Require(gotValues, "a set the scan passed reads again");
      d.done = surface.Finish(set, keeping.range);
    } catch (const DrawingFailure& f) {
      file.Release();
      d.failure = f.number;
    }
  };
  // Read again before anything scales the values, to compare them.
  {
    SurfaceRenderer reader(read.screen);
    read.screen.SetMode(mode.number);
    reader.Start(mode, framed, again);
    Require(reader.ReadSet(file, SetFileName(files, "201", 2), again), "the set reads again");
    for (std::size_t k = 0; k < kept.values.size(); ++k)
      Require(same(again.values[k], kept.values[k]), "the second read gives the kept values");
    std::fill(again.values.begin(), again.values.end(), 0.0);
  }
  {
    const ErrorHandler::DrawingScope drawing(errors);
    draw(read, again, true);
    draw(fromKept, kept, false);
  }
  Require(sys.openCount() == 0, "the drawing leaves no file open");
  Require(read.done == fromKept.done && read.failure == fromKept.failure, "both ways end the same");
  if (read.done) Require(read.screen.pixels() == fromKept.screen.pixels(), "the same picture");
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
  MemorySystem sys;
  ErrorHandler errors;
  sys.files["/mem/field"] = file;
  FieldReader limited(errors, sys, bufferSize, limit);
  FieldReader small(errors, sys, 1, limit);  // the smallest buffer
  FieldReader whole(errors, sys, 64 * 1024, std::size_t{1} << 20);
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
  Require(sys.openCount() == 0, "every reader closed its file");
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
