// The whole program under a long run of seeded random keys: nothing crashes, every window
// closes again, the menu bar always waits over an untouched desktop, and no file outside the
// program's own folder is touched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "support/harness.h"

namespace olma::test {
namespace {

// Ends the soak run from inside a wait for a key.
struct SoakDone {};

// The real system with every file operation checked against the test's folder, and children,
// shells and directory changes simulated so that the run stays fast and self-contained.
class SoakSystem : public TestSystem {
 public:
  SoakSystem(std::string exe, std::string folder)
      : TestSystem(std::move(exe)), folder_(std::move(folder)) {}

  int OpenRead(const std::string& path, int& fd) override {
    Check(path);
    return TestSystem::OpenRead(path, fd);
  }
  int Create(const std::string& path, int& fd) override {
    Check(path);
    return TestSystem::Create(path, fd);
  }
  int Delete(const std::string& path) override {
    Check(path);
    return TestSystem::Delete(path);
  }
  int ChangeDirectory(const std::string&) override { return 76; }
  int RunChild(const std::string& path) override {
    Check(path);
    ++children;
    // Half the runs succeed: the child deletes the work file.
    if (children % 2 == 0) std::remove((folder_ + "d505.wrk").c_str());
    return 0;
  }
  int ReplaceProgram(const std::string&) override { return 53; }

  int children = 0;
  std::vector<std::string> outside;

 private:
  void Check(const std::string& path) {
    if (path.rfind(folder_, 0) != 0) outside.push_back(path);
  }
  std::string folder_;
};

class RandomKeyboard : public Keyboard {
 public:
  RandomKeyboard(unsigned seed, long count) : rng_(seed), left_(count) {}

  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override {
    if (onWait) onWait();
    if (timeout && timeout->count() == 0) {
      // Polls during long work see a key now and then (Esc among them).
      if (std::uniform_int_distribution<int>(0, 40)(rng_) != 0) return std::nullopt;
    }
    if (left_-- <= 0) throw SoakDone{};
    return Next();
  }

  std::function<void()> onWait;
  long left() const { return left_; }

 private:
  Key Next() {
    static const int kAlt[] = {31, 23, 17, 24, 35, 45, 16};
    static const int kExtended[] = {72, 80, 75, 77, 71, 79, 73, 81, 132, 118, 82, 83, 59, 15};
    static const char kChars[] = "0123456789sdabeSIWOHqQrRiIyYnNgGcCpPmMxz ";
    int kind = std::uniform_int_distribution<int>(0, 99)(rng_);
    if (kind < 6) return Key::Extended(kAlt[std::uniform_int_distribution<int>(0, 6)(rng_)]);
    if (kind < 12) return Key::Char(27);
    if (kind < 24) return Key::Char(13);
    if (kind < 27) return Key::Char(9);
    if (kind < 30) return Key::Char(8);
    if (kind < 32) return Key::Char(25);
    if (kind < 60) return Key::Extended(kExtended[std::uniform_int_distribution<int>(0, 13)(rng_)]);
    return Key::Char(kChars[std::uniform_int_distribution<int>(0, sizeof kChars - 2)(rng_)]);
  }
  std::mt19937 rng_;
  long left_;
};

long SoakKeys() {
  if (const char* v = std::getenv("OLMA_SOAK_KEYS")) return std::atol(v);
  return 100000;
}

TEST(SoakTest, RandomKeysThroughTheWholeProgram) {
  TempDir dir;
  for (int n = 201; n <= 211; ++n) WriteSmallDataSet(dir, n);
  dir.Write("d505_000.exe", "#!/bin/sh\n");
  dir.Write("d505.hlp", "3\r\n#0101000 About\r\nsome help\r\nmore help\r\n");
  SoakSystem system(dir.str() + "olma", dir.str());
  HeadlessDisplay display;
  display.keepFrames = 1;
  RandomKeyboard keyboard(20261222u, SoakKeys());

  TextScreen desktop;
  bool haveDesktop = false;
  int runs = 0, barWaits = 0;
  try {
    while (true) {
      Program program(display, keyboard, system);
      keyboard.onWait = [&] {
        const TextScreen& s = program.console().text();
        const bool inBar = program.state().abortCode() != Abort::kCancelled &&
                           program.state().helpTopic().size() == 7 &&
                           program.state().helpTopic().substr(2) == "00000" &&
                           !program.console().inGraphics() &&
                           RowText(s, 25, 2, 16) == "Choose menu ...";
        if (!inBar) return;
        ++barWaits;
        ASSERT_EQ(program.windows().WindowDepth, 0) << Dump(s);
        // Whatever ran since the last time, the desktop under the bar is back as it was.
        TextScreen rows = s;
        for (int c = 1; c <= kScreenColumns; ++c) {
          rows.Put(1, c, Cell{});
          rows.Put(25, c, Cell{});
        }
        rows.MoveCursor(1, 1);
        rows.ShowCursor(false);
        if (!haveDesktop) {
          desktop = rows;
          haveDesktop = true;
        }
        ASSERT_EQ(rows.cells(), desktop.cells()) << Dump(s);
      };
      ++runs;
      program.Run();
      keyboard.onWait = nullptr;
    }
  } catch (const SoakDone&) {
  }
  std::printf("soak: %d runs, %d waits in the menu bar, %d children, %zu graphics frames\n", runs,
              barWaits, system.children, display.graphicsFramesShown);
  EXPECT_GT(runs, 1);
  EXPECT_GT(barWaits, 100);
  EXPECT_TRUE(system.outside.empty()) << system.outside.front();
}

}  // namespace
}  // namespace olma::test
