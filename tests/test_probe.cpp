// The start-up probe of graphics modes: the table holds the modes the display can show.

#include <gtest/gtest.h>

#include "support/harness.h"

namespace olma::test {
namespace {

// One expected column of the mode table: the name is compared with DisplayModeNames, and the five
// numbers, in field order, with rows 0 to 4 of DisplayModeInfo.
struct Slot {
  const char* name;
  int number, width, height, colours, textHeight;
};

const Slot kCga = {"CGA [640 x 200 x 2]", 2, 640, 200, 2, 8};
const Slot kEga200 = {"EGA [640 x 200 x 16]", 8, 640, 200, 16, 8};
const Slot kEga350 = {"EGA [640 x 350 x 16]", 9, 640, 350, 16, 14};
const Slot kVga2 = {"VGA [640 x 480 x 2]", 11, 640, 480, 2, 14};
const Slot kVga16 = {"VGA [640 x 480 x 16]", 12, 640, 480, 16, 14};

TEST(DisplayProbe, TableHoldsTheModesTheDisplayShows) {
  // The choice is the index of the last expected slot after a blank, so five slots give " 4"; with
  // no slots it is empty.
  struct Case {
    std::set<int> offered;
    std::vector<Slot> slots;
    std::string choice;
  };
  // The set sorts its numbers, so {11, 8} is offered as 8 and 11, and the slots are expected in
  // ascending order.
  const Case cases[] = {
      {{2, 8, 9, 11, 12}, {kCga, kEga200, kEga350, kVga2, kVga16}, " 4"},
      {{2}, {kCga}, " 0"},
      {{}, {}, ""},
      {{9, 12}, {kEga350, kVga16}, " 1"},
      {{11, 8}, {kEga200, kVga2}, " 1"},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps modes and beeps of the previous one out of the checks.
    Rig rig(c.offered);
    Program& p = rig.p();
    p.state().SetColourTable(InitialColourTable());
    p.working().DisplayChoice = "";
    p.ProbeDisplayModes();
    const std::string what = "offering " + std::to_string(c.offered.size()) + " modes";
    // An index, not a count: -1 stands for an empty table. The cast comes before the subtraction
    // because an unsigned size of 0 would wrap.
    ASSERT_EQ(p.modes().LastDisplayMode, static_cast<int>(c.slots.size()) - 1) << what;
    for (std::size_t k = 0; k < c.slots.size(); ++k) {
      const Slot& s = c.slots[k];
      EXPECT_EQ(p.modes().DisplayModeNames[k], s.name) << what;
      EXPECT_EQ(p.modes().DisplayModeInfo[0][k], s.number) << what;
      EXPECT_EQ(p.modes().DisplayModeInfo[1][k], s.width) << what;
      EXPECT_EQ(p.modes().DisplayModeInfo[2][k], s.height) << what;
      EXPECT_EQ(p.modes().DisplayModeInfo[3][k], s.colours) << what;
      EXPECT_EQ(p.modes().DisplayModeInfo[4][k], s.textHeight) << what;
    }
    for (std::size_t k = c.slots.size(); k < kDisplaySlots; ++k)
      EXPECT_EQ(p.modes().DisplayModeNames[k], "");
    EXPECT_EQ(p.working().DisplayChoice, c.choice) << what;
    EXPECT_EQ(p.errors().probing(), 0);
    // Failed switches are silent: no error line, no beep.
    EXPECT_EQ(RowText(rig.screen(), 25).find("rror"), std::string::npos) << what;
    EXPECT_EQ(rig.display.beeps, 0);
    // The screen is left in the last mode that worked.
    if (c.slots.empty()) {
      EXPECT_FALSE(p.console().inGraphics());
    } else {
      // Fatal on failure, because the next line dereferences the current mode.
      ASSERT_TRUE(p.console().inGraphics());
      EXPECT_EQ(p.console().graphics().mode()->number, c.slots.back().number);
    }
  }
}

}  // namespace
}  // namespace olma::test
