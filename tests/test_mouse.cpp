// The mouse in the toolkit's waits: every click becomes the keys the user would have pressed.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>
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
  // A motion with the left button down.
  MouseScript& Drag(int column, int row) {
    script_.push_back(MouseEvent{MouseEvent::Kind::kMotion, column, row, true});
    return *this;
  }
  // Time passing before the next event, as between two clicks that are no double click.
  MouseScript& Pause(std::chrono::milliseconds time) {
    script_.push_back(time);
    return *this;
  }

  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override {
    if (timeout && timeout->count() == 0) return std::nullopt;
    if (onRead) onRead();
    while (!script_.empty() && std::holds_alternative<std::chrono::milliseconds>(script_.front())) {
      std::this_thread::sleep_for(std::get<std::chrono::milliseconds>(script_.front()));
      script_.pop_front();
    }
    if (script_.empty()) throw ScriptExhausted();
    auto next = script_.front();
    script_.pop_front();
    if (auto* key = std::get_if<Key>(&next)) return *key;
    keys->Deliver(std::get<MouseEvent>(next));
    return std::nullopt;
  }
  bool empty() const { return script_.empty(); }
  Keys* keys = nullptr;
  // Called at every wait, with the screen as the previous key or event left it.
  std::function<void()> onRead;

 private:
  std::deque<std::variant<Key, MouseEvent, std::chrono::milliseconds>> script_;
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
    program.state().DropHotKey();
    mouse.Click(c.column, 1);
    int current = 0;
    program.menus().MenuBar(current, PullDownResult::kChosen);
    EXPECT_EQ(program.state().abortCode(), Abort::kHotKey) << c.column;
    EXPECT_EQ(program.state().pendingMenu(), c.pendingMenu) << c.column;
    EXPECT_TRUE(mouse.empty());
  }
}

TEST_F(MouseTest, ClicksBesideTheTitlesAndOtherEventsDoNothingOnTheBar) {
  mouse.Click(40, 1).Click(10, 5).Mouse(Kind::kRelease, 17, 1).Mouse(Kind::kMotion, 17, 1);
  mouse.Type(Key::Char(chr::kEnter));
  int current = 2;
  program.menus().MenuBar(current, PullDownResult::kChosen);
  EXPECT_EQ(program.state().abortCode(), Abort::kNone);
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
    EXPECT_EQ(program.state().helpTopic(), "01" + FormatNumber(c.selection + 1, 2) + "000");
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
                        {17, 1, PullDownResult::kChosen, Abort::kHotKey, 3}};
  for (const Case& c : cases) {
    mouse.Click(c.column, c.row);
    PullDownResult result{};
    PullDown(0, result);
    EXPECT_EQ(result, c.result) << c.column << "," << c.row;
    EXPECT_EQ(program.state().abortCode(), c.abort) << c.column << "," << c.row;
    EXPECT_EQ(program.state().pendingMenu(), c.pendingMenu);
    EXPECT_EQ(program.windows().WindowDepth, 0);
  }
}

TEST_F(MouseTest, PressesOnTheFrameAndSeparatorsOfAPullDownDoNothing) {
  // Menu Some over rows 2-10: its top line, About at row 3, a separator at row 4, the items at
  // 5-7, a separator at 8, Quit at 9 and its bottom line at 10; its corners found on the
  // screen, its sides (which count with an item beside them) under them, a blank margin
  // outside each.
  mouse.Type(kEsc);
  PullDownResult first{};
  PullDown(0, first);
  std::string top = RowText(display.textFrames.back(), 2, 1, 80);
  const int left = static_cast<int>(top.find('\xDA')) + 1;
  const int right = static_cast<int>(top.find('\xBF')) + 1;
  ASSERT_GT(left, 0);
  ASSERT_GT(right, left + 10);
  const struct {
    int column, row;
  } presses[] = {{left + 1, 4}, {right - 3, 8}, {left + 3, 2},   {right - 1, 10}, {left - 1, 6},
                 {right, 4},    {right + 1, 5}, {right + 1, 10}, {left, 10}};
  for (const auto& p : presses) {
    mouse.Click(p.column, p.row).Type(kEsc);
    PullDownResult result{};
    EXPECT_EQ(PullDown(0, result), 0) << p.column << "," << p.row;
    EXPECT_EQ(result, PullDownResult::kEsc) << p.column << "," << p.row << ": closed by the Esc";
    EXPECT_TRUE(mouse.empty());
  }
  EXPECT_EQ(display.beeps, 0);
  EXPECT_EQ(program.state().abortCode(), Abort::kNone);
}

