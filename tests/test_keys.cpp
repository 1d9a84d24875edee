// Key input: F1 help, the global hot keys and the non-waiting reads, with scripted keys.

#include <gtest/gtest.h>

#include "support/harness.h"

namespace olma::test {
namespace {

// Scripted keys go through the program's reads, and the tests check both the key handed back and
// what is left in the shared state: the abort code and the pending menu and command. State is set
// up first, keys are queued next and the read comes last, because taking a key rewrites the abort
// code. Keys queued with Type answer a waiting read, while TypeAhead makes them available to a
// poll.
class KeysTest : public ::testing::Test {
 protected:
  KeysTest() { rig.Prepare(); }
  KeyResult Get() {
    KeyResult k;
    rig.p().keys().GetKey(k);
    return k;
  }
  Rig rig;
};

struct HotKeyCase {
  const char* name;
  Key key;
  Abort abortCode;
  // At most one is non-zero in a row: Alt+O gives menu 4 and command 0, Alt+X menu 0 and command
  // 1, an ordinary key 0 and 0.
  int pendingMenu, pendingCommand;
  int code, scan;
};

class GetKeyHotKeys : public KeysTest, public ::testing::WithParamInterface<HotKeyCase> {};

TEST_P(GetKeyHotKeys, ReportsKeyAndPendingState) {
  const HotKeyCase& c = GetParam();
  // Left-overs of an earlier key must not survive the next read.
  rig.p().state().RaiseHotMenu(3);
  // Alt+W expects menu 3 again, so there the command must fall back to 0; Alt+X expects command 1,
  // so there the menu must.
  rig.p().state().RaiseHotCommand(1);
  rig.p().state().Cancel();
  rig.keys.Type(c.key);
  KeyResult k = Get();
  EXPECT_EQ(k.code, c.code);
  EXPECT_EQ(k.scan, c.scan);
  EXPECT_EQ(rig.p().state().abortCode(), c.abortCode);
  EXPECT_EQ(rig.p().state().pendingMenu(), c.pendingMenu);
  EXPECT_EQ(rig.p().state().pendingCommand(), c.pendingCommand);
  // A key with a scan code must carry no text; a character key passes by its scan of 0.
  EXPECT_TRUE(k.character().empty() || k.scan == 0);
}

// The lambda makes each row's name part of the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetKeyHotKeys,
    ::testing::Values(
        HotKeyCase{"AltS", Key::Extended(scan::kAltS), Abort::kHotKey, 1, 0, 0, scan::kAltS},
        HotKeyCase{"AltI", Key::Extended(scan::kAltI), Abort::kHotKey, 2, 0, 0, scan::kAltI},
        HotKeyCase{"AltW", Key::Extended(scan::kAltW), Abort::kHotKey, 3, 0, 0, scan::kAltW},
        HotKeyCase{"AltO", Key::Extended(scan::kAltO), Abort::kHotKey, 4, 0, 0, scan::kAltO},
        HotKeyCase{"AltH", Key::Extended(scan::kAltH), Abort::kHotKey, 5, 0, 0, scan::kAltH},
        HotKeyCase{"AltX", Key::Extended(scan::kAltX), Abort::kHotKey, 0, 1, 0, scan::kAltX},
        HotKeyCase{"AltQIsAnOrdinaryExtendedKey", Key::Extended(scan::kAltQ), Abort::kNone, 0, 0, 0,
                   scan::kAltQ},
        HotKeyCase{"Arrow", Key::Extended(scan::kUp), Abort::kNone, 0, 0, 0, scan::kUp},
        HotKeyCase{"Esc", Key::Char(27), Abort::kNone, 0, 0, 27, 0},
        HotKeyCase{"Letter", Key::Char('s'), Abort::kNone, 0, 0, 's', 0}),
    [](const auto& instance) { return instance.param.name; });

TEST_F(KeysTest, F1WithHelpDisabledIsReturned) {
  rig.p().state().EnableHelp(0);
  rig.p().state().SetHelpTopic(1, 0);
  rig.keys.Type(Key::Extended(scan::kF1));
  KeyResult k = Get();
  EXPECT_EQ(k.scan, scan::kF1);
  EXPECT_EQ(k.code, 0);
  EXPECT_EQ(k.scan, 0x3B);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
}

TEST_F(KeysTest, F1WhileHelpWaitsIsReturnedAndClearsAbortCode) {
  // This call sets the case apart from the next test, where F1 with the same topic is swallowed.
  rig.p().state().Cancel();
  rig.p().state().SetHelpTopic(1, 0);
  rig.keys.Type(Key::Extended(scan::kF1));
  KeyResult k = Get();
  EXPECT_EQ(k.scan, scan::kF1);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
}

// With no help file the viewer shows nothing, so F1 is swallowed and the wait goes on.
TEST_F(KeysTest, F1WithoutHelpFileIsSwallowed) {
  ASSERT_EQ(rig.p().state().helpFileFound(), 0);
  rig.p().state().SetHelpTopic(1, 0);
  // The second key is needed to end the wait, since a swallowed F1 leaves GetKey still reading.
  rig.keys.Type({Key::Extended(scan::kF1), Key::Char('a')});
  KeyResult k = Get();
  EXPECT_EQ(k.code, 'a');
  EXPECT_EQ(k.scan, 0);
}

// A hot key pressed inside the help viewer ends the caller's wait too, with F1 as the key.
TEST_F(KeysTest, HotKeyInsideHelpReachesTheCaller) {
  rig.dir.Write("d505.hlp", "2\r\n#0100000\r\nThe Some menu\r\n");
  // Prepare ran before the file was written, so the flag has to be set again here.
  rig.p().state().SetHelpFileFound(rig.p().out().FileExists(rig.p().files().HelpFileName));
  ASSERT_EQ(rig.p().state().helpFileFound(), 1);
  rig.p().state().SetHelpTopic(1, 0);
  rig.keys.Type({Key::Extended(scan::kF1), Key::Extended(scan::kAltO)});
  KeyResult k = Get();
  // The caller sees only F1 in the result; Alt+O shows in the abort code and pending menu alone.
  EXPECT_EQ(k.scan, scan::kF1);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingMenu(), 4);
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
  EXPECT_TRUE(rig.keys.empty());
}

