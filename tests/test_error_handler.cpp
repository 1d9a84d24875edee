// The central error handler: probes, the drawing's hand-over and the error line's answers.

#include <gtest/gtest.h>

#include "support/harness.h"

namespace olma::test {
namespace {

// The first line announces how many lines follow, here 4. Lines starting with # open a topic, so
// this holds topic 0000001 and topic 0203000 with one line of text each.
const char kHelp[] = "4\r\n#0000001 Errors\r\nabout errors\r\n#0203000\r\nalgorithm\r\n";

// Every test gets its own fixture object, so the screen, the key script and the call count start
// afresh each time.
class ErrorHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.dir.Write("d505.hlp", kHelp);
    rig.Prepare();
    // Puts a pattern on the screen, so the tests that compare it before and after an error have
    // more than blanks to compare.
    p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
    p().out().ShowStatus(2);
  }
  // A step that fails with `number` the first `failures` times it runs.
  std::function<int()> Failing(int number, int failures) {
    // Zero means success to Step. With failures = 1 the first run returns number and the second
    // returns 0. The count lives in the fixture, so it carries over between steps of one test.
    return [this, number, failures] { return ++calls <= failures ? number : 0; };
  }
  // Counts back from the newest frame: 0 is the last one shown. fromEnd must be below the number
  // of frames, as the subtraction is unsigned.
  const TextScreen& Shown(std::size_t fromEnd = 0) {
    return rig.display.textFrames[rig.display.textFrames.size() - 1 - fromEnd];
  }
  Rig rig;
  int calls = 0;
  Program& p() { return rig.p(); }
  ErrorHandler& e() { return rig.p().errors(); }
};

TEST_F(ErrorHandlerTest, ErrorLineCellsAndColours) {
  const TextScreen before = rig.screen();
  // The answer is queued before the call because Handle reads its keys from this script while it
  // runs.
  rig.keys.Text("i");
  EXPECT_EQ(e().Handle(53, 1234), ErrorHandler::Answer::kSkip);
  const TextScreen& s = Shown();
  const std::string message = " Error 53 at Adr = 1234 ";
  // The row must fill 80 columns: 24 for the message, 31 blanks and 25 for the answers.
  ASSERT_EQ(message.size(), 24u);
  EXPECT_EQ(RowText(s, 25), message + std::string(31, ' ') + " Quit Retry Ignore Begin ");
  for (int c = 1; c <= 80; ++c) {
    const bool letter = c == 57 || c == 62 || c == 68 || c == 75;
    EXPECT_EQ(AttrAt(s, 25, c), letter ? 0x4E : 0x4F) << "column " << c;
  }
  EXPECT_EQ(rig.display.beeps, 1);
  // Shown() is the frame with the error line in it; the live screen has its old cells back once
  // Handle returns.
  EXPECT_EQ(rig.screen().cells(), before.cells());
  EXPECT_FALSE(rig.screen().cursorVisible());
  EXPECT_EQ(p().windows().WindowDepth, 0);
}

TEST_F(ErrorHandlerTest, RetryRunsTheStepAgainAndIgnoreSkipsIt) {
  struct Case {
    std::string keys;
    int failures;
    bool result;
    int calls;
  };
  const Case cases[] = {
      {"r", 1, true, 2}, {"R", 1, true, 2}, {"i", 1, false, 1}, {"rRI", 9, false, 3}};
  for (const Case& c : cases) {
    // The cases share one fixture, so the count must be reset or Failing would go on from the
    // previous case.
    calls = 0;
    const TextScreen before = rig.screen();
    rig.keys.Text(c.keys);
    EXPECT_EQ(e().Step(Failing(57, c.failures)), c.result) << c.keys;
    EXPECT_EQ(calls, c.calls) << c.keys;
    EXPECT_EQ(RowText(rig.screen(), 25), RowText(before, 25)) << c.keys;
    EXPECT_EQ(p().windows().WindowDepth, 0);
  }
}

