// The Some menu's information box, shell escape and directory change.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "commands/information.h"
#include "support/harness.h"

namespace olma::test {
namespace {

// Checks how free memory is turned into short text and measured on the running process, then
// drives the information box, the shell escape and the directory dialog with scripted keys. The
// dialog tests queue their keys first, call the command, and then look in two places: the recorded
// frames show what was on screen while the command ran, and the live screen shows what it left
// behind. The memory tests use the real process limits and the directory tests the real working
// directory, so both put back what they change.
TEST(MemoryFigureText, PlainUpToSixDigitsThenWholeUnitsRoundedDown) {
  struct Case {
    std::uint64_t bytes;
    std::string text;
  };
  const Case cases[] = {
      {0, " 0"},
      {123, " 123"},
      {123456, " 123456"},
      {999999, " 999999"},
      {1000000, " 976K"},   // 976.56 K
      {1234567, " 1205K"},  // 1205.6 K: never " 123456"
      {99999ull * 1024 + 1023, " 99999K"},
      {100000ull * 1024, " 97M"},  // 100000 K no longer fits five digits
      {23456ull << 20, " 23456M"},
      {(99999ull << 20) + 1, " 99999M"},
      {100000ull << 20, " 97G"},
      {16ull << 30, " 16384M"},
      {~0ull, " 16383P"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MemoryFigureText(c.bytes), c.text) << c.bytes;
    // A leading space plus at most six characters: six plain digits, or five digits and a unit
    // letter. A figure moves up a unit once it needs more than five digits, so 16 GiB stays "
    // 16384M".
    EXPECT_LE(MemoryFigureText(c.bytes).size(), 7u);
  }
}

// A /proc/self/status figure in bytes.
std::uint64_t StatusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The key has to match from the start of the line and includes the colon, as in "VmData:". The
  // number after it is in kB, hence the factor 1024. A key that is not found gives 0.
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0)
      return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10) * 1024;
  return 0;
}

#if defined(__SANITIZE_ADDRESS__)
// A constant instead of an #if around the tests, so that their bodies are compiled in both builds
// and the run reports them as skipped.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(PosixMemory, HeapFigureFollowsTheDataLimitAndAllocations) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory counts as data";
  PosixSystem sys;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &old), 0);
  const std::uint64_t room = 256ull << 20;
  if (sys.Memory().dynamicData < 2 * room) GTEST_SKIP() << "too little memory available";
  rlimit tight = old;
  // Leaves 256 MiB above the data already in use, so the limit decides the figure and not the
  // machine's free memory. The skip above asks for twice that room for the same reason.
  tight.rlim_cur = StatusBytes("VmData:") + room;
  // A soft limit may not exceed the hard one; setrlimit would refuse it.
  if (old.rlim_max != RLIM_INFINITY && tight.rlim_cur > old.rlim_max) GTEST_SKIP();
  ASSERT_EQ(setrlimit(RLIMIT_DATA, &tight), 0);
  const MemoryFigures before = sys.Memory();
  const std::size_t block = 64u << 20;
  // The block is never written to, so the drop of 64 MiB expected below must come from reserved
  // address space, not from touched pages.
  char* p = static_cast<char*>(std::malloc(block));
  const MemoryFigures after = sys.Memory();
  std::free(p);
  // The old limit comes back before the checks that follow, because a failing ASSERT returns at
  // once and would leave later tests in this process under the tight limit.
  setrlimit(RLIMIT_DATA, &old);
  ASSERT_NE(p, nullptr);
  EXPECT_LE(before.dynamicData, room);
  EXPECT_GT(before.dynamicData, room - (4u << 20));
  EXPECT_EQ(before.strings, before.dynamicData);
  // The unsigned difference is cast to a signed type so that a figure that grew shows as a
  // negative drop rather than a huge one.
  const auto drop = static_cast<long long>(before.dynamicData - after.dynamicData);
  EXPECT_NEAR(static_cast<double>(drop), static_cast<double>(block), 2 << 20);
}

