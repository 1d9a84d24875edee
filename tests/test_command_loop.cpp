// The whole program on headless devices: start-up, the graphics-mode probe and the command loop
// with its hot-key protocol, driven by a script of keys.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace olma::test {
namespace {

const Key kEsc = Key::Char(27), kEnter = Key::Char(13);
const Key kDown = Key::Extended(scan::kDown);
const Key kLeft = Key::Extended(scan::kLeft), kRight = Key::Extended(scan::kRight);
const Key kEnd = Key::Extended(scan::kEnd);
const Key kAltX = Key::Extended(scan::kAltX), kAltH = Key::Extended(scan::kAltH);
const Key kAltI = Key::Extended(scan::kAltI);

// A keyboard that notes, at every wait, the help topic and the depth of the window stack.
class WatchingKeyboard : public ScriptKeyboard {
 public:
  struct Wait {
    std::string topic;
    int depth;
    int currentMenu;
    bool barStatus;     // "Choose menu ..." on the status line
    TextScreen screen;  // what the display shows while the program waits
  };
  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override {
    if (program)
      waits.push_back({program->state().helpTopic(), program->windows().WindowDepth,
                       program->menus().CurrentMenu,
                       RowText(program->console().text(), 25, 1, 16) == " Choose menu ...",
                       program->console().text()});
    return ScriptKeyboard::Read(timeout);
  }
  Program* program = nullptr;
  std::vector<Wait> waits;
};

// A menu-bar wait sets a topic of the form "0m00000" (help opened there keeps it).
bool IsBarTopic(const std::string& topic) {
  return topic.size() == 7 && topic[0] == '0' && topic[1] >= '1' && topic[1] <= '5' &&
         topic.substr(2) == "00000";
}

struct Whole {
  explicit Whole(std::set<int> modes = {2, 8, 9, 11, 12})
      : display(std::move(modes)), system(dir.str() + "olma"), program(display, keys, system) {
    keys.program = &program;
  }
  // Runs the program; every script starts with a key for the About box at start-up.
  Outcome Run(const std::vector<Key>& script) {
    keys.Type(kEsc).Type(script);
    return program.Run();
  }
  std::vector<std::string> Topics() const {
    std::vector<std::string> t;
    for (const auto& w : keys.waits) t.push_back(w.topic);
    return t;
  }
  // The screen shown at the n-th wait for a key (0-based, counted from the first wait).
  const TextScreen& Frame(std::size_t n) const { return keys.waits.at(n).screen; }

  TempDir dir;
  HeadlessDisplay display;
  WatchingKeyboard keys;
  TestSystem system;
  Program program;
};

// Every wait of the menu bar happens with no window open.
void ExpectBarWaitsAtDepthZero(const Whole& w) {
  int barWaits = 0;
  for (const auto& wait : w.keys.waits) {
    if (IsBarTopic(wait.topic) && wait.barStatus) {
      EXPECT_EQ(wait.depth, 0) << wait.topic;
      ++barWaits;
    }
  }
  EXPECT_GT(barWaits, 0);
}

void ExpectQuitScreen(const Whole& w) {
  const TextScreen& s = w.program.console().text();
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) {
      ASSERT_EQ(s.At(r, c).ch, ' ') << r << "," << c;
      ASSERT_EQ(s.At(r, c).attr, 0x07) << r << "," << c;
    }
  // The cleared screen is also what the user last sees.
  EXPECT_EQ(w.display.textFrames.back(), s);
  EXPECT_EQ(s.foreground(), 7);
  EXPECT_EQ(s.background(), 0);
}

struct QuitCase {
  const char* name;
  std::vector<Key> keys;
};

class QuitPaths : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitPaths, EndsAtOnceWithClearedScreen) {
  Whole w;
  Outcome o = w.Run(GetParam().keys);
  EXPECT_TRUE(o.replacement.empty());
  EXPECT_TRUE(w.keys.empty());
  ExpectQuitScreen(w);
  ExpectBarWaitsAtDepthZero(w);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitPaths,
    ::testing::Values(QuitCase{"AltXInBar", {kAltX}}, QuitCase{"AltXInPullDown", {kEnter, kAltX}},
                      QuitCase{"AltXInNeighbourPullDown", {kEnter, kRight, kDown, kAltX}},
                      QuitCase{"QuitItemByHotLetter", {kEnter, Key::Char('q')}},
                      QuitCase{"QuitItemByEnter", {kEnter, kEnd, kEnter}},
                      QuitCase{"AltXInNumberDialog", {kAltI, kDown, kDown, kEnter, kAltX}}),
    [](const auto& instance) { return instance.param.name; });