TEST_F(KeysTest, TryGetKeyWithoutKeyLeavesAbortCode) {
  for (Abort abort : {Abort::kNone, Abort::kHotKey, Abort::kCancelled}) {
    rig.p().state().RestoreAbort(abort);
    rig.keys.Type(Key::Char('x'));  // waiting for a blocking read, not for a poll
    KeyResult k;
    // A stale value, so that an empty result proves TryGetKey overwrote it.
    k.code = 5;
    rig.p().keys().TryGetKey(k);
    EXPECT_TRUE(k.none());
    EXPECT_TRUE(k.character().empty());
    EXPECT_EQ(k.scan, 0);
    EXPECT_EQ(rig.p().state().abortCode(), abort);
    // Shows that the poll left the key in place, and empties the script for the next round.
    EXPECT_EQ(Get().code, 'x');
  }
}

TEST_F(KeysTest, TryGetKeyTakesWaitingKeyAndHotKey) {
  rig.p().state().Cancel();
  rig.keys.TypeAhead(Key::Char('7'));
  KeyResult k;
  rig.p().keys().TryGetKey(k);
  EXPECT_EQ(k.code, '7');
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
  rig.keys.TypeAhead(Key::Extended(scan::kAltO));
  rig.p().keys().TryGetKey(k);
  EXPECT_EQ(k.scan, scan::kAltO);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingMenu(), 4);
}

TEST_F(KeysTest, PollKeySplitsCharacterAndExtendedKey) {
  KeyResult k;
  rig.p().keys().PollKey(k);
  EXPECT_TRUE(k.none());
  rig.keys.TypeAhead(Key::Char(13));
  rig.p().keys().PollKey(k);
  EXPECT_EQ(k.code, 13);
  EXPECT_EQ(k.scan, 0);
  EXPECT_EQ(k.character(), "\r");
  // The result object is reused, so the code of 0 below shows that the earlier 13 was cleared.
  rig.keys.TypeAhead(Key::Extended(scan::kDown));
  rig.p().keys().PollKey(k);
  EXPECT_EQ(k.code, 0);
  EXPECT_EQ(k.scan, scan::kDown);
  EXPECT_EQ(k.character(), "");
}

TEST_F(KeysTest, GetKeyShowsTheScreenBeforeWaiting) {
  rig.p().out().PrintAt(5, 5, 1, "shown");
  rig.keys.Type(Key::Char('a'));
  Get();
  ASSERT_FALSE(rig.display.textFrames.empty());
  // Five letters printed from column 5 fill columns 5 to 9, both ends included.
  EXPECT_EQ(RowText(rig.display.textFrames.back(), 5, 5, 9), "shown");
}

TEST_F(KeysTest, BeepSoundsTheDisplay) {
  rig.p().keys().Beep();
  rig.p().keys().Beep();
  EXPECT_EQ(rig.display.beeps, 2);
}

}  // namespace
}  // namespace olma::test
