// The line editor's keys, the Input dialog and the working-value dialogs.

#include <gtest/gtest.h>

#include "support/harness.h"
#include "terminal/key_decoder.h"

namespace olma::test {
namespace {

// Drives the editor and the number dialogs with scripted keys on a headless rig and judges them by
// the text left behind, the screen cells and the recorded frames. Every script is queued before
// the call, since the edit runs to its end inside it, and the frame drawn at the last wait shows
// the field as it stood before the closing key. EditLine is tried alone on a hand-made area, then
// through InputValues, which adds the frame, the help topic and the storing of values. Where cases
// share the fixture's rig, each sets again the state it depends on.
constexpr int kTextRole = 41;  // red on light grey
constexpr int kFillRole = 33;  // white on blue
constexpr int kTextAttr = 0x74;
constexpr int kFillAttr = 0x1F;

class LineEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Prepare();
    rig.p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
  }

  // A text area on rows 5 to 7, columns 11 to 30; the field starts at its third column, row 2,
  // so field cell k is screen column 12 + k on row 6.
  void OpenArea() {
    // The field's place is the area's corner plus the text offsets, both counted from 1: column 11
    // + 3 - 1 = 13 and row 5 + 2 - 1 = 6.
    WindowStack& w = rig.p().windows();
    w.DialogLeft = 11;
    w.DialogTop = 5;
    w.DialogRight = 30;
    w.DialogBottom = 7;
    w.DialogColour = 30;
    rig.screen().FillBlank(5, 11, 7, 30, 0x7F);
    w.TextColumn = 3;
    w.TextRow = 2;
  }

  Rig rig;
  TextScreen& s() { return rig.screen(); }
};

// One edit of a field of three cells: the text it opens with, the keys, then the text and cursor
// expected. The cursor may stand one past the text but stays on cell 3 when the field is full.
struct EditCase {
  const char* name;
  std::string initial;
  std::vector<Key> keys;  // Enter follows
  std::string expected;
  int cursorCell;  // 1-based field cell of the cursor before Enter
  EditMode mode = EditMode::kDigits;
};

Key C(char c) {
  return Key::Char(static_cast<unsigned char>(c));
}
const Key kLeft = Key::Extended(scan::kLeft), kRight = Key::Extended(scan::kRight),
          kHome = Key::Extended(scan::kHome), kEnd = Key::Extended(scan::kEnd),
          kIns = Key::Extended(scan::kIns), kDel = Key::Extended(scan::kDel),
          kUp = Key::Extended(scan::kUp), kBack = Key::Char(chr::kBackspace),
          kCtrlY = Key::Char(chr::kCtrlY), kEnter = Key::Char(chr::kEnter),
          kEsc = Key::Char(chr::kEsc);

