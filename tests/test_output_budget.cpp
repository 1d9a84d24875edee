// How many bytes the terminal gets for the frames a user sees most: the first paint of the
// start-up screen and the highlight moving in a pull-down. The frames come from the whole program
// on the headless devices; the bytes from the pure writer, and on a pseudo-terminal from the real
// write path, which must send each frame in one write.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "terminal/terminal.h"
#include "terminal/terminal_writer.h"

#if defined(__has_feature)
#define OLMA_CLANG_ASAN __has_feature(address_sanitizer)
#else
#define OLMA_CLANG_ASAN 0
#endif

namespace olma::test {
namespace {

// ncurses 6.4 writes about 6.5 KB for the first paint of an 80 x 25 screen of box-drawing
// characters in a few colours.
constexpr std::size_t kFirstPaintBudget = 6656;

// Moving the bar one item in a pull-down rewrites the inside of two rows: 24 cells each, with
// the hot letter in its own colour. ncurses sends per row a cursor move (6-7 bytes), both colours
// (setaf and setab, 10 bytes), two foreground changes around the hot letter (10 bytes) and the 24
// characters: about 100-105 bytes for the two rows, in line with the 100 bytes it was measured
// to take for 20 changed cells in one row. Our absolute SGR costs about 5 more bytes per colour
// change; 150 bytes allows that, and fails for a third row or for repainted unchanged cells.
constexpr std::size_t kHighlightMoveBudget = 150;

const Key kEsc = Key::Char(27), kEnter = Key::Char(13);
const Key kDown = Key::Extended(scan::kDown), kAltX = Key::Extended(scan::kAltX);

// Notes the screen shown at every real wait for a key (polls during work are not frames the
// user waits on).
class RecordingKeyboard : public ScriptKeyboard {
 public:
  explicit RecordingKeyboard(const HeadlessDisplay& display) : display_(display) {}
  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override {
    if (!(timeout && timeout->count() == 0) && !display_.textFrames.empty())
      frames.push_back(display_.textFrames.back());
    return ScriptKeyboard::Read(timeout);
  }
  std::vector<TextScreen> frames;

