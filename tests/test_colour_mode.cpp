// 24-bit colour where the terminal is known to show it (st) or its terminfo entry says so:
// entries compiled by tic into a folder of the test's own, found as the terminfo library finds
// them, and broken entries that must never count nor crash the reader.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "terminal/colour_mode.h"
#include "terminal/terminfo.h"

namespace olma {
namespace {

namespace fs = std::filesystem;

GetEnv Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Entries in terminfo source form, compiled with their extended capabilities kept.
class TerminfoEntry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ =
        new fs::path(fs::temp_directory_path() / ("olma-terminfo-" + std::to_string(getpid())));
    fs::create_directories(*folder_);
    const fs::path source = *folder_ / "entries.src";
    std::ofstream(source) <<
        // The boolean RGB, tmux's Tc, and RGB as a number and as a string.
        "olma-rgb|RGB,\n\tRGB, colors#256, cols#80,\n"
        "olma-tc|Tc,\n\tTc, colors#256,\n"
        "olma-rgb-number|RGB as bits,\n\tRGB#8, colors#256,\n"
        "olma-rgb-string|RGB as bits of each,\n\tRGB=8/8/8, colors#256,\n"
        // Extended strings before the names; numbers of 32 bits.
        "olma-strings-tc|strings,\n\tTc, XT, Ss=\\E[%p1%d q, Se=\\E[2 q, Smulx=\\E[4:%p1%dm,\n"
        "olma-wide-tc|wide,\n\tTc, colors#0x10000, pairs#0x10000,\n"
        "olma-direct|direct by its colours,\n\tcolors#0x1000000, pairs#0x10000,\n"
        // None: other extended capabilities, or none at all.
        "olma-strings|strings,\n\tXT, Ss=\\E[%p1%d q, Se=\\E[2 q, Smulx=\\E[4:%p1%dm,\n"
        "olma-wide|wide,\n\tcolors#0x10000, pairs#0x10000, XT,\n"
        "olma-plain|plain,\n\tcolors#256, cols#80,\n";
    const std::string command =
        "tic -x -o '" + folder_->string() + "' '" + source.string() + "' 2>/dev/null";
    ticWorked_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*folder_, ignored);
    delete folder_;
  }
  void SetUp() override {
    if (!ticWorked_) GTEST_SKIP() << "tic cannot compile terminfo entries here";
  }
  static fs::path Entry(const std::string& name) { return *folder_ / name.substr(0, 1) / name; }

  static fs::path* folder_;
  static bool ticWorked_;
};
fs::path* TerminfoEntry::folder_ = nullptr;
bool TerminfoEntry::ticWorked_ = false;

TEST_F(TerminfoEntry, RgbOrTcInTheEntryMeans24BitColour) {
  const std::pair<const char*, bool> cases[] = {
      {"olma-rgb", true},        {"olma-tc", true},         {"olma-rgb-number", true},
      {"olma-rgb-string", true}, {"olma-strings-tc", true}, {"olma-wide-tc", true},
      {"olma-direct", true},     {"olma-strings", false},   {"olma-wide", false},
      {"olma-plain", false},
  };
  for (const auto& [name, direct] : cases) {
    SCOPED_TRACE(name);
    const std::string entry = Slurp(Entry(name));
    ASSERT_GT(entry.size(), 12u);
    EXPECT_EQ(TerminfoSaysDirectColour(entry), direct);
    const ColourMode mode =
        ChooseColourMode(Env({{"TERM", name}, {"TERMINFO", folder_->string()}}));
    EXPECT_EQ(mode, direct ? ColourMode::kTrueColour : ColourMode::k16);
  }
  // Both number formats are read: tic writes 32-bit numbers only where one needs them.
  EXPECT_EQ(Slurp(Entry("olma-tc")).substr(0, 2), std::string("\x1a\x01", 2));
  EXPECT_EQ(Slurp(Entry("olma-wide-tc")).substr(0, 2), std::string("\x1e\x02", 2));
}