// A frame of about 256 KiB below the caller.
__attribute__((noinline)) std::uint64_t StackLeftDeeper(PosixSystem& sys) {
  volatile char frame[256 * 1024];
  frame[0] = 1;
  // Writing both ends through a volatile array keeps the whole frame on the stack, and noinline
  // keeps it out of the caller's own frame. The figure is read while the frame is still in place.
  frame[sizeof frame - 1] = frame[0];
  // The frame's address escapes, so that clang at -O3 cannot shrink it to the two bytes used.
  asm volatile("" : : "r"(frame) : "memory");
  return sys.Memory().stack;
}

TEST(PosixMemory, StackFigureIsTheLimitMinusTheStackInUse) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer moves locals off the stack";
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
  if (limit.rlim_cur == RLIM_INFINITY) GTEST_SKIP() << "unlimited stack";
  PosixSystem sys;
  const std::uint64_t shallow = sys.Memory().stack;
  const std::uint64_t deep = StackLeftDeeper(sys);
  EXPECT_LT(shallow, limit.rlim_cur);
  EXPECT_GT(shallow, limit.rlim_cur / 2);
  // The deeper call should have 256 KiB less left; the 16 KiB of tolerance covers the other frames
  // and alignment.
  EXPECT_NEAR(static_cast<double>(shallow - deep), 256.0 * 1024, 16 * 1024);
}

// The top of the stack as the mappings tell it, against which the figure counts the stack in
// use: the figure is the limit less everything from that top down to the caller.
TEST(PosixMemory, StackFigureCountsFromTheTopOfTheStackMapping) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer moves locals off the stack";
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
  if (limit.rlim_cur == RLIM_INFINITY) GTEST_SKIP() << "unlimited stack";
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::uint64_t top = 0;
  // A mapping line starts with "start-end" in hexadecimal. The stack grows downwards, so the end
  // address after the dash is its top.
  while (std::getline(maps, line))
    if (line.find("[stack]") != std::string::npos)
      top = std::strtoull(line.c_str() + line.find('-') + 1, nullptr, 16);
  ASSERT_NE(top, 0u);
  PosixSystem sys;
  volatile int here = 0;
  // The address of a local stands in for the current stack position. The tolerance of 2048 bytes
  // below allows for the distance between this frame and the place where the figure is taken.
  const std::uint64_t used = top - reinterpret_cast<std::uintptr_t>(&here);
  EXPECT_NEAR(static_cast<double>(sys.Memory().stack), static_cast<double>(limit.rlim_cur - used),
              2048);
}

class SomeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Prepare();
    // A patterned background makes cells that a closing window fails to restore show up in the
    // comparisons with the earlier screen.
    rig.p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
    rig.p().out().ShowStatus(2);
  }
  Rig rig;
  TextScreen& s() { return rig.screen(); }
};

