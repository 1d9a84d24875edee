// The mouse in the toolkit's waits: every click becomes the keys the user would have pressed.

#include <gtest/gtest.h>

#include <deque>
#include <variant>

#include "support/harness.h"
#include "ui/mouse.h"
#include "ui/numbers.h"

namespace olma::test {
namespace {

// Keys and mouse events in order. A mouse event is handed to the program's key input as the
// terminal hands it over, and that read then finds no key; polls take nothing, as with the
// script keyboard.
class MouseScript : public Keyboard {
 public:
  MouseScript& Type(Key key) {
    script_.push_back(key);
    return *this;
  }
  MouseScript& Mouse(MouseEvent::Kind kind, int column, int row) {
    script_.push_back(MouseEvent{kind, column, row});
    return *this;
  }
  MouseScript& Click(int column, int row) { return Mouse(MouseEvent::Kind::kPress, column, row); }

  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override {
    if (timeout && timeout->count() == 0) return std::nullopt;
    if (script_.empty()) throw ScriptExhausted();
    auto next = script_.front();
    script_.pop_front();
    if (auto* key = std::get_if<Key>(&next)) return *key;
    keys->Deliver(std::get<MouseEvent>(next));
    return std::nullopt;
  }
  bool empty() const { return script_.empty(); }
  Keys* keys = nullptr;

 private:
  std::deque<std::variant<Key, MouseEvent>> script_;
};

class MouseTest : public ::testing::Test {
 protected:
  MouseTest() : system(dir.str() + "olma"), program(display, mouse, system) {
    mouse.keys = &program.keys();
    program.SetStartState();
    program.ProbeDisplayModes();
    program.ResetTextScreen();
    program.LocateProgram();
    program.BuildFileNames();
    program.out().ShowStatus(0);
    program.out().FillRect(1, 2, 80, 24, role::kDesktop, "\xB0");
    program.menus().BuildMenuBar();
  }
  Globals g() { return Globals(program); }
  // Pull-down m as the command loop opens it; returns the chosen item.
  int PullDown(int m, PullDownResult& result) {
    Menus& menus = program.menus();
    menus.CurrentMenu = m;
    int selection = m;
    menus.PullDownMenu(menus.MenuDefinitions[m], selection, menus.MenuLastItem[m], result);
    return selection;
  }