TEST_F(MouseTest, ADragFromTheBarAcrossTheTitlesOpensEachInTurn) {
  // A press on Some opened it; the drag along row 1 onto Work opens Work, from there onto
  // Output opens Output; a drag over the open menu's own title or below the bar keeps it open.
  struct Step {
    int menu;  // the open pull-down
    int column;
    int pendingMenu;
  };
  for (const Step& s : {Step{0, 17, 3}, Step{2, 24, 4}, Step{3, 10, 2}, Step{1, 76, 5}}) {
    program.state().DropHotKey();
    mouse.Drag(program.menus().MenuTitleColumn[s.menu], 1).Drag(s.column, 2).Drag(s.column, 1);
    PullDownResult result{};
    PullDown(s.menu, result);
    EXPECT_EQ(program.state().abortCode(), Abort::kHotKey) << s.column;
    EXPECT_EQ(program.state().pendingMenu(), s.pendingMenu) << s.column;
    EXPECT_TRUE(mouse.empty());
  }
  // Moving over the titles without the button down opens nothing; a drag down onto an item and
  // the release there choose it.
  program.state().ClearAbort();
  mouse.Mouse(Kind::kMotion, 17, 1).Drag(5, 3).Drag(5, 6).Mouse(Kind::kRelease, 5, 6);
  PullDownResult result{};
  EXPECT_EQ(PullDown(0, result), 2);
  EXPECT_EQ(result, PullDownResult::kChosen);
  EXPECT_EQ(program.state().abortCode(), Abort::kNone);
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
  ASSERT_GE(program.modes().LastDisplayMode, 2);
  const int entries = program.modes().LastDisplayMode + 1;
  // The list box is centred on row 12: its entries start three rows below its top line.
  const int height = program.modes().LastDisplayMode + 5;
  const int firstEntryRow = 12 - height / 2 + 4;
  for (int entry = 0; entry < entries; ++entry) {
    mouse.Click(40, firstEntryRow + entry);
    int selection = entries - 1 - entry;
    program.chooser().ChooseFromList(selection, program.modes().LastDisplayMode,
                                     program.modes().DisplayModeNames, "Choose type of display:");
    EXPECT_EQ(selection, entry);
  }
  mouse.Click(2, 23);
  int selection = 0;
  program.chooser().ChooseFromList(selection, program.modes().LastDisplayMode,
                                   program.modes().DisplayModeNames, "Choose type of display:");
  EXPECT_EQ(selection, -1);
}

TEST_F(MouseTest, TheListsHighlightFollowsThePointer) {
  ASSERT_GE(program.modes().LastDisplayMode, 2);
  const int height = program.modes().LastDisplayMode + 5;
  const int firstEntryRow = 12 - height / 2 + 4;
  // The attribute of each entry's first cell at every wait.
  std::vector<std::vector<int>> seen;
  mouse.onRead = [&] {
    const TextScreen& shown = display.textFrames.back();
    std::vector<int> attrs;
    for (int k = 0; k <= program.modes().LastDisplayMode; ++k)
      attrs.push_back(AttrAt(shown, firstEntryRow + k, 40));
    seen.push_back(attrs);
  };
  // Over entry 2, beside the entries (nothing), over entry 1, then Enter chooses entry 1.
  mouse.Mouse(Kind::kMotion, 40, firstEntryRow + 2)
      .Mouse(Kind::kMotion, 40, firstEntryRow - 2)
      .Mouse(Kind::kMotion, 36, firstEntryRow + 1)
      .Type(Key::Char(chr::kEnter));
  int selection = 0;
  program.chooser().ChooseFromList(selection, program.modes().LastDisplayMode,
                                   program.modes().DisplayModeNames, "Choose type of display:");
  EXPECT_EQ(selection, 1);
  ASSERT_EQ(seen.size(), 4u);
  const int current = seen[0][0], entry = seen[0][1];
  ASSERT_NE(current, entry);
  const std::vector<int> highlighted = {0, 2, 2, 1};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    for (int k = 0; k <= program.modes().LastDisplayMode; ++k)
      EXPECT_EQ(seen[i][static_cast<std::size_t>(k)], k == highlighted[i] ? current : entry)
          << "wait " << i << ", entry " << k;
  }
  EXPECT_EQ(display.beeps, 0);
}

TEST_F(MouseTest, TheHelpThumbFollowsADrag) {
  std::string file = "60\r\n#0000000 Start\r\n";
  for (int i = 2; i <= 60; ++i) file += "line " + std::to_string(i) + "\r\n";
  dir.Write("d505.hlp", file);
  program.state().SetHelpFileFound(program.out().FileExists(program.files().HelpFileName));
  program.state().SetHelpTopic(0, 0);
  HelpWindow& help = program.help();
  // The bar is column 65, its track rows 8-18; with 60 lines the thumb is 3 cells, at 8-10 on
  // the first line. The thumb's rows at every wait:
  std::vector<int> thumbTops;
  mouse.onRead = [&] {
    const TextScreen& shown = display.textFrames.back();
    int top = 0;
    for (int row = 8; row <= 18 && !top; ++row)
      if (shown.At(row, 65).ch == 0xDB) top = row;
    thumbTops.push_back(top);
  };
  mouse
      .Click(65, 9)  // the thumb's middle cell: held there
      .Drag(65, 12)  // the thumb's top to row 11
      .Drag(65, 20)  // below the bar: as far as it goes
      .Drag(65, 13)  // back up
      .Drag(64, 3)   // above the window: the first line
      .Mouse(Kind::kRelease, 64, 3)
      .Drag(65, 14)    // a drag not begun on the thumb moves nothing
      .Click(65, 15)   // on the track below the thumb: a page
      .Click(10, 22);  // outside the window: closes it
  help.HelpViewer();
  EXPECT_TRUE(mouse.empty());
  // At the wait after each event: the first frame, then after each of the events above.
  EXPECT_EQ(thumbTops, (std::vector<int>{8, 8, 11, 15, 12, 8, 8, 8, 10}));
  EXPECT_EQ(program.windows().WindowDepth, 0);
}