TEST_F(LineEditorTest, KeyTableOnAFieldOfThree) {
  // Text stays fresh until a cursor key or an edit, and the first accepted character replaces a
  // fresh text whole. So "201" with 5 gives "5", but Left first moves the cursor from cell 3 to 2,
  // and the 5 is then refused because the field is full in insert mode. After Ins and Left the
  // same 5 overwrites the 0 and gives "251".
  const EditCase cases[] = {
      {"fresh text starts on the last cell of a full field", "201", {}, "201", 3},
      {"first character replaces a fresh text", "201", {C('5')}, "5", 2},
      {"fresh replace of a short text", "12", {C('3')}, "3", 2},
      {"cursor key ends fresh; full field refuses in insert", "201", {kLeft, C('5')}, "201", 2},
      {"overwrite after Ins", "201", {kIns, kLeft, C('5')}, "251", 3},
      {"insert in the middle", "12", {kHome, C('3')}, "312", 2},
      {"Right past the end stays, then appends", "12", {kRight, C('3')}, "123", 3},
      {"End on a full field stays on the last cell", "201", {kHome, kEnd, C('4')}, "201", 3},
      {"Home then Del", "201", {kHome, kDel}, "01", 1},
      {"Del at the end keeps the fresh state", "12", {kDel, C('5')}, "5", 2},
      {"Backspace removes the character before the cursor", "201", {kBack}, "21", 2},
      {"Backspace empties a single character", "0", {kBack}, "", 1},
      {"Backspace at the start does nothing", "12", {kHome, kBack}, "12", 1},
      {"typing stops at the maximum", "", {C('1'), C('2'), C('3'), C('4')}, "123", 3},
      {"Ctrl+Y empties the field", "201", {kCtrlY}, "", 1},
      {"typing after Ctrl+Y", "201", {kCtrlY, C('7')}, "7", 2},
      {"other keys keep the fresh state", "201", {kUp, C('a'), C('5')}, "5", 2},
      {"any character in mode 0", "ab", {kHome, C('x')}, "xab", 2, EditMode::kText},
      {"code 255 is refused in mode 0", "", {Key::Char(255), C('z')}, "z", 2, EditMode::kText},
      {"digits only in mode 1", "", {C('a'), C(' '), C('9')}, "9", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenArea();
    const auto before = s().cells();
    rig.keys.Type(c.keys).Type(kEnter);
    std::string text = c.initial;
    // Starts at neither result, so the 0 checked below must have been written by EditLine.
    int cancelled = -1;
    rig.p().editor().EditLine(text, c.mode, 3, cancelled, kTextRole, kFillRole);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(rig.keys.empty());
    // Text cells in the text role, the rest of the field blank in the fill role.
    for (int k = 1; k <= 3; ++k) {
      const bool inText = k <= static_cast<int>(c.expected.size());
      EXPECT_EQ(s().At(6, 12 + k).ch, inText ? c.expected[k - 1] : ' ') << "cell " << k;
      EXPECT_EQ(AttrAt(s(), 6, 12 + k), inText ? kTextAttr : kFillAttr) << "cell " << k;
    }
    // Nothing outside the field.
    for (int col : {12, 16}) EXPECT_EQ(s().At(6, col), before[5 * 80 + col - 1]) << col;
    // The frame shown while waiting for Enter has the cursor in the field.
    const TextScreen& waiting = rig.display.textFrames.back();
    EXPECT_TRUE(waiting.cursorVisible());
    EXPECT_EQ(waiting.cursorRow(), 6);
    EXPECT_EQ(waiting.cursorColumn(), 12 + c.cursorCell);
    // This is the live screen after the return, not the recorded frame: EditLine must hide the
    // cursor again when it leaves.
    EXPECT_FALSE(s().cursorVisible());
  }
}

// Typed text reaches the editor through the terminal's decoder: a character code page 437 lacks
// beeps and leaves the field as it was, so "/tmp/x/дир" is never taken as "/tmp/x/".
TEST_F(LineEditorTest, TypedCharactersTheCodePageLacksBeepAndInsertNothing) {
  struct Case {
    const char* typed;  // UTF-8, as the terminal sends it
    std::string expected;
    int beeps;
  };
  // One beep is due per character, not per byte: the three Cyrillic letters are six bytes and give
  // 3, the euro sign is three bytes and gives 1. The literal is broken before "b" because a hex
  // escape takes in every hex digit that follows it.
  const Case cases[] = {
      {"/tmp/x/\xd0\xb4\xd0\xb8\xd1\x80", "/tmp/x/", 3},
      {"a\xe2\x82\xac"
       "b",
       "ab", 1},
      {"caf\xc3\xa9", "caf\x82", 0},  // inside the code page: stored
  };
  for (const Case& c : cases) {
    Rig fresh;
    fresh.Prepare();
    KeyDecoder decoder;
    // Bytes are fed at a fixed time and read as of one second later, so decoding does not depend
    // on how fast the test runs.
    const auto start = KeyDecoder::Clock::time_point{};
    decoder.Feed(c.typed, start);
    while (auto key = decoder.Next(start + std::chrono::seconds(1))) fresh.keys.Type(*key);
    fresh.keys.Type(kEnter);
    std::string text;
    int cancelled = 0;
    WindowStack& w = fresh.p().windows();
    w.DialogLeft = 1;
    w.DialogTop = 5;
    w.DialogRight = 80;
    w.DialogBottom = 7;
    w.TextColumn = 3;
    w.TextRow = 2;
    fresh.p().editor().EditLine(text, EditMode::kText, 60, cancelled, kTextRole, kFillRole);
    EXPECT_EQ(text, c.expected) << c.typed;
    EXPECT_EQ(fresh.display.beeps, c.beeps) << c.typed;
    EXPECT_TRUE(fresh.keys.empty()) << c.typed;
  }
}

TEST_F(LineEditorTest, EscCancelsAndHotKeyLeaves) {
  OpenArea();
  std::string text = "12";
  int cancelled = 0;
  // The 5 replaces the fresh "12" before Esc arrives. EditLine does not put the old text back, so
  // a caller that wants it kept must edit a copy.
  rig.keys.Type({C('5'), kEsc});
  rig.p().editor().EditLine(text, EditMode::kDigits, 3, cancelled, kTextRole, kFillRole);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(text, "5");  // the caller's variable is edited in place

  OpenArea();
  text = "12";
  // The flag still holds 1 from the Esc above, so the 0 below shows that a hot key is not reported
  // as a cancel. The caller learns of it from the abort code, and the pending menu is counted from
  // 1: 4 is Output.
  rig.keys.Type(Key::Extended(scan::kAltO));
  rig.p().editor().EditLine(text, EditMode::kDigits, 3, cancelled, kTextRole, kFillRole);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingMenu(), 4);
  EXPECT_FALSE(s().cursorVisible());
}