  TempDir dir;
  HeadlessDisplay display;
  MouseScript mouse;
  TestSystem system;
  Program program;
};

const Key kEsc = Key::Char(chr::kEsc);
using Kind = MouseEvent::Kind;

TEST_F(MouseTest, APressOnATitleOfTheBarIsItsAltKey) {
  // Some 3-6, Input 9-13, Work 16-19, Output 22-27, Help 75-78, each with a blank either side.
  const struct {
    int column, pendingMenu;
  } cases[] = {{2, 1}, {6, 1}, {9, 2}, {17, 3}, {28, 4}, {74, 5}, {79, 5}};
  for (const auto& c : cases) {
    g().AbortCode = Abort::kNone;
    g().PendingMenu = 0;
    mouse.Click(c.column, 1);
    int current = 0;
    program.menus().MenuBar(current, PullDownResult::kChosen);
    EXPECT_EQ(g().AbortCode, Abort::kHotKey) << c.column;
    EXPECT_EQ(g().PendingMenu, c.pendingMenu) << c.column;
    EXPECT_TRUE(mouse.empty());
  }
}

TEST_F(MouseTest, ClicksBesideTheTitlesAndOtherEventsDoNothingOnTheBar) {
  mouse.Click(40, 1).Click(10, 5).Mouse(Kind::kRelease, 17, 1).Mouse(Kind::kMotion, 17, 1);
  mouse.Type(Key::Char(chr::kEnter));
  int current = 2;
  program.menus().MenuBar(current, PullDownResult::kChosen);
  EXPECT_EQ(g().AbortCode, Abort::kNone);
  EXPECT_EQ(current, 2);
  EXPECT_EQ(display.beeps, 0);
}

TEST_F(MouseTest, ThePullDownFollowsTheMouseAndChoosesOnAPressOrARelease) {
  // Menu Some: About at row 3, a separator, Change dir 5, Get info 6, DOS shell 7, a
  // separator, Quit 9.
  struct Case {
    Kind kind;
    int row;
    int selection;
  };
  for (const Case& c : {Case{Kind::kPress, 6, 2}, Case{Kind::kRelease, 9, 4},
                        Case{Kind::kPress, 3, 0}, Case{Kind::kRelease, 7, 3}}) {
    mouse.Mouse(Kind::kMotion, 5, 5).Mouse(c.kind, 5, c.row);
    PullDownResult result{};
    EXPECT_EQ(PullDown(0, result), c.selection) << c.row;
    EXPECT_EQ(result, PullDownResult::kChosen);
    // The command runs with its own item's help.
    EXPECT_EQ(g().HelpTopic, "01" + FormatNumber(c.selection + 1, 2) + "000");
  }
}

TEST_F(MouseTest, MovingOverAnItemHighlightsItAndItsHelpFollows) {
  mouse.Mouse(Kind::kMotion, 8, 7).Type(Key::Char(chr::kEnter));
  PullDownResult result{};
  EXPECT_EQ(PullDown(0, result), 3);
  // The wait for Enter showed DOS shell highlighted with its topic.
  const TextScreen& shown = display.textFrames.back();
  EXPECT_EQ(AttrAt(shown, 7, 5), 0x20);
  EXPECT_EQ(AttrAt(shown, 6, 5), 0x70);
}

TEST_F(MouseTest, APressOutsideThePullDownOrOnItsTitleClosesIt_OnAnotherTitleOpensThat) {
  struct Case {
    int column, row;
    PullDownResult result;
    Abort abort;
    int pendingMenu;
  };
  const Case cases[] = {{50, 15, PullDownResult::kEsc, Abort::kNone, 0},
                        {4, 1, PullDownResult::kEsc, Abort::kNone, 0},
                        {3, 4, PullDownResult::kEsc, Abort::kNone, 0},  // a separator line
                        {17, 1, PullDownResult::kChosen, Abort::kHotKey, 3}};
  for (const Case& c : cases) {
    mouse.Click(c.column, c.row);
    PullDownResult result{};
    PullDown(0, result);
    EXPECT_EQ(result, c.result) << c.column << "," << c.row;
    EXPECT_EQ(g().AbortCode, c.abort) << c.column << "," << c.row;
    EXPECT_EQ(g().PendingMenu, c.pendingMenu);
    EXPECT_EQ(program.windows().WindowDepth, 0);
  }
}

TEST_F(MouseTest, YesNoAndTheListChooseWhatIsClicked) {
  // The Yes/No box "Will you set window ?" spans columns 28-52, rows 9-15; its buttons are on
  // row 13: Yes at 30-34, No at 38-41.
  struct Case {
    int column, row, answer;
  };
  for (const Case& c : {Case{30, 13, 0}, Case{34, 13, 0}, Case{39, 13, 1}, Case{70, 20, 2}}) {
    mouse.Click(60, 3).Click(c.column, c.row);  // outside, then the case: only the first counts
    int answer = 1;
    program.chooser().AskYesNo(answer, "Will you set window ?");
    EXPECT_EQ(answer, 2) << "a press outside is Esc";
    mouse.Click(c.column, c.row);
    answer = c.answer == 0 ? 1 : 0;
    program.chooser().AskYesNo(answer, "Will you set window ?");
    EXPECT_EQ(answer, c.answer) << c.column;
    mouse = MouseScript{};
    mouse.keys = &program.keys();
  }
}

TEST_F(MouseTest, AListEntryIsChosenByAPressOnIt) {
  ASSERT_GE(g().LastDisplayMode, 2);
  const int entries = g().LastDisplayMode + 1;
  // The list box is centred on row 12: its entries start three rows below its top line.
  const int height = g().LastDisplayMode + 5;
  const int firstEntryRow = 12 - height / 2 + 4;
  for (int entry = 0; entry < entries; ++entry) {
    mouse.Click(40, firstEntryRow + entry);
    int selection = entries - 1 - entry;
    program.chooser().ChooseFromList(selection, g().LastDisplayMode, g().DisplayModeNames,
                                     "Choose type of display:");
    EXPECT_EQ(selection, entry);
  }
  mouse.Click(2, 23);
  int selection = 0;
  program.chooser().ChooseFromList(selection, g().LastDisplayMode, g().DisplayModeNames,
                                   "Choose type of display:");
  EXPECT_EQ(selection, -1);
}

TEST_F(MouseTest, HelpScrollsWithTheWheelAndTheBarAndClosesOnAPressOutside) {
  std::string file = "60\r\n#0000000 Start\r\n";
  for (int i = 2; i <= 60; ++i) file += "line " + std::to_string(i) + "\r\n";
  dir.Write("d505.hlp", file);
  program.out().FileExists(program.files().HelpFileName, g().HelpFileFound);
  g().HelpTopic = "0000000";
  HelpWindow& help = program.help();
  struct Step {
    Kind kind;
    int column, row;
    int topLine;  // after the event
  };
  // The bar is column 65: the up arrow at row 7, the track 8-18, the down arrow at row 19.
  const Step steps[] = {
      {Kind::kWheelDown, 30, 10, 4}, {Kind::kWheelDown, 30, 10, 7}, {Kind::kWheelUp, 30, 10, 4},
      {Kind::kPress, 65, 19, 5},     {Kind::kPress, 65, 7, 4},      {Kind::kPress, 65, 18, 17},
      {Kind::kPress, 65, 8, 4},      {Kind::kMotion, 65, 19, 4},    {Kind::kPress, 40, 12, 4},
  };
  for (const Step& s : steps) mouse.Mouse(s.kind, s.column, s.row);
  mouse.Click(10, 22);  // outside the window: closes it
  const std::size_t before = display.textFrames.size();
  help.HelpViewer();
  EXPECT_TRUE(mouse.empty());
  EXPECT_EQ(program.windows().WindowDepth, 0);
  // The first text row of every screen shown names the top line; consecutive repeats are one.
  std::vector<int> shown;
  for (std::size_t f = before; f < display.textFrames.size(); ++f) {
    const std::string row = RowText(display.textFrames[f], 7, 17, 24);
    if (row.rfind("line ", 0) != 0 && row.rfind("#0000000", 0) != 0) continue;
    const int top = row[0] == '#' ? 1 : std::stoi(row.substr(5));
    if (shown.empty() || shown.back() != top) shown.push_back(top);
  }
  std::vector<int> expected = {1};
  for (const Step& s : steps)
    if (expected.back() != s.topLine) expected.push_back(s.topLine);
  EXPECT_EQ(shown, expected);
}

TEST_F(MouseTest, APressInTheFieldPutsTheEditingCursorThere) {
  // The Input dialog for the begin number spans columns 21-60: its field of three cells is at
  // columns 23-25 of row 13.
  struct Case {
    std::string before;
    int column;
    char typed;
    std::string after;
  };
  const Case cases[] = {
      {"12", 24, '9', "192"},
      {"12", 23, '9', "912"},
      {"1", 25, '7', "17"},  // past the text: the cursor goes to its end
      {"12", 30, '7', "7"},  // beside the field: nothing, and the typed key replaces the text
  };
  for (const Case& c : cases) {
    g().BeginNumber = c.before;
    g().EndNumber = "999";
    mouse.Click(c.column, 13).Type(Key::Char(c.typed)).Type(Key::Char(chr::kEnter));
    program.input().AskBeginNumber();
    EXPECT_EQ(g().BeginNumber, c.after) << c.column;
    EXPECT_TRUE(mouse.empty());
  }
}

TEST_F(MouseTest, APressOnAnAnswerOfTheErrorLineIsThatAnswer) {
  // " Error..." fills 55 columns; Quit at 57-60, Retry 62-66, Ignore 68-73, Begin 75-79.
  int tries = 0;
  auto failing = [&] {
    ++tries;
    return 57;
  };
  mouse.Click(64, 25).Click(61, 25).Click(70, 25);  // Retry; the gap between two; Ignore
  EXPECT_FALSE(program.errors().Step(failing));
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(display.beeps, 2) << "the line's own beep each time; a press in a gap is no key";
  mouse.Click(77, 25);
  try {
    program.errors().Step(failing);
    ADD_FAILURE() << "Begin must hand over";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.replacement, "d505.tbc");
  }
}

TEST_F(MouseTest, APressIsAnyKeyWhereAnyKeyWillDo) {
  mouse.Mouse(Kind::kMotion, 10, 10).Mouse(Kind::kRelease, 10, 10).Click(10, 10);
  KeyResult key;
  program.boxes().WarningBox("Press any key to draw lines !", key);
  EXPECT_EQ(key.code, chr::kEnter);
  EXPECT_TRUE(mouse.empty());
  EXPECT_EQ(program.windows().WindowDepth, 0);
}

}  // namespace
}  // namespace olma::test