TEST_F(MouseTest, HelpScrollsWithTheWheelAndTheBarAndClosesOnAPressOutside) {
  std::string file = "60\r\n#0000000 Start\r\n";
  for (int i = 2; i <= 60; ++i) file += "line " + std::to_string(i) + "\r\n";
  dir.Write("d505.hlp", file);
  program.state().SetHelpFileFound(program.out().FileExists(program.files().HelpFileName));
  program.state().SetHelpTopic(0, 0);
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
    program.working().BeginNumber = c.before;
    program.working().EndNumber = "999";
    mouse.Click(c.column, 13).Type(Key::Char(c.typed)).Type(Key::Char(chr::kEnter));
    program.input().AskBeginNumber();
    EXPECT_EQ(program.working().BeginNumber, c.after) << c.column;
    EXPECT_TRUE(mouse.empty());
  }
}

TEST_F(MouseTest, TheInputDialogClosesOnAPressOutsideAndADoubleClickIsEnter) {
  // The Input dialog for the begin number spans columns 21-60 and rows 10-15 (its shadow to
  // the right and below): the title on row 10, the prompt on row 12, the field at 23-25 of
  // row 13.
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::function<void(MouseScript&)> script;
    std::string after;
    Abort abort;
  };
  const Case cases[] = {
      {"a press outside is Esc", [](MouseScript& m) { m.Click(5, 5); }, "12", Abort::kCancelled},
      {"on the shadow too", [](MouseScript& m) { m.Click(62, 12); }, "12", Abort::kCancelled},
      {"the title, the frame and the prompt take no press",
       [](MouseScript& m) {
         m.Click(40, 10).Click(21, 12).Click(60, 15).Click(25, 12);
         m.Type(Key::Char('7')).Type(Key::Char(chr::kEnter));
       },
       "7", Abort::kNone},
      {"a double click in the field is Enter",
       [](MouseScript& m) { m.Click(24, 13).Click(24, 13); }, "12", Abort::kNone},
      {"after typing too",
       [](MouseScript& m) { m.Type(Key::Char('5')).Click(23, 13).Click(23, 13); }, "5",
       Abort::kNone},
      {"two presses on different cells are two placings",
       [](MouseScript& m) {
         m.Click(24, 13).Click(23, 13).Type(Key::Char('9')).Type(Key::Char(chr::kEnter));
       },
       "912", Abort::kNone},
      {"two presses far apart in time as well",
       [](MouseScript& m) {
         m.Click(24, 13).Pause(milliseconds(700)).Click(24, 13).Type(Key::Char('9'));
         m.Type(Key::Char(chr::kEnter));
       },
       "192", Abort::kNone},
      {"a press beside the field between them breaks the double click",
       [](MouseScript& m) {
         m.Click(24, 13).Click(40, 12).Click(24, 13).Type(Key::Char('9'));
         m.Type(Key::Char(chr::kEnter));
       },
       "192", Abort::kNone},
  };
  for (const Case& c : cases) {
    program.working().BeginNumber = "12";
    program.working().EndNumber = "999";
    program.state().ClearAbort();
    c.script(mouse);
    program.input().AskBeginNumber();
    EXPECT_EQ(program.working().BeginNumber, c.after) << c.name;
    EXPECT_EQ(program.state().abortCode(), c.abort) << c.name;
    EXPECT_TRUE(mouse.empty()) << c.name;
    EXPECT_EQ(program.windows().WindowDepth, 0) << c.name;
  }
  EXPECT_EQ(display.beeps, 0);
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

TEST(MouseFromTheKeyboard, OnlyAMotionWithTheLeftButtonDownIsADrag) {
  Rig rig;
  rig.Prepare();
  rig.p().menus().BuildMenuBar();
  rig.p().console().EnableMouse(true);
  // Over the title Work with no button, then with the right one: nothing; with the left one,
  // as terminals and the window report a drag, Work opens.
  rig.keys.Type(Key::MouseEvent(MouseAction::kMotion, mouse::kNoButton, 17, 1))
      .Type(Key::MouseEvent(MouseAction::kMotion, mouse::kRight, 17, 1))
      .Type(Key::MouseEvent(MouseAction::kMotion, mouse::kLeft, 17, 1));
  Menus& menus = rig.p().menus();
  menus.CurrentMenu = 0;
  int selection = 0;
  PullDownResult result{};
  menus.PullDownMenu(menus.MenuDefinitions[0], selection, menus.MenuLastItem[0], result);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingMenu(), 3);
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
