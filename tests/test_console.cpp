// The console between the program and its devices: mouse events reach only a program that
// asked for them.

#include <gtest/gtest.h>

#include "screen/console.h"
#include "screen/headless.h"
#include "support/harness.h"
#include "terminal/environment.h"

namespace olma {
namespace {

using std::chrono::milliseconds;

const Key kClick = Key::MouseEvent(MouseAction::kPress, mouse::kLeft, 10, 5);
const Key kMove = Key::MouseEvent(MouseAction::kMotion, mouse::kNoButton, 11, 5);

TEST(ConsoleMouse, EventsAreSkippedUntilEnabledAndTheKeyboardIsTold) {
  HeadlessDisplay display;
  ScriptKeyboard keys;
  Console console(display, keys);
  EXPECT_FALSE(console.mouseEnabled());
  EXPECT_FALSE(keys.mouseEnabled);

  // Off: a wait for ever, a wait with a time limit and a poll see only keys.
  keys.Type({kClick, kMove, Key::Char('a')});
  EXPECT_EQ(console.ReadKey(std::nullopt), Key::Char('a'));
  keys.Type(kClick).Type(Key::Extended(scan::kF1));
  EXPECT_EQ(console.ReadKey(milliseconds(500)), Key::Extended(scan::kF1));
  keys.Type(kMove).Tick();
  EXPECT_EQ(console.ReadKey(milliseconds(500)), std::nullopt);
  keys.TypeAhead(kClick);
  EXPECT_EQ(console.ReadKey(milliseconds(0)), std::nullopt);
  EXPECT_TRUE(keys.empty());

  // On: events come as they are, between the keys.
  console.EnableMouse(true);
  EXPECT_TRUE(keys.mouseEnabled);
  keys.Type({kClick, Key::Char('b'), kMove});
  EXPECT_EQ(console.ReadKey(std::nullopt), kClick);
  EXPECT_EQ(console.ReadKey(std::nullopt), Key::Char('b'));
  EXPECT_EQ(console.ReadKey(milliseconds(100)), kMove);

  console.EnableMouse(false);
  EXPECT_FALSE(keys.mouseEnabled);
  keys.Type({kClick, Key::Char('c')});
  EXPECT_EQ(console.ReadKey(std::nullopt), Key::Char('c'));
}

}  // namespace
}  // namespace olma

namespace olma::test {
namespace {

TEST(MouseAllowed, OlmaMouseDecidesAndGnuScreenKeepsItOffUnlessAsked) {
  struct Case {
    Vars vars;
    bool allowed;
  };
  const Case cases[] = {
      {{}, true},
      {{{"OLMA_MOUSE", "off"}}, false},
      {{{"OLMA_MOUSE", "No"}}, false},
      {{{"OLMA_MOUSE", "0"}}, false},
      {{{"OLMA_MOUSE", "on"}}, true},
      // GNU screen holds a lone Esc back while mouse reporting is on.
      {{{"STY", "1234.pts-0.host"}}, false},
      {{{"STY", "1234.pts-0.host"}, {"OLMA_MOUSE", "on"}}, true},
      {{{"STY", "1234.pts-0.host"}, {"OLMA_MOUSE", "off"}}, false},
      {{{"STY", ""}}, true},
      {{{"TMUX", "/tmp/tmux-0/default,1,0"}}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MouseAllowed(EnvOf(c.vars)), c.allowed) << ::testing::PrintToString(c.vars);
}

}  // namespace
}  // namespace olma::test