namespace olma::test {
namespace {

// The whole way from the keyboard: mouse reports as the terminal's decoder delivers them.
TEST(MouseFromTheKeyboard, ReportsReachTheWaitsOnceTheMouseIsOn) {
  Rig rig;
  rig.Prepare();
  rig.p().menus().BuildMenuBar();
  rig.p().console().EnableMouse(true);
  EXPECT_TRUE(rig.keys.mouseEnabled);
  auto report = [](MouseAction action, int button, int column, int row) {
    return Key::MouseEvent(action, button, column, row);
  };
  // A right press and motion stand for nothing; the left press on Get info chooses it.
  rig.keys.Type(report(MouseAction::kPress, mouse::kRight, 5, 6))
      .Type(report(MouseAction::kMotion, mouse::kNoButton, 5, 7))
      .Type(report(MouseAction::kPress, mouse::kLeft, 5, 6));
  Menus& menus = rig.p().menus();
  menus.CurrentMenu = 0;
  int selection = 0;
  PullDownResult result{};
  menus.PullDownMenu(menus.MenuDefinitions[0], selection, menus.MenuLastItem[0], result);
  EXPECT_EQ(selection, 2);
  EXPECT_EQ(result, PullDownResult::kChosen);
  EXPECT_TRUE(rig.keys.empty());
}

TEST(MouseFromTheKeyboard, MotionDoesNotCutATimedWaitShort) {
  Rig rig;
  rig.Prepare();
  rig.p().console().EnableMouse(true);
  // A motion arrives in a wait of the clock's kind; the wait goes on and ends with its time.
  rig.keys.Type(Key::MouseEvent(MouseAction::kMotion, mouse::kNoButton, 30, 10)).Tick();
  KeyResult key;
  rig.p().keys().TryGetKey(key, std::chrono::milliseconds(1000));
  EXPECT_TRUE(key.none());
  EXPECT_TRUE(rig.keys.empty()) << "the wait read on after the motion until its time ran out";
  EXPECT_EQ(rig.keys.timedReads, 2);
}

}  // namespace
}  // namespace olma::test
