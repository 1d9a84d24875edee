// Every key wait and dialog returns the abort code it leaves: callers act on the returned value,
// so it must agree with what travels up in the toolkit's state.

#include <gtest/gtest.h>

#include <functional>

#include "support/harness.h"

namespace olma::test {
namespace {

// Wraps one key wait so that a single loop can drive them all: run makes the call on a given
// Program and hands back the Abort it returned, which the test then compares with the code held in
// the state.
struct Dialog {
  const char* name;
  std::function<Abort(Program&)> run;
  Key plainKey;  // a key that closes it without a hot key
};

TEST(AbortOutcome, DialogsReturnWhatTheStateHolds) {
  const Dialog dialogs[] = {
      {"GetKey",
       [](Program& p) {
         KeyResult key;
         return p.keys().GetKey(key);
       },
       Key::Char('x')},
      {"WarningBox", [](Program& p) { return p.boxes().WarningBox("Something"); }, Key::Char('x')},
      {"AskYesNo",
       [](Program& p) {
         int answer = 0;
         return p.chooser().AskYesNo(answer, "Will you set window ?");
       },
       Key::Char('y')},
      {"ChooseFromList",
       [](Program& p) {
         int selection = 0;
         // Only the first two slots are named; the count of 1 and the starting selection of 0 are
         // passed beside the array.
         std::array<std::string, kDisplaySlots> names{"one", "two"};
         return p.chooser().ChooseFromList(selection, 1, names, "Choose:");
       },
       Key::Char(chr::kEnter)},
      {"InputDialog",
       [](Program& p) {
         std::string text = "12";
         int cancelled = 0;
         return p.editor().InputDialog("Number :", 3, text, cancelled, EditMode::kDigits);
       },
       Key::Char(chr::kEnter)},
      {"ShowAbout", [](Program& p) { return p.about().ShowAbout(); }, Key::Char('x')},
      {"AskAlgorithmNumber", [](Program& p) { return p.input().AskAlgorithmNumber(); },
       Key::Char(chr::kEnter)},
  };
  // Both hot keys give the same code, kHotKey, so the pending pair is what tells them apart: Alt+W
  // leaves menu 3 and command 0, Alt+X leaves menu 0 and command 1. Checking both numbers also
  // catches a value left in the wrong slot.
  const struct {
    Key key;
    Abort expected;
    int pendingMenu, pendingCommand;
  } endings[] = {
      {Key::Extended(scan::kAltW), Abort::kHotKey, 3, 0},
      {Key::Extended(scan::kAltX), Abort::kHotKey, 0, 1},
  };
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.name);
    for (const auto& e : endings) {
      // A fresh Rig for each key, so that no abort code or pending number from the key before can
      // satisfy the checks.
      Rig rig;
      rig.Prepare();
      // The key is queued before the call, because the dialog reads it while run is still
      // executing.
      rig.keys.Type(e.key);
      EXPECT_EQ(d.run(rig.p()), e.expected);
      EXPECT_EQ(rig.p().state().abortCode(), e.expected);
      EXPECT_EQ(rig.p().state().pendingMenu(), e.pendingMenu);
      EXPECT_EQ(rig.p().state().pendingCommand(), e.pendingCommand);
    }
    Rig rig;
    rig.Prepare();
    rig.keys.Type(d.plainKey);
    EXPECT_EQ(d.run(rig.p()), Abort::kNone);
    EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
    // An empty queue shows that the dialog really took the plain key and did not return without
    // waiting.
    EXPECT_TRUE(rig.keys.empty());
  }
}

TEST(AbortOutcome, EscInAnInputDialogIsCancelledForTheMenuBar) {
  // The lambdas call the public entry points rather than InputDialog itself, so the test covers
  // the code being passed up through each caller. Esc must arrive as kCancelled, distinct from
  // both kNone and kHotKey.
  const std::function<Abort(Program&)> asks[] = {
      [](Program& p) { return p.input().AskAlgorithmNumber(); },
      [](Program& p) { return p.input().AskBeginNumber(); },
      [](Program& p) { return p.input().AskEndNumber(); },
      [](Program& p) { return p.directory().ChangeDirectory(); },
  };
  for (const auto& ask : asks) {
    Rig rig;
    rig.Prepare();
    rig.keys.Type(Key::Char(chr::kEsc));
    EXPECT_EQ(ask(rig.p()), Abort::kCancelled);
    EXPECT_EQ(rig.p().state().abortCode(), Abort::kCancelled);
  }
}

TEST(AbortOutcome, AHotKeyKeptOverABoxIsNotReplacedByTheBoxsKey) {
  Rig rig;
  rig.Prepare();
  ToolkitState& state = rig.p().state();
  state.RaiseHotMenu(2);
  // Copied out before the box opens, since the box's own key wait overwrites the state.
  const ToolkitState::PendingKey kept = state.pendingKey();
  // The box's own plain key clears the code; the kept hot key comes back.
  rig.keys.Type(Key::Char('x'));
  EXPECT_EQ(rig.p().boxes().WarningBox("Lost"), Abort::kNone);
  // The code is kNone here, so the kept key is put back: kHotKey with menu 2.
  state.KeepHotKey(kept);
  EXPECT_EQ(state.abortCode(), Abort::kHotKey);
  EXPECT_EQ(state.pendingMenu(), 2);
  // A newer hot key pressed in the box wins over the kept one.
  rig.keys.Type(Key::Extended(scan::kAltX));
  EXPECT_EQ(rig.p().boxes().WarningBox("Lost"), Abort::kHotKey);
  // The state now holds Alt+X, so the same call must change nothing: menu stays 0 instead of going
  // back to 2, and command stays 1.
  state.KeepHotKey(kept);
  EXPECT_EQ(state.pendingMenu(), 0);
  EXPECT_EQ(state.pendingCommand(), 1);
}

}  // namespace
}  // namespace olma::test