TEST_F(LineEditorTest, InputDialogsForTheThreePrompts) {
  struct Case {
    Abort (InputValues::*ask)();
    std::string prompt;
    int left, right;
    std::string topic;
  };
  // Each box is four columns wider than its prompt and centred on the 80 columns. The first prompt
  // has 26 characters, so its box is 30 wide and starts at (80 - 30) / 2 + 1 = 26, ending at 55.
  const Case cases[] = {
      {&InputValues::AskAlgorithmNumber, "Input number of algoritm :", 26, 55, "0200001"},
      {&InputValues::AskBeginNumber, "Input begin number of output files :", 21, 60, "0200002"},
      {&InputValues::AskEndNumber, "Input end number of output files :", 22, 59, "0200003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    rig.p().out().ShowStatus(2);
    const auto before = s().cells();
    rig.keys.Type(kEnter);
    (rig.p().input().*c.ask)();
    EXPECT_EQ(rig.p().state().helpTopic(), c.topic);
    // The dialog has closed by now, so its looks are read from the last recorded frame, drawn
    // while it waited for Enter.
    const TextScreen& f = rig.display.textFrames.back();
    const int l = c.left, r = c.right;
    EXPECT_EQ(f.At(10, l).ch, 0xC9);
    EXPECT_EQ(f.At(10, r).ch, 0xBB);
    EXPECT_EQ(f.At(15, l).ch, 0xC8);
    EXPECT_EQ(f.At(15, r).ch, 0xBC);
    EXPECT_EQ(RowText(f, 10, l + (r - l + 1 - 7) / 2 + 1, l + (r - l + 1 - 7) / 2 + 7), " Input ");
    EXPECT_EQ(AttrAt(f, 10, l), 0x7F);
    EXPECT_EQ(RowText(f, 11, l + 1, r - 1), std::string(r - l - 1, ' '));
    EXPECT_EQ(RowText(f, 12, l + 1, r - 1),
              " " + c.prompt + std::string(r - l - 2 - c.prompt.size(), ' '));
    EXPECT_EQ(RowText(f, 14, l + 1, r - 1), std::string(r - l - 1, ' '));
    for (int col = l + 1; col < r; ++col) {
      const bool field = col >= l + 2 && col <= l + 4;
      EXPECT_EQ(AttrAt(f, 13, col), field ? 0x1F : 0x7F) << col;
      EXPECT_EQ(AttrAt(f, 12, col), 0x7F) << col;
    }
    // Shadow to two columns right and one row below.
    EXPECT_EQ(AttrAt(f, 16, r + 2), 0x08);
    EXPECT_EQ(AttrAt(f, 11, r + 1), 0x08);
    EXPECT_EQ(AttrAt(f, 16, l + 1), 0x71);
    EXPECT_EQ(RowText(f, 25, 1, 80), std::string(80, ' '));
    EXPECT_TRUE(f.cursorVisible());
    EXPECT_EQ(f.cursorRow(), 13);
    // The closed dialog gives the screen back; only the status line was blanked.
    for (int i = 0; i < 24 * 80; ++i) EXPECT_EQ(s().cells()[i], before[i]) << i;
  }
}

TEST_F(LineEditorTest, BeginAndEndKeepTheRangeInOrder) {
  struct Case {
    const char* name;
    bool begin;  // AskBeginNumber, else AskEndNumber
    std::string beginNumber, endNumber;
    std::vector<Key> keys;
    std::string beginAfter, endAfter;
  };
  // The values are compared as numbers and begin wins: a begin of 300 pulls an end of 211 up to
  // 300, while an end of 100 is itself replaced by the begin, 201. An empty end counts as 0, so
  // against a begin of 0 it is not below and stays empty, though as a string it would sort before
  // "0"; against 201 it becomes "201".
  const Case cases[] = {
      {"larger begin raises end", true, "201", "211", {C('3'), C('0'), C('0')}, "300", "300"},
      {"smaller begin leaves end", true, "201", "211", {C('1'), C('0'), C('0')}, "100", "211"},
      {"begin equal to end", true, "201", "211", {C('2'), C('1'), C('1')}, "211", "211"},
      {"end below begin becomes begin",
       false,
       "201",
       "211",
       {C('1'), C('0'), C('0')},
       "201",
       "201"},
      {"end above begin is kept", false, "201", "211", {C('2'), C('5'), C('0')}, "201", "250"},
      {"emptied end counts as 0", false, "0", "211", {kCtrlY}, "0", ""},
      {"emptied end below begin", false, "201", "211", {kCtrlY}, "201", "201"},
      {"emptied begin", true, "201", "211", {kCtrlY}, "", "211"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.p().working().BeginNumber = c.beginNumber;
    rig.p().working().EndNumber = c.endNumber;
    rig.keys.Type(c.keys).Type(kEnter);
    if (c.begin) {
      rig.p().input().AskBeginNumber();
    } else {
      rig.p().input().AskEndNumber();
    }
    EXPECT_EQ(rig.p().working().BeginNumber, c.beginAfter);
    EXPECT_EQ(rig.p().working().EndNumber, c.endAfter);
    EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
  }
}

TEST_F(LineEditorTest, EscAndHotKeyStoreNothing) {
  struct Case {
    Abort (InputValues::*ask)();
    std::string WorkingValues::*value;
    Key key;
    Abort abortCode;
    int pendingMenu;
  };
  const Case cases[] = {
      {&InputValues::AskEndNumber, &WorkingValues::EndNumber, kEsc, Abort::kCancelled, 0},
      {&InputValues::AskEndNumber, &WorkingValues::EndNumber, Key::Extended(scan::kAltW),
       Abort::kHotKey, 3},
      {&InputValues::AskBeginNumber, &WorkingValues::BeginNumber, kEsc, Abort::kCancelled, 0},
      {&InputValues::AskBeginNumber, &WorkingValues::BeginNumber, Key::Extended(scan::kAltW),
       Abort::kHotKey, 3},
      {&InputValues::AskAlgorithmNumber, &WorkingValues::AlgorithmNumber, kEsc, Abort::kCancelled,
       0},
      {&InputValues::AskAlgorithmNumber, &WorkingValues::AlgorithmNumber,
       Key::Extended(scan::kAltS), Abort::kHotKey, 1},
  };
  for (const auto& c : cases) {
    rig.p().state().ClearAbort();
    rig.p().working().AlgorithmNumber = "7";
    rig.p().working().BeginNumber = "201";
    rig.p().working().EndNumber = "211";
    const std::string before = rig.p().working().*c.value;
    const auto screen = s().cells();
    // The first 9 replaces the fresh text, so the field reads 999 when the last key arrives.
    // Storing that as the begin number would also raise the end, which is why the end is checked
    // in each case.
    rig.keys.Type({C('9'), C('9'), C('9'), c.key});
    (rig.p().input().*c.ask)();
    EXPECT_EQ(rig.p().working().*c.value, before);
    EXPECT_EQ(rig.p().working().EndNumber, "211");
    EXPECT_EQ(rig.p().state().abortCode(), c.abortCode);
    EXPECT_EQ(rig.p().state().pendingMenu(), c.pendingMenu);
    for (int i = 0; i < 24 * 80; ++i) ASSERT_EQ(s().cells()[i], screen[i]) << i;
  }
}

TEST(LineEditorHelp, F1ReturnsToTheFieldUnchanged) {
  Rig rig;
  // The help file is written before Prepare. The fixture calls Prepare in SetUp, before a test
  // body can write anything, so this test has a rig of its own.
  rig.dir.Write("d505.hlp", "3\n#0200001\nThe number of the algorithm program to run.\n#0200002\n");
  rig.Prepare();
  rig.p().working().AlgorithmNumber = "42";
  // Left moves the cursor from column 30 to 29, F1 opens the help, Esc closes the viewer and not
  // the dialog, and Enter ends the edit.
  rig.keys.Type({kLeft, Key::Extended(scan::kF1), kEsc, kEnter});
  rig.p().input().AskAlgorithmNumber();
  EXPECT_EQ(rig.p().working().AlgorithmNumber, "42");
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kNone);
  auto& frames = rig.display.textFrames;
  ASSERT_GE(frames.size(), 3u);
  // The viewer showed the dialog's own section.
  bool shown = false;
  for (const auto& f : frames)
    for (int r = 1; r <= 25; ++r)
      shown = shown || RowText(f, r).find("The number of the algorithm") != std::string::npos;
  EXPECT_TRUE(shown);
  // The frame before F1 and the one before Enter show the same field and cursor.
  const TextScreen* beforeF1 = nullptr;
  // The first frame with the cursor at column 29 is the one after Left and before F1, since the
  // edit opens with the cursor one cell further right.
  for (const auto& f : frames) {
    if (f.cursorVisible() && f.cursorColumn() == 29 && f.cursorRow() == 13) {
      beforeF1 = &f;
      break;
    }
  }
  ASSERT_NE(beforeF1, nullptr);
  const TextScreen& last = frames.back();
  EXPECT_EQ(last.cells(), beforeF1->cells());
  EXPECT_TRUE(last.cursorVisible());
  EXPECT_EQ(last.cursorRow(), 13);
  EXPECT_EQ(last.cursorColumn(), 29);
}

}  // namespace
}  // namespace olma::test