TEST_F(ErrorHandlerTest, ProbeFailsSilently) {
  EXPECT_FALSE(e().Probe(Failing(53, 9)));
  EXPECT_EQ(p().errors().probing(), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rig.display.textFramesShown, 0u);
  EXPECT_EQ(rig.display.beeps, 0);
  EXPECT_FALSE(p().out().FileExists(rig.dir.str() + "missing"));
  EXPECT_EQ(rig.display.textFramesShown, 0u);
}

TEST_F(ErrorHandlerTest, OtherKeysBeepAndKeepTheLine) {
  rig.keys.Text("x")
      .Type(Key::Char(27))
      .Type(Key::Char(13))
      .Type(Key::Extended(scan::kLeft))
      .Type(Key::Extended(scan::kUp))
      .Text("i");
  e().Handle(5, 7);
  // One beep comes with the line itself and one with each of the five keys that are not answers.
  EXPECT_EQ(rig.display.beeps, 1 + 5);
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_EQ(RowText(Shown(k), 25, 1, 17), " Error 5 at Adr =") << k;
}

TEST_F(ErrorHandlerTest, F1ShowsTheErrorHelpAndTheTopicComesBack) {
  p().state().SetHelpTopic(2, 3);
  rig.keys.Type(Key::Extended(scan::kF1)).Type(Key::Char(27)).Text("i");
  e().Handle(53, 1);
  ASSERT_EQ(rig.display.textFrames.size(), 3u);
  EXPECT_EQ(RowText(Shown(1), 7, 17, 31), "#0000001 Errors");
  // After the help the line is there again, cell for cell, and still waits.
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(Shown(0).At(25, c), Shown(2).At(25, c)) << c;
  EXPECT_EQ(p().state().helpTopic(), "0203000");
}

TEST_F(ErrorHandlerTest, GlobalHotKeysOnlyBeep) {
  rig.keys.Type(Key::Extended(scan::kAltX)).Type(Key::Extended(scan::kAltH)).Text("i");
  e().Handle(53, 1);
  EXPECT_EQ(rig.display.beeps, 3);
  EXPECT_EQ(p().state().abortCode(), Abort::kNone);
  EXPECT_EQ(p().state().pendingCommand(), 0);
  EXPECT_EQ(p().state().pendingMenu(), 0);
}

TEST_F(ErrorHandlerTest, FailureWhileTheLineWaitsIsNotShownAgain) {
  // The help opened from the line cannot read its file: no second line, the first one waits on.
  std::filesystem::remove(rig.dir.path() / "d505.hlp");
  rig.keys.Type(Key::Extended(scan::kF1)).Text("i");
  e().Handle(53, 1);
  EXPECT_EQ(rig.display.beeps, 1);
  EXPECT_EQ(RowText(Shown(), 25, 1, 18), " Error 53 at Adr =");
  EXPECT_EQ(p().windows().WindowDepth, 0);
}

TEST_F(ErrorHandlerTest, FullWindowStackStillGivesTheStatusLineBack) {
  for (int i = 0; i < 10; ++i) p().windows().Save(1, 1, 10, 5);
  const std::string status = RowText(rig.screen(), 25);
  rig.keys.Text("i");
  e().Handle(53, 1);
  EXPECT_EQ(RowText(Shown(), 25, 1, 18), " Error 53 at Adr =");
  EXPECT_EQ(RowText(rig.screen(), 25), status);
  // The ten windows saved above are all still on the stack, so the error line neither dropped one
  // nor left one of its own.
  EXPECT_EQ(p().windows().WindowDepth, 10);
  EXPECT_EQ(rig.display.beeps, 1);
}

TEST_F(ErrorHandlerTest, LocationIsStablePerPlace) {
  std::vector<std::string> shown;
  for (int i = 0; i < 2; ++i) {
    rig.keys.Text("i");
    // Both passes fail at this one source place, so they must show the same address.
    e().Fail(61);
    shown.push_back(RowText(Shown(), 25));
  }
  rig.keys.Text("i");
  // Must stay a separate call outside the loop, since its different place is what gives a
  // different address.
  e().Fail(61);
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_NE(RowText(Shown(), 25), shown[0]);
}