TEST(CommandLoop, AltXAtTheFirstAboutBoxEnds) {
  Whole w;
  w.keys.Type(kAltX);
  w.program.Run();
  EXPECT_TRUE(w.keys.empty());
  ExpectQuitScreen(w);
  EXPECT_EQ(w.Topics(), std::vector<std::string>{"0101000"});
}

TEST(CommandLoop, AltOAtTheFirstAboutBoxOpensOutput) {
  Whole w;
  w.keys.Type({Key::Extended(scan::kAltO), kEsc, kAltX});
  w.program.Run();
  EXPECT_EQ(w.Topics(), (std::vector<std::string>{"0101000", "0401000", "0400000"}));
  EXPECT_EQ(w.keys.waits[1].depth, 1);
}

TEST(CommandLoop, StartUpScreenAndState) {
  Whole w;
  w.dir.Write("d505.hlp", "1\r\n#0000000\r\n");
  w.Run({kAltX});
  EXPECT_EQ(w.program.state().helpFileFound(), 1);
  EXPECT_EQ(w.program.files().HelpFileName, w.dir.str() + "d505.hlp");
  EXPECT_EQ(w.program.working().AlgorithmNumber, "0");
  EXPECT_EQ(w.program.working().BeginNumber, "201");
  EXPECT_EQ(w.program.working().EndNumber, "211");
  EXPECT_EQ(w.program.working().WindowAnswer, " 0");
  EXPECT_EQ(w.program.state().helpEnabled(), 1);
  // At the first wait: the bar on row 1 and the pattern on the desktop around the About box.
  const TextScreen& s = w.Frame(0);
  EXPECT_EQ(RowText(s, 1), "  Some  Input  Work  Output" + std::string(47, ' ') + "Help  ");
  for (int r = 2; r <= 24; ++r) {
    EXPECT_EQ(s.At(r, 1).ch, 0xB0) << r;
    EXPECT_EQ(s.At(r, 80).ch, 0xB0) << r;
    EXPECT_EQ(AttrAt(s, r, 1), 0x71) << r;
  }
  EXPECT_EQ(RowText(s, 2), std::string(80, '\xB0'));
  EXPECT_EQ(RowText(s, 24), std::string(80, '\xB0'));
  // Before the About box: the desktop and the bar, with "Preparing for work ..." below them.
  const TextScreen& first = w.display.textFrames.front();
  EXPECT_EQ(RowText(first, 25), " Preparing for work ..." + std::string(57, ' '));
  EXPECT_EQ(RowText(first, 12), std::string(80, '\xB0'));
  EXPECT_EQ(RowText(first, 1), RowText(s, 1));
  EXPECT_EQ(RowText(s, 25, 1, 18), " Press any key ...");
}

TEST(CommandLoop, HelpTopicsAndWindowDepthAlongTheMenus) {
  Whole w;
  w.Run({kRight, kRight, kRight, kLeft, kEnter, kDown, kDown, kEsc, kRight, kEnter, kEsc, kAltX});
  const std::vector<std::string> topics = w.Topics();
  ASSERT_GE(topics.size(), 13u);
  EXPECT_EQ(topics[4], "0400000");
  EXPECT_EQ(std::vector<std::string>(topics.begin() + 5, topics.begin() + 13),
            (std::vector<std::string>{"0300000", "0301000", "0301000", "0301000", "0300000",
                                      "0400000", "0401000", "0400000"}));
  for (const auto& wait : w.keys.waits) {
    if (IsBarTopic(wait.topic) && wait.barStatus) {
      EXPECT_EQ(wait.depth, 0) << wait.topic;
    } else if (wait.topic != "0101000") {
      EXPECT_EQ(wait.depth, 1) << wait.topic;
    }
  }
}

TEST(CommandLoop, NumberOfAlgoritmHasItsHelpTopic) {
  Whole w;
  w.Run({kRight, kEnter, kDown, kDown, kEsc, kAltX});
  const auto topics = w.Topics();
  ASSERT_EQ(topics.size(), 7u);
  EXPECT_EQ(topics[3], "0201000");
  EXPECT_EQ(topics[5], "0203000");
  EXPECT_EQ(topics[6], "0200000");
}

