// The About box: its layout, its help topic and the key that closes it.

#include <gtest/gtest.h>

#include "support/harness.h"

namespace olma::test {
namespace {

// Each test starts from a patterned desktop with a status line, so whatever the box fails to put
// back shows up as a changed row. The help file holds two topics, which lets a test tell which one
// was opened.
class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The leading 4 matches the four lines that follow it.
    rig.dir.Write("d505.hlp", "4\r\n#0101000 About\r\nabout\r\n#0104000 Shell\r\nshell\r\n");
    rig.Prepare();
    rig.p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
    rig.p().out().ShowStatus(2);
  }
  Rig rig;
  Program& p() { return rig.p(); }
};

TEST_F(AboutTest, BoxLayout) {
  // A copy, not a reference: the live screen changes as soon as the box is drawn.
  const TextScreen before = rig.screen();
  rig.keys.Text("x");
  p().about().ShowAbout();
  // The box is already closed when ShowAbout returns, so its layout is read from the last frame
  // displayed, not from the live screen.
  const TextScreen& s = rig.display.textFrames.back();
  const std::string rows[] = {
      "",
      "               OLMA",
      "",
      "           Version  1.0",
      "",
      "         (C) OLMA project team",
      "",
      "             Authors:",
      "",
      std::string(6, ' ') + AuthorGiven1 + AuthorSurname1,
      std::string(9, ' ') + AuthorGiven2 + AuthorSurname2,
      "",
  };
  // Entry i belongs on screen row 7 + i, so the twelve entries cover rows 7 to 18. Each is padded
  // to 35 characters, the width of columns 24 to 58, so stray text after a line fails too.
  for (int i = 0; i < 12; ++i) {
    std::string expected = rows[i];
    expected.resize(35, ' ');
    EXPECT_EQ(RowText(s, 7 + i, 24, 58), expected) << "row " << 7 + i;
    for (int c = 24; c <= 58; ++c) ASSERT_EQ(AttrAt(s, 7 + i, c), 0x7F) << 7 + i << "," << c;
  }
  // The title is 7 characters with its spaces, and 14 + 7 + 14 gives the 35 columns between the
  // corners at 23 and 59.
  EXPECT_EQ(RowText(s, 6, 23, 59),
            "\xC9" + std::string(14, '\xCD') + " About " + std::string(14, '\xCD') + "\xBB");
  EXPECT_EQ(RowText(s, 19, 23, 59), "\xC8" + std::string(35, '\xCD') + "\xBC");
  // The frame ends at column 59 and row 19, so the shadow is looked for just outside it.
  EXPECT_EQ(AttrAt(s, 7, 60), 0x08);
  EXPECT_EQ(AttrAt(s, 20, 61), 0x08);
  EXPECT_EQ(AttrAt(s, 20, 24), 0x71);  // the shadow row starts two columns in
  EXPECT_EQ(AttrAt(s, 20, 25), 0x08);
  EXPECT_EQ(RowText(s, 25, 1, 19), " Press any key ... ");
  // The box goes; the status line keeps its request.
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(RowText(rig.screen(), r), RowText(before, r)) << r;
  EXPECT_EQ(p().windows().WindowDepth, 0);
  EXPECT_EQ(p().state().abortCode(), Abort::kNone);
}

TEST_F(AboutTest, TopicAtStartUpAndFromTheMenu) {
  struct Case {
    std::string topic, after, helpRow;
  };
  // With no topic set, the box supplies its own, 0101000; a topic already set is kept, and help
  // opens on that one instead.
  const Case cases[] = {{"", "0101000", "#0101000 About"},
                        {"0104000", "0104000", "#0104000 Shell"}};
  for (const Case& c : cases) {
    Rig fresh;
    fresh.dir.Write("d505.hlp", "4\r\n#0101000 About\r\nabout\r\n#0104000 Shell\r\nshell\r\n");
    fresh.Prepare();
    fresh.p().state().RestoreHelpTopic(c.topic);
    // F1 opens help over the box, 27 (Esc) leaves help, and 13 (Enter) then closes the box.
    fresh.keys.Type(Key::Extended(scan::kF1)).Type(Key::Char(27)).Type(Key::Char(13));
    fresh.p().about().ShowAbout();
    EXPECT_EQ(fresh.p().state().helpTopic(), c.after);
    // The second frame is the help viewer over the box.
    ASSERT_GE(fresh.display.textFrames.size(), 3u);
    // Counted from the end, the frames are the box redrawn and, before it, the help viewer, so
    // earlier frames do not shift the index.
    const TextScreen& help = fresh.display.textFrames[fresh.display.textFrames.size() - 2];
    EXPECT_EQ(RowText(help, 7, 17, 16 + static_cast<int>(c.helpRow.size())), c.helpRow);
    const TextScreen& back = fresh.display.textFrames.back();
    EXPECT_EQ(RowText(back, 8, 24, 42), "               OLMA");
  }
}

TEST_F(AboutTest, HotKeyClosesTheBoxAndStaysPending) {
  const TextScreen before = rig.screen();
  rig.keys.Type(Key::Extended(scan::kAltX));
  p().about().ShowAbout();
  EXPECT_EQ(p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(p().state().pendingCommand(), 1);
  // The desktop must come back on this way out as well, not only after a plain key.
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(RowText(rig.screen(), r), RowText(before, r)) << r;
}

}  // namespace
}  // namespace olma::test