TEST_F(TerminfoEntry, TheEntryIsFoundWhereTheTerminfoLibraryLooks) {
  const fs::path home = *folder_ / "home";
  const fs::path dirs = *folder_ / "dirs";
  const fs::path hex = *folder_ / "hex";
  for (const fs::path& place : {home / ".terminfo" / "o", dirs / "o", hex / "6f"}) {
    fs::create_directories(place);
    fs::copy_file(Entry("olma-tc"), place / "olma-tc", fs::copy_options::overwrite_existing);
  }
  // A user's own xterm-256color with RGB, ahead of the system's.
  fs::create_directories(home / ".terminfo" / "x");
  fs::copy_file(Entry("olma-rgb"), home / ".terminfo" / "x" / "xterm-256color",
                fs::copy_options::overwrite_existing);

  const std::string h = home.string();
  EXPECT_EQ(FindTerminfoEntry("olma-tc", Env({{"HOME", h}})),
            (home / ".terminfo/o/olma-tc").string());
  EXPECT_EQ(FindTerminfoEntry("olma-tc", Env({{"TERMINFO_DIRS", "/nowhere::" + dirs.string()}})),
            (dirs / "o/olma-tc").string());
  EXPECT_EQ(FindTerminfoEntry("olma-tc", Env({{"TERMINFO", hex.string()}})),
            (hex / "6f/olma-tc").string());
  EXPECT_EQ(FindTerminfoEntry("olma-tc", Env({})), std::nullopt);
  EXPECT_EQ(FindTerminfoEntry("../o/olma-tc", Env({{"TERMINFO", dirs.string()}})), std::nullopt);
  EXPECT_EQ(ChooseColourMode(Env({{"TERM", "xterm-256color"}, {"HOME", h}})),
            ColourMode::kTrueColour);
  EXPECT_EQ(ChooseColourMode(Env({{"TERM", "xterm-256color"}})), ColourMode::k256);
}

TEST_F(TerminfoEntry, ABrokenEntryNeverCountsNorCrashes) {
  const std::string good = Slurp(Entry("olma-strings-tc"));
  ASSERT_TRUE(TerminfoSaysDirectColour(good));
  // Cut short anywhere: the extended part is incomplete or missing.
  for (std::size_t size = 0; size < good.size(); ++size)
    EXPECT_FALSE(TerminfoSaysDirectColour(good.substr(0, size))) << size << " bytes";
  // Bytes changed at random: any answer, but an answer.
  std::mt19937 random(23);
  for (int i = 0; i < 3000; ++i) {
    std::string bad = good;
    for (int k = 0; k < 3; ++k) bad[random() % bad.size()] = static_cast<char>(random() % 256);
    (void)TerminfoSaysDirectColour(bad);
  }
  EXPECT_FALSE(TerminfoSaysDirectColour(std::string(4096, '\xff')));
  EXPECT_FALSE(TerminfoSaysDirectColour("not a terminfo entry at all"));
  // Counts far beyond the data.
  std::string huge = good;
  huge[4] = huge[5] = '\x7f';
  EXPECT_FALSE(TerminfoSaysDirectColour(huge));
  // A folder or an unreadable name in place of the file.
  fs::create_directories(*folder_ / "broken" / "o" / "olma-folder");
  EXPECT_EQ(ChooseColourMode(
                Env({{"TERM", "olma-folder"}, {"TERMINFO", (*folder_ / "broken").string()}})),
            ColourMode::k16);
}

TEST(ColourModeChoice, StShows24BitColourThoughItsEntryDoesNotSaySo) {
  const std::pair<const char*, ColourMode> cases[] = {
      {"st-256color", ColourMode::kTrueColour},
      {"st", ColourMode::kTrueColour},
      {"st-meta-256color", ColourMode::kTrueColour},
      {"stterm-256color", ColourMode::kTrueColour},
      {"sun", ColourMode::k16},
      {"screen-256color", ColourMode::k256},
  };
  for (const auto& [term, mode] : cases) EXPECT_EQ(ColourModeFor(term, nullptr), mode) << term;
  // Inside GNU screen, st's TERM is screen's business.
  EXPECT_EQ(ChooseColourMode(Env({{"TERM", "st-256color"}, {"STY", "1.pts-0.h"}})),
            ColourMode::k256);
}

}  // namespace
}  // namespace olma