TEST_F(ErrorHandlerTest, DrawingTakesTheFailureOver) {
  ErrorHandler::DrawingScope drawing(e());
  const auto here = SourcePlace::Current();
  try {
    e().Step(Failing(62, 1), here);
    ADD_FAILURE() << "no DrawingFailure";
  } catch (const DrawingFailure& f) {
    EXPECT_EQ(f.number, 62);
    EXPECT_EQ(f.location, ErrorHandler::Location(here));
  }
  EXPECT_EQ(rig.display.textFramesShown, 0u);
  EXPECT_EQ(rig.display.beeps, 0);
  // A probe still comes first.
  EXPECT_FALSE(e().Probe(Failing(62, 9)));
}

// The drawing's hold on failures ends with its scope, also when the scope is left by an
// exception; after it a failure is the error line's again.
TEST_F(ErrorHandlerTest, DrawingScopeEndsOnEveryWayOut) {
  try {
    ErrorHandler::DrawingScope drawing(e());
    EXPECT_TRUE(e().drawingActive());
    e().Step(Failing(62, 1));
    ADD_FAILURE() << "no DrawingFailure";
  } catch (const DrawingFailure& f) {
    EXPECT_EQ(f.number, 62);
  }
  EXPECT_FALSE(e().drawingActive());
  calls = 0;
  rig.keys.Text("i");
  EXPECT_FALSE(e().Step(Failing(62, 1)));
  EXPECT_EQ(RowText(Shown(), 25).substr(0, 10), " Error 62 ");
  // A probe's hold ends with the probe, whether it failed or not.
  EXPECT_FALSE(e().Probe(Failing(53, 5)));
  EXPECT_FALSE(e().probing());
  EXPECT_TRUE(e().Probe([] { return 0; }));
  EXPECT_FALSE(e().probing());
}

// A failure found inside a shared writer is reported at the place that called it, so two
// callers are told apart.
TEST_F(ErrorHandlerTest, SharedCheckReportsTheCallersPlace) {
  ErrorHandler::DrawingScope drawing(e());
  auto locationOf = [&](auto&& call) {
    try {
      call();
    } catch (const DrawingFailure& f) {
      return f.location;
    }
    ADD_FAILURE() << "no DrawingFailure";
    return -1;
  };
  const int first = locationOf([&] { p().out().PrintAt(1, 1, 99, "x"); });
  const int second = locationOf([&] { p().out().PrintAt(1, 1, 99, "x"); });
  const int again = locationOf([&] { p().out().FillRect(5, 1, 1, 1, 4, "x"); });
  EXPECT_NE(first, second);
  EXPECT_NE(second, again);
}

// Quit and Begin end the whole run: a help file with too many lines fails under the first About
// box's F1.
TEST(ErrorHandlerRun, QuitAndBeginEndTheRun) {
  struct Case {
    char key;
    std::string replacement;
  };
  // Quit leaves the replacement empty, while Begin names d505.tbc.
  for (const Case& c : {Case{'q', ""}, Case{'B', "d505.tbc"}}) {
    Rig rig;
    rig.dir.Write("d505.hlp", "40000\r\n");
    rig.keys.Type(Key::Extended(scan::kF1)).Type(Key::Char(c.key));
    const Outcome outcome = rig.p().Run();
    EXPECT_EQ(outcome.replacement, c.replacement) << c.key;
    // The last frame is the one left at the end of the run, so the error line is the frame before
    // it.
    const TextScreen& line = rig.display.textFrames[rig.display.textFrames.size() - 2];
    EXPECT_EQ(RowText(line, 25, 1, 17), " Error 6 at Adr =") << c.key;
    const TextScreen& last = rig.display.textFrames.back();
    if (c.replacement.empty()) {
      for (const Cell& cell : last.cells()) ASSERT_EQ(cell, (Cell{' ', 0x07})) << Dump(last);
    } else {
      // After Begin the test only requires that the error line is gone, not that the screen is
      // blank.
      EXPECT_NE(RowText(last, 25, 1, 6), " Error") << Dump(last);
    }
  }
}

}  // namespace
}  // namespace olma::test