 private:
  const HeadlessDisplay& display_;
};

struct Recorded {
  TextScreen startUp;                // the About box over the desktop
  std::vector<TextScreen> pullDown;  // the Some pull-down, the bar on each item in turn
};

// Runs the program from start-up: the About box, then the Some pull-down with Down through all
// five items and back to the first, then Alt-X.
const Recorded& Frames() {
  static const Recorded recorded = [] {
    TempDir dir;
    HeadlessDisplay display;
    RecordingKeyboard keys(display);
    TestSystem system(dir.str() + "olma");
    Program program(display, keys, system);
    keys.Type(kEsc).Type(kEnter);
    for (int i = 0; i < 5; ++i) keys.Type(kDown);
    keys.Type(kAltX);
    program.Run();
    Recorded r;
    if (keys.frames.size() < 8) return r;
    r.startUp = keys.frames[0];
    // frames[1] is the bar, frames[2] the open pull-down, then one per Down.
    r.pullDown.assign(keys.frames.begin() + 2, keys.frames.begin() + 8);
    return r;
  }();
  return recorded;
}

bool ShowsAboutBox(const TextScreen& s) {
  return RowText(s, 6).find("About") != std::string::npos &&
         RowText(s, 8).find("OLMA") != std::string::npos && s.At(3, 10).ch == 0xB0;
}

// The rows in which two frames differ.
std::vector<int> ChangedRows(const TextScreen& a, const TextScreen& b) {
  std::vector<int> rows;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      if (!(a.At(r, c) == b.At(r, c))) {
        rows.push_back(r);
        break;
      }
  return rows;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += c == 0x1b ? std::string("\\e") : std::string(1, char(c));
  return out;
}

struct Placement {
  const char* name;
  WriterOptions options;
};

// The screen at the terminal's top-left corner (row 1, column 1), and centred in a 100 x 31
// terminal, where every cursor move carries the offset.
const Placement kPlacements[] = {
    {"TopLeft", {ColourMode::k16, 0, 0}},
    {"Centred", {ColourMode::k16, 3, 10}},
};

class OutputBudget : public ::testing::TestWithParam<Placement> {};

TEST_P(OutputBudget, FirstPaintOfTheStartUpScreen) {
  const TextScreen& frame = Frames().startUp;
  ASSERT_TRUE(ShowsAboutBox(frame)) << Dump(frame);
  const std::string bytes = RenderFrame(nullptr, frame, GetParam().options);
  EXPECT_LE(bytes.size(), kFirstPaintBudget)
      << "the first paint of the start-up screen takes " << bytes.size() << " bytes, more than the "
      << kFirstPaintBudget << " ncurses needs";
  // Every one of the 2000 cells is painted: the budget is not met by leaving cells out.
  EXPECT_GE(bytes.size(), 2000u);
}

TEST_P(OutputBudget, HighlightMoveInThePullDown) {
  const std::vector<TextScreen>& frames = Frames().pullDown;
  ASSERT_EQ(frames.size(), 6u);
  ASSERT_EQ(RowText(frames[0], 3, 4, 16), "About program") << Dump(frames[0]);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const std::vector<int> rows = ChangedRows(frames[i - 1], frames[i]);
    // One move changes exactly the row the bar leaves and the row it reaches.
    ASSERT_EQ(rows.size(), 2u) << "move " << i << "\n" << Dump(frames[i]);
    const std::string bytes = RenderFrame(&frames[i - 1], frames[i], GetParam().options);
    EXPECT_LE(bytes.size(), kHighlightMoveBudget)
        << "moving the bar from row " << rows[0] << " to row " << rows[1] << " takes "
        << bytes.size() << " bytes, more than " << kHighlightMoveBudget << ": " << Printable(bytes);
    // Nothing is written for a frame that did not change.
    EXPECT_TRUE(RenderFrame(&frames[i], frames[i], GetParam().options).size() < 16)
        << Printable(RenderFrame(&frames[i], frames[i], GetParam().options));
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, OutputBudget, ::testing::ValuesIn(kPlacements),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Write system calls and bytes written by this process so far, from /proc/self/io.
struct WriteCounts {
  long calls = -1;
  long bytes = -1;
};
WriteCounts CountWrites() {
  std::ifstream io("/proc/self/io");
  WriteCounts w;
  std::string key;
  long value;
  while (io >> key >> value) {
    if (key == "syscw:") w.calls = value;
    if (key == "wchar:") w.bytes = value;
  }
  return w;
}

// The real terminal on a pseudo-terminal of 80 x 25: a child process runs the device and shows
// the start-up frame and two pull-down frames, counting its own write calls around each frame.
TEST(OutputBudgetOnTerminal, EachFrameIsOneWrite) {
#if defined(__SANITIZE_ADDRESS__) || OLMA_CLANG_ASAN
  // The sanitizer runtime probes memory by writing to a pipe of its own, so the process's write
  // count is not the terminal's.
  GTEST_SKIP() << "write counts include the sanitizer's own writes";
#endif
  if (CountWrites().calls < 0) GTEST_SKIP() << "no write accounting in /proc/self/io";
  const Recorded& rec = Frames();
  ASSERT_EQ(rec.pullDown.size(), 6u);
  const std::vector<TextScreen> shown = {rec.startUp, rec.pullDown[0], rec.pullDown[1]};

  int results[2];
  ASSERT_EQ(pipe(results), 0);
  int master = -1;
  winsize size{25, 80, 0, 0};
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(results[0]);
    // Only what the frames below are rendered for: the colour mode and the locale would
    // otherwise follow the terminal the tests run in (xterm, tmux, an 8-bit locale).
    clearenv();
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("OLMA_GRAPHICS", "symbols", 1);
    std::string error, report;
    auto terminal = Terminal::Open(error);
    if (!terminal) _exit(2);
    for (const TextScreen& frame : shown) {
      const WriteCounts before = CountWrites();
      terminal->display().ShowText(frame);
      const WriteCounts after = CountWrites();
      report += std::to_string(after.calls - before.calls) + " " +
                std::to_string(after.bytes - before.bytes) + "\n";
    }
    terminal->Restore();
    if (write(results[1], report.data(), report.size()) < 0) _exit(3);
    _exit(0);
  }
  close(results[1]);
  // Play the terminal: read what the child writes until it has reported and ended.
  std::string reports;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  bool exited = false;
  while (std::chrono::steady_clock::now() < end) {
    pollfd fds[2] = {{master, POLLIN, 0}, {results[0], POLLIN, 0}};
    poll(fds, 2, 20);
    char buffer[8192];
    if (fds[0].revents & POLLIN) (void)!read(master, buffer, sizeof buffer);
    if (fds[1].revents & POLLIN) {
      const ssize_t n = read(results[0], buffer, sizeof buffer);
      if (n > 0) reports.append(buffer, static_cast<std::size_t>(n));
    }
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (exited && !(fds[1].revents & POLLIN)) break;
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  close(results[0]);
  ASSERT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << reports;

  std::istringstream lines(reports);
  std::vector<WriteCounts> counts;
  WriteCounts w;
  while (lines >> w.calls >> w.bytes) counts.push_back(w);
  ASSERT_EQ(counts.size(), shown.size()) << reports;
  for (std::size_t i = 0; i < counts.size(); ++i)
    EXPECT_EQ(counts[i].calls, 1) << "frame " << i << " took " << counts[i].calls << " writes for "
                                  << counts[i].bytes << " bytes";
  // The first paint may clear the screen first; it stays within the budget all the same.
  EXPECT_LE(static_cast<std::size_t>(counts[0].bytes), kFirstPaintBudget);
  // Later frames are exactly what the writer makes of the change.
  const WriterOptions options{ColourModeFor("xterm-256color", nullptr), 0, 0};
  EXPECT_EQ(static_cast<std::size_t>(counts[1].bytes),
            RenderFrame(&shown[0], shown[1], options).size());
  EXPECT_EQ(static_cast<std::size_t>(counts[2].bytes),
            RenderFrame(&shown[1], shown[2], options).size());
}

}  // namespace
}  // namespace olma::test