TEST_F(SomeCommandsTest, InformationBoxLayoutAndFigures) {
  rig.system.memory = MemoryFigures{123456, 1234567, 8384512};
  rig.system.now = LocalTime{1994, 3, 15, 14, 5, 9};
  const auto before = s().cells();
  rig.keys.Type(Key::Char('q'));
  rig.p().information().ShowInformation();
  // The last recorded frame still has the box open, while the live screen compared at the end has
  // it closed.
  const TextScreen& f = rig.display.textFrames.back();
  EXPECT_EQ(RowText(f, 8, 25, 55),
            "\xC9" + std::string(8, '\xCD') + " Information " + std::string(8, '\xCD') + "\xBB");
  EXPECT_EQ(f.At(17, 25).ch, 0xC8);
  EXPECT_EQ(f.At(17, 55).ch, 0xBC);
  // The shadow reaches one row below and two columns to the right of the corner at row 17, column
  // 55.
  EXPECT_EQ(AttrAt(f, 18, 57), 0x08);
  const std::string rows[] = {
      "",
      " Free DYNAMIC Memory: 123456",
      " Free STRING  Memory: 1205K",
      " Free STACK   Memory: 8188K",
      "",
      " Current date: 03-15-1994",
      " Current time: 14:05:09",
      "",
  };
  for (int i = 0; i < 8; ++i) {
    std::string expected = rows[i];
    expected.resize(29, ' ');
    EXPECT_EQ(RowText(f, 9 + i, 26, 54), expected) << "row " << 9 + i;
  }
  // Labels white on light grey, values red on light grey.
  EXPECT_EQ(AttrAt(f, 10, 46), 0x7F);
  // The label ends with its colon in column 46, and the seven cells after it are the widest figure
  // text: a space and six characters.
  for (int c = 47; c <= 53; ++c) EXPECT_EQ(AttrAt(f, 10, c), 0x74) << c;
  EXPECT_EQ(AttrAt(f, 14, 40), 0x7F);
  for (int c = 41; c <= 50; ++c) EXPECT_EQ(AttrAt(f, 14, c), 0x74) << c;
  for (int c = 41; c <= 48; ++c) EXPECT_EQ(AttrAt(f, 15, c), 0x74) << c;
  EXPECT_EQ(AttrAt(f, 15, 49), 0x7F);
  EXPECT_EQ(RowText(f, 25, 2, 18), "Press any key ...");
  // Covers rows 1 to 24; row 25 held the key prompt and is left out.
  for (int i = 0; i < 24 * 80; ++i) ASSERT_EQ(s().cells()[i], before[i]) << i;
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
}

// A clock that moves on by one second each time it is read.
class TickingSystem : public TestSystem {
 public:
  using TestSystem::TestSystem;
  // Returns the time before the step. Seconds do not carry into minutes, so the start must leave
  // room: from 57, three reads give 57, 58 and 59.
  LocalTime Now() override {
    LocalTime t = now;
    ++now.second;
    return t;
  }
};