// Left and Right in a pull-down open the neighbour's pull-down, wrapping around the bar.
TEST(CommandLoop, NeighbourPullDownsWrap) {
  Whole w;
  w.Run({kRight, kEnter, kLeft, kLeft, kRight, kEsc, kAltX});
  EXPECT_EQ(w.Topics(), (std::vector<std::string>{"0101000", "0100000", "0200000", "0201000",
                                                  "0101000", "0501000", "0101000", "0100000"}));
  // The Help pull-down: box from column 50 to 80, the Help title current on the bar.
  const TextScreen& help = w.Frame(5);
  EXPECT_EQ(help.At(2, 51).ch, 0xDA);
  EXPECT_EQ(help.At(2, 79).ch, 0xBF);
  EXPECT_EQ(AttrAt(help, 1, 75), 0x24);
  EXPECT_EQ(AttrAt(help, 1, 3), 0x74);
  EXPECT_EQ(RowText(help, 2, 1, 49), std::string(49, '\xB0'));
}

TEST(CommandLoop, AltHInPullDownOpensHelpPullDown) {
  Whole w;
  w.Run({kEnter, kDown, kAltH, kEsc, kAltX});
  ASSERT_EQ(w.Topics().size(), 6u);
  EXPECT_EQ(w.Topics()[4], "0501000");
  const TextScreen& s = w.Frame(4);
  EXPECT_EQ(RowText(s, 3, 1, 30), std::string(30, '\xB0'));  // the Some box is gone
  EXPECT_EQ(s.At(2, 51).ch, 0xDA);
  EXPECT_EQ(s.At(2, 80).ch, ' ');
  for (int c = 52; c <= 80; ++c) EXPECT_EQ(AttrAt(s, 9, c), 0x08) << c;
  EXPECT_EQ(AttrAt(s, 9, 51), 0x71);
  EXPECT_EQ(AttrAt(s, 1, 75), 0x24);
  EXPECT_EQ(AttrAt(s, 1, 3), 0x74);
  EXPECT_EQ(w.keys.waits[4].depth, 1);
}

// Esc in a pull-down closes it; the bar stays on the title with "Choose menu ...".
TEST(CommandLoop, EscInPullDownKeepsTitle) {
  Whole w;
  w.Run({kRight, kRight, kEnter, kEsc, kAltX});
  const TextScreen& s = w.Frame(5);
  EXPECT_EQ(w.keys.waits[5].topic, "0300000");
  EXPECT_EQ(RowText(s, 25), " Choose menu ..." + std::string(64, ' '));
  EXPECT_EQ(AttrAt(s, 1, 16), 0x24);
  EXPECT_EQ(RowText(s, 3, 1, 40), std::string(40, '\xB0'));
}

// After a command the bar is active again on the title the command came from.
TEST(CommandLoop, AfterCommandBarReturnsToItsTitle) {
  Whole w;
  w.Run({kEnd, kEnter, kEnter, kAltX});
  const auto& waits = w.keys.waits;
  ASSERT_EQ(waits.size(), 5u);
  EXPECT_EQ(waits[3].topic, "0501000");
  // "Help about program" ran the viewer on 0000000 (no help file: it shows nothing).
  EXPECT_EQ(waits[4].topic, "0500000");
  EXPECT_EQ(waits[4].currentMenu, 4);
  EXPECT_EQ(waits[4].depth, 0);
}

// Esc in the first dialog of "Numbers for solve" returns to the bar without the second dialog,
// and F1 works in the bar afterwards.
TEST(CommandLoop, CancelledDialogReturnsToBar) {
  Whole w;
  w.Run({kAltI, kEnter, kEsc, kAltX});
  const auto& waits = w.keys.waits;
  ASSERT_EQ(waits.size(), 5u);
  EXPECT_EQ(waits[4].topic, "0200000");
  EXPECT_EQ(waits[4].depth, 0);
  EXPECT_EQ(w.program.working().AlgorithmNumber, "0");
}

// Alt+H in the begin-number dialog of "Numbers for draw" opens the Help pull-down; the
// end-number dialog is not shown.
TEST(CommandLoop, HotKeyInFirstDialogSkipsSecond) {
  Whole w;
  w.Run({kAltI, kDown, kEnter, kAltH, kEsc, kAltX});
  const auto topics = w.Topics();
  ASSERT_EQ(topics.size(), 7u);
  EXPECT_EQ(topics[3], "0202000");
  EXPECT_EQ(topics[5], "0501000");
  EXPECT_EQ(topics[6], "0500000");
  EXPECT_EQ(w.program.working().BeginNumber, "201");
  ExpectBarWaitsAtDepthZero(w);
}