TEST(InformationClock, RewritesTheTimeAfterEachTimedWait) {
  TempDir dir;
  HeadlessDisplay display;
  ScriptKeyboard keys;
  TickingSystem sys(dir.str() + "olma");
  sys.now = LocalTime{2026, 12, 22, 23, 59, 57};
  sys.memory = MemoryFigures{1, 2, 3};
  Program p(display, keys, sys);
  p.SetStartState();

  // Two waits run out and the third gets Alt-X, which makes three reads and three drawn times.
  keys.Tick(2).Type(Key::Extended(scan::kAltX));
  p.information().ShowInformation();
  // Every wait had a time limit: the clock never polls in a loop.
  EXPECT_EQ(keys.reads, 3);
  EXPECT_EQ(keys.timedReads, 3);
  ASSERT_GE(display.textFrames.size(), 3u);
  const auto n = display.textFrames.size();
  EXPECT_EQ(RowText(display.textFrames[n - 3], 15, 41, 48), "23:59:57");
  EXPECT_EQ(RowText(display.textFrames[n - 2], 15, 41, 48), "23:59:58");
  EXPECT_EQ(RowText(display.textFrames[n - 1], 15, 41, 48), "23:59:59");
  EXPECT_EQ(RowText(display.textFrames[n - 1], 14, 41, 50), "12-22-2026");
  // Alt-X closes the box and leaves the quit pending for the command loop.
  EXPECT_EQ(p.state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(p.state().pendingCommand(), 1);
  EXPECT_EQ(p.windows().WindowDepth, 0);
}

TEST(InformationHelp, ClockGoesOnAfterHelp) {
  Rig rig;
  rig.dir.Write("d505.hlp", "2\n#0103000\nFree memory, the date and a running clock.\n");
  rig.Prepare();
  rig.system.memory = MemoryFigures{1, 2, 3};
  rig.p().state().SetHelpTopic(1, 3);
  // F1 opens help, Esc closes it, one wait runs out on the clock, and Down closes the box. The
  // abort code stays kNone because help used up the Esc.
  rig.keys.Type(Key::Extended(scan::kF1))
      .Type(Key::Char(chr::kEsc))
      .Tick()
      .Type(Key::Extended(scan::kDown));
  rig.p().information().ShowInformation();
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
  bool helpShown = false;
  for (const auto& f : rig.display.textFrames)
    for (int r = 1; r <= 25; ++r)
      helpShown = helpShown || RowText(f, r).find("a running clock") != std::string::npos;
  EXPECT_TRUE(helpShown);
  // After help the box is back with its clock.
  const TextScreen& last = rig.display.textFrames.back();
  EXPECT_EQ(RowText(last, 15, 27, 48), "Current time: 14:05:09");
  EXPECT_EQ(RowText(last, 25, 2, 18), "Press any key ...");
}

TEST_F(SomeCommandsTest, DosShellGivesTheScreenBackExactly) {
  // An open window with text in it must survive the shell, and the depth of 1 at the end shows it
  // still counts as open.
  rig.p().windows().OpenWindow(10, 5, 40, 12, Shadow::kWith, 34, 35, 36, "Warning");
  rig.p().out().PrintAt(12, 7, 37, "keep me");
  s().MoveCursor(7, 33);
  const auto before = s().cells();
  rig.p().shell().DosShell();
  EXPECT_EQ(rig.system.shells, 1);
  EXPECT_EQ(rig.display.childrenBegun, 1);
  EXPECT_EQ(rig.display.childrenEnded, 1);
  EXPECT_EQ(s().cells(), before);
  EXPECT_FALSE(s().cursorVisible());
  EXPECT_EQ(s().cursorRow(), 7);
  EXPECT_EQ(s().cursorColumn(), 33);
  EXPECT_EQ(s().textColumns(), 80);
  EXPECT_EQ(rig.p().windows().WindowDepth, 1);

  // The frame handed to the shell: the banner on a cleared black screen, cursor below it.
  const TextScreen& f = rig.display.textFrames.back();
  std::string banner = "Type exit to Return to " + std::string(AuthorSurname2) + " Program ...";
  EXPECT_EQ(RowText(f, 1, 1, static_cast<int>(banner.size())), banner);
  for (int c = 1; c <= 80; ++c) {
    // Columns 6 to 9 are the word "exit" in "Type exit".
    const bool red = c >= 6 && c <= 9;
    EXPECT_EQ(AttrAt(f, 1, c), red ? 0x04 : 0x07) << c;
  }
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(RowText(f, r), std::string(80, ' ')) << r;
  EXPECT_EQ(AttrAt(f, 25, 80), 0x07);
  EXPECT_TRUE(f.cursorVisible());
  EXPECT_EQ(f.cursorRow(), 2);
  EXPECT_EQ(f.cursorColumn(), 1);
}

TEST_F(SomeCommandsTest, DosShellThatCannotStartReachesTheErrorLine) {
  rig.system.shellResult = 53;
  const auto before = s().cells();
  rig.keys.Text("i");
  rig.p().shell().DosShell();
  EXPECT_EQ(rig.system.shells, 1);
  EXPECT_EQ(rig.display.childrenEnded, rig.display.childrenBegun);
  EXPECT_FALSE(rig.display.inChild);
  const TextScreen& f = rig.display.textFrames.back();
  EXPECT_EQ(RowText(f, 25, 1, 9), " Error 53");
  // The error line appears over the shell's banner, so the saved screen is put back after the
  // error has been answered.
  EXPECT_EQ(RowText(f, 1, 1, 4), "Type");
  EXPECT_EQ(s().cells(), before);
  EXPECT_FALSE(s().cursorVisible());
}

class ChangeDirectoryTest : public SomeCommandsTest {
 protected:
  void SetUp() override {
    SomeCommandsTest::SetUp();
    // The working directory belongs to the whole process, and the command really changes it, so
    // TearDown returns to this folder for the tests that follow.
    start = std::filesystem::current_path();
  }
  void TearDown() override { std::filesystem::current_path(start); }
  // Types a path (code page 437 text) and Enter.
  void TypePath(const std::string& text) { rig.keys.Text(text).Type(Key::Char(chr::kEnter)); }
  std::filesystem::path start;
};

TEST_F(ChangeDirectoryTest, ExistingFolderIsEnteredWithoutMessage) {
  // "café" typed as code page 437 (0x82 is é) names the UTF-8 folder.
  std::filesystem::create_directory(rig.dir.path() / "caf\xC3\xA9");
  TypePath(rig.dir.str() + "caf\x82");
  rig.p().directory().ChangeDirectory();
  EXPECT_EQ(std::filesystem::current_path(), rig.dir.path() / "caf\xC3\xA9");
  EXPECT_TRUE(rig.keys.empty());  // no Warning box waited for a key
  EXPECT_EQ(rig.p().errors().probing(), 0);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
  // The dialog was the 60-character Input window.
  const TextScreen& f = rig.display.textFrames.back();
  EXPECT_EQ(f.At(10, 9).ch, 0xC9);
  EXPECT_EQ(f.At(10, 72).ch, 0xBB);
  EXPECT_EQ(RowText(f, 12, 11, 27), "Input directory :");
  // The field's 60 cells are columns 11 to 70, so column 71 already has the window's own colour.
  EXPECT_EQ(AttrAt(f, 13, 70), 0x1F);
  EXPECT_EQ(AttrAt(f, 13, 71), 0x7F);
  EXPECT_EQ(RowText(f, 25), std::string(80, ' '));
}

TEST_F(ChangeDirectoryTest, MissingFolderShowsTheWarning) {
  const auto before = std::filesystem::current_path();
  TypePath(rig.dir.str() + "missing");
  // This key answers the Warning box; the empty queue at the end proves that the box waited for
  // it.
  rig.keys.Type(Key::Char(' '));
  rig.p().directory().ChangeDirectory();
  EXPECT_EQ(std::filesystem::current_path(), before);
  const TextScreen& f = rig.display.textFrames.back();
  EXPECT_EQ(RowText(f, 12, 29, 52), "Directory is incorrect !");
  EXPECT_NE(RowText(f, 10, 27, 52).find(" Warning "), std::string::npos);
  EXPECT_EQ(rig.p().errors().probing(), 0);
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
  EXPECT_TRUE(rig.keys.empty());
}

TEST_F(ChangeDirectoryTest, EmptyTextIsIncorrectToo) {
  // Enter submits the empty text, and Esc then closes the warning.
  rig.keys.Type(Key::Char(chr::kEnter)).Type(Key::Char(chr::kEsc));
  rig.p().directory().ChangeDirectory();
  EXPECT_EQ(std::filesystem::current_path(), start);
  EXPECT_EQ(RowText(rig.display.textFrames.back(), 12, 29, 52), "Directory is incorrect !");
}

TEST_F(ChangeDirectoryTest, EscAndHotKeyChangeNothing) {
  struct Case {
    Key key;
    Abort abortCode;
    int pendingMenu;
  };
  const Case cases[] = {{Key::Char(chr::kEsc), Abort::kCancelled, 0},
                        {Key::Extended(scan::kAltS), Abort::kHotKey, 1}};
  for (const auto& c : cases) {
    const auto before = s().cells();
    // The root folder exists, so if the text were accepted despite the closing key, the working
    // directory would move and the next check would fail.
    rig.keys.Text("/").Type(c.key);
    rig.p().directory().ChangeDirectory();
    EXPECT_EQ(std::filesystem::current_path(), start);
    EXPECT_EQ(rig.p().state().abortCode(), c.abortCode);
    EXPECT_EQ(rig.p().state().pendingMenu(), c.pendingMenu);
    EXPECT_EQ(rig.p().errors().probing(), 0);
    EXPECT_TRUE(rig.keys.empty());
    for (int i = 0; i < 24 * 80; ++i) ASSERT_EQ(s().cells()[i], before[i]) << i;
  }
}

}  // namespace
}  // namespace olma::test