TEST(CommandLoop, AfterGetInfoBarIsOnSomeAgain) {
  Whole w;
  w.Run({kEnter, Key::Char('g'), kEsc, kAltX});
  const auto& waits = w.keys.waits;
  ASSERT_GE(waits.size(), 4u);
  EXPECT_EQ(waits.back().topic, "0100000");
  EXPECT_EQ(waits.back().depth, 0);
}

TEST(CommandLoop, CancelledDialogLeavesNoAbortCodeForHelp) {
  Whole w;
  w.dir.Write("d505.hlp", "2\r\n#0200000\r\nInput menu\r\n");
  w.Run({kAltI, kEnter, kEsc, Key::Extended(scan::kF1), kEsc, kAltX});
  // F1 in the bar opened the viewer, which waited for its own Esc.
  ASSERT_EQ(w.keys.waits.size(), 7u);
  EXPECT_EQ(w.keys.waits[4].topic, "0200000");
  EXPECT_GT(w.keys.waits[5].depth, 0);
  EXPECT_EQ(w.keys.waits[6].topic, "0200000");
  EXPECT_EQ(w.keys.waits[6].depth, 0);
  ExpectBarWaitsAtDepthZero(w);
}

struct ProbeCase {
  const char* name;
  std::set<int> modes;
  int last;
  std::string choice;
  std::vector<std::string> names;
};

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, FillsTableInProbeOrder) {
  const ProbeCase& c = GetParam();
  Rig rig(c.modes);
  rig.Prepare();
  EXPECT_EQ(rig.p().modes().LastDisplayMode, c.last);
  EXPECT_EQ(rig.p().working().DisplayChoice, c.choice);
  EXPECT_EQ(rig.p().errors().probing(), 0);
  EXPECT_EQ(rig.display.beeps, 0);  // no error line
  for (int slot = 0; slot < kDisplaySlots; ++slot) {
    const std::string want = slot < static_cast<int>(c.names.size()) ? c.names[slot] : "";
    EXPECT_EQ(rig.p().modes().DisplayModeNames[slot], want) << slot;
  }
  for (int slot = 0; slot <= c.last; ++slot) {
    for (const GraphicsMode& mode : KnownGraphicsModes()) {
      if (mode.name != c.names[slot]) continue;
      EXPECT_EQ(rig.p().modes().DisplayModeInfo[0][slot], mode.number);
      EXPECT_EQ(rig.p().modes().DisplayModeInfo[1][slot], mode.width);
      EXPECT_EQ(rig.p().modes().DisplayModeInfo[2][slot], mode.height);
      EXPECT_EQ(rig.p().modes().DisplayModeInfo[3][slot], mode.colours);
      EXPECT_EQ(rig.p().modes().DisplayModeInfo[4][slot], mode.textHeight);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Probe,
    ::testing::Values(
        ProbeCase{"AllFive",
                  {2, 8, 9, 11, 12},
                  4,
                  " 4",
                  {"CGA [640 x 200 x 2]", "EGA [640 x 200 x 16]", "EGA [640 x 350 x 16]",
                   "VGA [640 x 480 x 2]", "VGA [640 x 480 x 16]"}},
        ProbeCase{"OnlyCga", {2}, 0, " 0", {"CGA [640 x 200 x 2]"}},
        ProbeCase{"Gaps", {9, 12}, 1, " 1", {"EGA [640 x 350 x 16]", "VGA [640 x 480 x 16]"}},
        ProbeCase{"None", {}, -1, "", {}}),
    [](const auto& instance) { return instance.param.name; });

// The probe leaves a graphics mode on; start-up's text reset brings the text screen back.
TEST(CommandLoop, StartUpEndsProbeInTextMode) {
  Whole w({2, 8});
  w.Run({kAltX});
  EXPECT_EQ(w.program.modes().LastDisplayMode, 1);
  EXPECT_EQ(w.program.working().DisplayChoice, " 1");
  EXPECT_GE(w.display.graphicsLeft, 1);
  EXPECT_EQ(w.display.graphicsFramesShown, 0u);
}

}  // namespace
}  // namespace olma::test
