// The help viewer: loading the help file, the opening search, the scroll bar and the keys.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "support/harness.h"
#include "terminal/terminal.h"
#include "ui/numbers.h"

namespace olma::test {
namespace {

// A help file as the program expects it: the count, then the lines, all ending in CR LF.
std::string HelpFile(const std::vector<std::string>& lines) {
  // The count is taken from the vector itself, so a file built here always announces as many lines
  // as it holds. Tests that need a wrong, missing or odd count spell out the bytes by hand
  // instead.
  std::string out = std::to_string(lines.size()) + "\r\n";
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// Counting starts at 1, so element k - 1 holds "line k". That matches TopLine, which is 1-based
// too, and lets the tests look up the expected top row as lines[top - 1].
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// 48 is the width of the text area, columns 17 to 64 inclusive. A row read back carries its
// trailing blanks, so the expected text needs them as well; resize also cuts anything longer down
// to 48.
std::string Padded(std::string text) {
  text.resize(48, ' ');
  return text;
}

// Runs a hook before every key read, between the screen being shown and the key arriving.
class HookKeyboard : public Keyboard {
 public:
  HookKeyboard(Keyboard& inner, std::function<void()> hook)
      : inner_(inner), hook_(std::move(hook)) {}
  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override {
    // The hook runs after the current frame has been shown, so what it changes on the screen can
    // first be seen in the next frame, and what it changes on disk is there before the key takes
    // effect. The inner keyboard is held by reference and has to outlive this object.
    hook_();
    return inner_.Read(timeout);
  }

 private:
  Keyboard& inner_;
  std::function<void()> hook_;
};

class HelpViewerTest : public ::testing::Test {
 protected:
  // Writes the help file and prepares the program over a desktop and a status line.
  void Open(const std::string& bytes, const std::string& topic = "0000000") {
    rig.dir.Write("d505.hlp", bytes);
    rig.Prepare();
    p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
    p().out().ShowStatus(2);
    p().state().RestoreHelpTopic(topic);
  }
  // Runs the viewer on the keys; returns the screens shown before each key was read.
  std::vector<TextScreen> View(const std::vector<Key>& keys) {
    rig.keys.Type(keys);
    const std::size_t before = rig.display.textFramesShown;
    p().help().HelpViewer();
    const std::size_t shown = rig.display.textFramesShown - before;
    EXPECT_TRUE(rig.keys.empty()) << "the viewer closed before all keys were read";
    return {rig.display.textFrames.end() - static_cast<std::ptrdiff_t>(shown),
            rig.display.textFrames.end()};
  }
  // The scroll bar track (rows 8 to 18 of column 65).
  static std::string Track(const TextScreen& s) {
    std::string t;
    for (int r = 8; r <= 18; ++r) t += static_cast<char>(s.At(r, 65).ch);
    return t;
  }
  Program& p() { return rig.p(); }
  HelpWindow& help() { return rig.p().help(); }
  Rig rig;
};

const Key kEsc = Key::Char(27);

// The last screen the help viewer shows for topic 0000000 of a help file holding these bytes,
// closed by Esc; none when it shows nothing.
std::optional<TextScreen> TopicShown(const std::string& bytes) {
  Rig fresh;
  fresh.dir.Write("d505.hlp", bytes);
  fresh.Prepare();
  fresh.p().state().SetHelpTopic(0, 0);
  fresh.keys.Type(kEsc);
  fresh.p().help().HelpViewer();
  if (fresh.display.textFrames.empty()) return std::nullopt;
  return fresh.display.textFrames.back();
}

TEST_F(HelpViewerTest, ThreeLineFileFillsThreeRowsAndNeverScrolls) {
  Open(HelpFile({"#0000000 About", "first text", "second text"}));
  // Three lines fit into the 13 rows from 7 to 19, so the scrolling keys have nothing to move. One
  // frame is shown before each of the four keys, and the loop below expects the same picture in
  // every one.
  auto frames = View({Key::Extended(scan::kDown), Key::Extended(scan::kPgDn),
                      Key::Extended(scan::kCtrlPgDn), kEsc});
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(help().ThumbLength, 10);
  for (const TextScreen& s : frames) {
    EXPECT_EQ(RowText(s, 7, 17, 64), Padded("#0000000 About")) << Dump(s);
    EXPECT_EQ(RowText(s, 8, 17, 64), Padded("first text"));
    EXPECT_EQ(RowText(s, 9, 17, 64), Padded("second text"));
    // Rows past the last line are blank and have attribute 0x3F, whereas rows that hold a line
    // have 0x30 across the full width, as the checks at columns 17 and 64 show.
    for (int r = 10; r <= 19; ++r) {
      EXPECT_EQ(RowText(s, r, 17, 64), std::string(48, ' ')) << r;
      EXPECT_EQ(AttrAt(s, r, 17), 0x3F) << r;
    }
    EXPECT_EQ(AttrAt(s, 7, 17), 0x30);
    EXPECT_EQ(AttrAt(s, 9, 64), 0x30);
    EXPECT_EQ(s.At(7, 65).ch, 24);
    EXPECT_EQ(s.At(19, 65).ch, 25);
    // Even when the whole file is visible the thumb covers 10 of the 11 track cells, and the
    // remaining cell stays at the bottom.
    EXPECT_EQ(Track(s), std::string(10, '\xDB') + "\xB0");
    for (int r = 7; r <= 19; ++r) EXPECT_EQ(AttrAt(s, r, 65), 0x1F) << r;
  }
  const TextScreen& s = frames[0];
  // The frame is 50 columns wide, 16 to 65, and the title takes 6 of them, so centring puts it (50
  // - 6) / 2 = 22 columns in.
  EXPECT_EQ(RowText(s, 6, 16, 65).substr(22, 6), " Help ");
  EXPECT_EQ(s.At(6, 16).ch, 0xC9);
  EXPECT_EQ(s.At(20, 65).ch, 0xBC);
  EXPECT_EQ(AttrAt(s, 21, 18), 0x08);  // shadow row
  EXPECT_EQ(AttrAt(s, 10, 67), 0x08);  // shadow columns
  EXPECT_EQ(RowText(s, 25, 1, 6), " Help ");
  EXPECT_EQ(rig.display.beeps, 0);
}

TEST_F(HelpViewerTest, OpeningSearchFindsTheLastMarkerOfTheTopic) {
  struct Case {
    const char* what;
    std::string topic;
    std::vector<std::string> lines;
    int top;
  };
  std::vector<std::string> twice = Numbered(40);
  twice[4] = "#0000001 first";
  twice[29] = "#0000001 second";
  twice[34] = "#0000002";
  std::vector<std::string> none = Numbered(20);
  none[5] = " #0000001 not at the start";
  none[6] = "#000001";
  std::vector<std::string> longer = Numbered(20);
  longer[9] = "#00000019 the code is characters 2 to 8";
  const Case cases[] = {
      {"two markers", "0000001", twice, 30},
      {"no marker", "0000001", none, 1},
      {"code followed by more", "0000001", longer, 10},
  };
  for (const Case& c : cases) {
    Rig fresh;
    fresh.dir.Write("d505.hlp", HelpFile(c.lines));
    fresh.Prepare();
    fresh.p().state().RestoreHelpTopic(c.topic);
    fresh.keys.Type(kEsc);
    fresh.p().help().HelpViewer();
    EXPECT_EQ(fresh.p().help().TopLine, c.top) << c.what;
    const TextScreen& s = fresh.display.textFrames.back();
    EXPECT_EQ(RowText(s, 7, 17, 64), Padded(c.lines[c.top - 1])) << c.what;
  }
}

TEST_F(HelpViewerTest, HundredLinesThumbAndLastPage) {
  Open(HelpFile(Numbered(100)));
  auto frames = View({Key::Extended(scan::kCtrlPgDn), kEsc});
  EXPECT_EQ(help().ThumbLength, 2);
  EXPECT_EQ(Track(frames[0]), "\xDB\xDB" + std::string(9, '\xB0'));
  const TextScreen& s = frames[1];
  EXPECT_EQ(RowText(s, 7, 17, 64), Padded("line 87"));
  EXPECT_EQ(RowText(s, 19, 17, 64), Padded("line 99"));
  EXPECT_EQ(Track(s), std::string(8, '\xB0') + "\xDB\xDB\xB0");
}

TEST_F(HelpViewerTest, ScrollingKeysKeepToTheirLimitsWithoutBeeping) {
  struct Case {
    int lines;
    std::string topic;  // the line the viewer opens on is marked with it
    int markAt;
    std::vector<int> keys;
    int top;
  };
  using namespace scan;
  const Case cases[] = {
      {100, "", 0, {kPgDn}, 14},
      {100, "", 0, {kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn}, 79},
      {100, "", 0, {kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn}, 87},
      {100, "", 0, {kCtrlPgDn, kPgDn, kDown}, 87},
      {100, "", 0, {kCtrlPgDn, kUp, kDown, kDown}, 87},
      {100, "", 0, {kCtrlPgDn, kPgUp}, 74},
      {100, "", 0, {kPgDn, kPgUp, kPgUp, kUp}, 1},
      {100, "", 0, {kDown, kDown, kCtrlPgUp}, 1},
      {20, "", 0, {kPgDn}, 7},
      {13, "", 0, {kPgDn, kCtrlPgDn, kDown}, 1},
      {14, "", 0, {kDown, kDown}, 1},
      // Opened within the last page: PgDn moves back to the greatest first line.
      {100, "0000009", 97, {kPgDn}, 87},
      {100, "0000009", 97, {kDown}, 97},
      {100, "0000009", 97, {kUp}, 96},
  };
  for (const Case& c : cases) {
    auto lines = Numbered(c.lines);
    if (c.markAt) lines[c.markAt - 1] = "#" + c.topic;
    Rig fresh;
    fresh.dir.Write("d505.hlp", HelpFile(lines));
    fresh.Prepare();
    fresh.p().state().RestoreHelpTopic(c.topic.empty() ? "0000000" : c.topic);
    for (int k : c.keys) fresh.keys.Type(Key::Extended(k));
    fresh.keys.Type(kEsc);
    fresh.p().help().HelpViewer();
    std::string keys;
    for (int k : c.keys) keys += std::to_string(k) + " ";
    EXPECT_EQ(fresh.p().help().TopLine, c.top) << c.lines << " lines, keys " << keys;
    EXPECT_EQ(fresh.display.beeps, 0) << keys;
    const TextScreen& s = fresh.display.textFrames.back();
    EXPECT_EQ(RowText(s, 7, 17, 64), Padded(lines[c.top - 1])) << keys;
  }
}

TEST_F(HelpViewerTest, WhereNothingHappensTheWindowIsNotRedrawn) {
  // Every read of a key first scribbles on the text; only a redraw wipes the scribble out.
  HookKeyboard hooked(rig.keys, [this] { p().console().text().Put(7, 17, Cell{'X', 0x07}); });
  rig.program = std::make_unique<Program>(rig.display, hooked, rig.system);
  Open(HelpFile(Numbered(100)));
  auto frames = View(
      {Key::Extended(scan::kUp), Key::Extended(scan::kPgUp), Key::Extended(scan::kDown), kEsc});
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].At(7, 17).ch, 'l');
  EXPECT_EQ(frames[1].At(7, 17).ch, 'X');
  EXPECT_EQ(frames[2].At(7, 17).ch, 'X');
  EXPECT_EQ(RowText(frames[3], 7, 17, 22), "line 2");
  EXPECT_EQ(rig.display.beeps, 0);
}

TEST_F(HelpViewerTest, OtherKeysBeepAndEscGivesEverythingBack) {
  Open(HelpFile({"#0000000", "text"}));
  TextScreen& s = rig.screen();
  s.MoveCursor(12, 30);
  s.ShowCursor(true);
  const auto before = s.cells();
  auto frames =
      View({Key::Extended(scan::kF1), Key::Char('a'), Key::Char(13), Key::Extended(scan::kHome),
            Key::Extended(scan::kLeft), Key::Extended(scan::kAltQ), kEsc});
  EXPECT_EQ(rig.display.beeps, 6);
  for (const TextScreen& f : frames) EXPECT_EQ(RowText(f, 7, 17, 24), "#0000000");
  EXPECT_EQ(s.cells(), before) << Dump(s);
  EXPECT_EQ(s.cursorRow(), 12);
  EXPECT_EQ(s.cursorColumn(), 30);
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(p().windows().WindowDepth, 0);
  EXPECT_EQ(p().state().abortCode(), Abort::kNone);
}

// Help opened over a menu or a box, where the cursor is hidden, must not leave a visible cursor on
// a frame; over the line editor it comes back visible at its place.
TEST(HelpViewerCursor, ClosingGivesBackTheVisibilityItHadWhenOpened) {
  struct Case {
    const char* what;
    std::string file;
    bool visible;
  };
  const std::string text = "2\r\n#0000000\r\ntext\r\n";
  const Case cases[] = {
      {"closed with Esc, hidden before", text, false},
      {"closed with Esc, visible before", text, true},
      {"no lines, hidden before", "0\r\n#0000000\r\n", false},
      {"no lines, visible before", "0\r\n#0000000\r\n", true},
  };
  for (const Case& c : cases) {
    Rig fresh;
    fresh.dir.Write("d505.hlp", c.file);
    fresh.Prepare();
    fresh.p().out().ShowStatus(2);
    fresh.p().state().SetHelpTopic(0, 0);
    fresh.screen().MoveCursor(9, 14);
    fresh.screen().ShowCursor(c.visible);
    if (c.file == text) fresh.keys.Type(kEsc);
    fresh.p().help().HelpViewer();
    EXPECT_EQ(fresh.screen().cursorVisible(), c.visible) << c.what;
    EXPECT_EQ(fresh.screen().cursorRow(), 9) << c.what;
    EXPECT_EQ(fresh.screen().cursorColumn(), 14) << c.what;
  }
}

TEST_F(HelpViewerTest, GlobalHotKeyClosesTheViewerAndStaysPending) {
  Open(HelpFile({"#0000000", "text"}));
  const auto before = rig.screen().cells();
  View({Key::Extended(scan::kAltX)});
  EXPECT_EQ(p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(p().state().pendingCommand(), 1);
  EXPECT_EQ(rig.screen().cells(), before);
  EXPECT_EQ(p().windows().WindowDepth, 0);
}

TEST_F(HelpViewerTest, F1InADialogOpensTheViewerAndAHotKeyInsideComesBack) {
  Open(HelpFile({"#0203000", "Number of algoritm"}), "0203000");
  rig.keys.Type(Key::Extended(scan::kF1)).Type(Key::Extended(scan::kAltO));
  KeyResult key;
  p().keys().GetKey(key);
  EXPECT_EQ(p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(p().state().pendingMenu(), 4);
  EXPECT_EQ(RowText(rig.display.textFrames.back(), 7, 17, 24), "#0203000");
}

TEST_F(HelpViewerTest, NoLinesOnlyFlashesThePreparingStatus) {
  for (const std::string bytes : {"0\r\n#0000000\r\n", "none\r\n#0000000\r\n", "-4\r\n"}) {
    Rig fresh;
    fresh.dir.Write("d505.hlp", bytes);
    fresh.Prepare();
    fresh.p().out().ShowStatus(2);
    fresh.p().state().SetHelpTopic(0, 0);
    fresh.screen().MoveCursor(3, 4);
    fresh.screen().ShowCursor(true);  // as the line editor waits
    const auto before = fresh.screen().cells();
    fresh.p().help().HelpViewer();  // an empty key script: a wait would fail the test
    EXPECT_EQ(fresh.p().help().LineCount, 0);
    EXPECT_EQ(fresh.screen().cells(), before);
    EXPECT_EQ(fresh.p().windows().WindowDepth, 0);
    EXPECT_TRUE(fresh.screen().cursorVisible());
    EXPECT_EQ(fresh.screen().cursorRow(), 3);
  }
}

TEST_F(HelpViewerTest, NothingHappensWithoutTopicHelpOrFile) {
  struct Case {
    std::string topic;
    int enabled;
    bool file;
  };
  const Case cases[] = {{"", 1, true}, {"0000000", 0, true}, {"0000000", 1, false}};
  for (const Case& c : cases) {
    Rig fresh;
    if (c.file) fresh.dir.Write("d505.hlp", HelpFile({"#0000000"}));
    fresh.Prepare();
    fresh.p().state().RestoreHelpTopic(c.topic);
    fresh.p().state().EnableHelp(c.enabled);
    fresh.screen().ShowCursor(false);
    fresh.p().help().HelpViewer();
    EXPECT_EQ(fresh.display.textFramesShown, 0u);
    EXPECT_FALSE(fresh.screen().cursorVisible());
  }
}

TEST_F(HelpViewerTest, LineEndsAndEncodings) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> rows;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows: "\x9F"
  // directly before an e would become one longer escape. The bytes C9 CD are not valid UTF-8, so
  // that file is shown as stored. In the UTF-8 file C3 B6 becomes 94, C3 9F becomes E1 and C2 B0
  // becomes F8, while the dash and the tick have no place in code page 437 and turn into question
  // marks.
  const Case cases[] = {
      {"LF alone, a lone CR, no end at the last line",
       "4\n#0000000\nsecond\r\nthird\rfourth",
       {"#0000000", "second", "third", "fourth"}},
      {"code page 437 as stored",
       "2\r\n#0000000\r\n\xC9\xCD\xBB caf\x82\r\n",
       {"#0000000", "\xC9\xCD\xBB caf\x82"}},
      {"UTF-8 decoded",
       "2\r\n#0000000\r\nGr\xC3\xB6\xC3\x9F"
       "e 5\xC2\xB0 \xE2\x80\x93 \xE2\x9C\x93\r\n",
       {"#0000000",
        "Gr\x94\xE1"
        "e 5\xF8 ? ?"}},
      {"UTF-8 with a byte order mark",
       "\xEF\xBB\xBF"
       "2\r\n#0000000\r\n\xE2\x95\x94\xE2\x95\x90\r\n",
       {"#0000000", "\xC9\xCD"}},
      {"longer lines cut to 48", "1\r\n" + std::string(60, 'w') + "\r\n", {std::string(48, 'w')}},
      {"lines after the count never read", "1\r\n#0000000\r\n\xC3\xB6 more\r\n", {"#0000000"}},
  };
  for (const Case& c : cases) {
    const std::optional<TextScreen> shown = TopicShown(c.bytes);
    ASSERT_TRUE(shown.has_value()) << c.what;
    const TextScreen& s = *shown;
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(RowText(s, 7 + static_cast<int>(i), 17, 64), Padded(c.rows[i])) << c.what;
    // The row below the expected ones must be blank, which catches a line split once too often,
    // such as CR LF taken as two ends, or text read beyond the count.
    EXPECT_EQ(RowText(s, 7 + static_cast<int>(c.rows.size()), 17, 64), std::string(48, ' '))
        << c.what;
  }
}

TEST_F(HelpViewerTest, FailuresReachTheErrorLineAndIgnoreGivesUp) {
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file at all when the viewer opens
    std::string error;
  };
  const Case cases[] = {
      {"count above 32767", "40000\r\n#0000000\r\n", " Error 6 at Adr ="},
      {"count far too large", "1E9\r\n", " Error 6 at Adr ="},
      {"fewer lines than announced", "5\r\n#0000000\r\nonly\r\n", " Error 62 at Adr ="},
      {"an empty file", "", " Error 62 at Adr ="},
      {"the file removed after start-up", "-", " Error 53 at Adr ="},
  };
  for (const Case& c : cases) {
    Rig fresh;
    fresh.dir.Write("d505.hlp", c.bytes == "-" ? "1\r\nx\r\n" : c.bytes);
    fresh.Prepare();
    if (c.bytes == "-") std::filesystem::remove(fresh.dir.path() / "d505.hlp");
    fresh.p().out().ShowStatus(2);
    fresh.p().state().SetHelpTopic(0, 0);
    fresh.screen().MoveCursor(5, 6);
    fresh.screen().ShowCursor(true);  // as the line editor waits
    const auto before = fresh.screen().cells();
    fresh.keys.Text("i");
    fresh.p().help().HelpViewer();
    ASSERT_EQ(fresh.display.textFramesShown, 1u) << c.what;
    const TextScreen& line = fresh.display.textFrames.back();
    EXPECT_EQ(RowText(line, 25, 1, static_cast<int>(c.error.size())), c.error) << c.what;
    EXPECT_EQ(RowText(line, 6, 16, 20), RowText(fresh.screen(), 6, 16, 20)) << "no window";
    EXPECT_EQ(fresh.screen().cells(), before) << c.what << "\n" << Dump(fresh.screen());
    EXPECT_EQ(fresh.p().windows().WindowDepth, 0) << c.what;
    EXPECT_TRUE(fresh.screen().cursorVisible()) << c.what;
    EXPECT_EQ(fresh.screen().cursorRow(), 5) << c.what;
  }
}

TEST_F(HelpViewerTest, RetryAfterTheFileIsBackReadsIt) {
  // The file comes back while the error line waits; Retry then opens it.
  HookKeyboard hooked(rig.keys, [this] {
    if (!rig.dir.Exists("d505.hlp")) rig.dir.Write("d505.hlp", HelpFile({"#0000000", "back"}));
  });
  rig.program = std::make_unique<Program>(rig.display, hooked, rig.system);
  Open(HelpFile({"#0000000"}));
  std::filesystem::remove(rig.dir.path() / "d505.hlp");
  View({Key::Char('r'), kEsc});
  EXPECT_EQ(RowText(rig.display.textFrames.back(), 8, 17, 20), "back");
  EXPECT_EQ(p().windows().WindowDepth, 0);
}

TEST_F(HelpViewerTest, F1OnAnErrorLineRaisedInsideTheViewerShowsTheErrorHelpOverIt) {
  // The file is whole again by the time F1 is read on the error line the short file raised.
  const std::string whole = HelpFile({"#0000000 Top", "#0000001 Errors", "about errors"});
  // The hook holds its own copy of the text and writes it before every key. The outer viewer has
  // by then already failed on the short file, which announces five lines and holds one, so only
  // the inner viewer reads the whole file.
  HookKeyboard hooked(rig.keys, [this, whole] { rig.dir.Write("d505.hlp", whole); });
  rig.program = std::make_unique<Program>(rig.display, hooked, rig.system);
  Open("5\r\n#0000000\r\n");
  View({Key::Extended(scan::kF1), kEsc, Key::Char('i')});
  const auto& frames = rig.display.textFrames;
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(RowText(frames[0], 25, 1, 18), " Error 62 at Adr =") << Dump(frames[0]);
  // The inner viewer opens on topic 0000001 although Open left 0000000 set, so the error line
  // brings its own topic and F1 there does not show the outer one.
  EXPECT_EQ(RowText(frames[1], 7, 17, 31), "#0000001 Errors") << Dump(frames[1]);
  // Esc gives the error line back cell for cell; Ignore then ends the outer viewer's reading.
  EXPECT_EQ(frames[2].cells(), frames[0].cells()) << Dump(frames[2]);
  EXPECT_EQ(rig.display.beeps, 1);  // the error line's own
  EXPECT_EQ(p().windows().WindowDepth, 0);
  // The outer viewer's lines are its own again, not the inner one's.
  EXPECT_EQ(p().help().LineCount, 5);
}

// The built help file's last line of text can be scrolled into the window from anywhere.
TEST_F(HelpViewerTest, TheBuiltHelpFilesLastLineOfTextCanBeReached) {
  std::ifstream in(OLMA_BUILD_DIR "/d505.hlp", std::ios::binary);
  ASSERT_TRUE(in) << "no d505.hlp in " << OLMA_BUILD_DIR;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  // The last line that holds more than blanks.
  std::string last;
  // Blank lines at the end are passed over because the last page ends one line before the count:
  // for 100 lines it shows 87 to 99. The text can therefore be reached only if the file closes
  // with at least one line that may stay unseen, unless the viewer opens further down.
  for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = bytes.substr(at, end - at);
    if (line.find_first_not_of(' ') != std::string::npos) last = line;
  }
  for (const char* topic : {"0000000", "0504000"}) {
    Open(bytes, topic);
    const auto frames = View({Key::Extended(scan::kCtrlPgDn), Key::Extended(scan::kDown), kEsc});
    bool seen = false;
    for (int r = 7; r <= 19; ++r) seen = seen || RowText(frames.back(), r, 17, 64) == Padded(last);
    EXPECT_TRUE(seen) << topic << ": \"" << last << "\" never shown\n" << Dump(frames.back());
  }
}

// The help file the build puts next to the program: well formed, with a section for every help
// code the program sets.
TEST(BuiltHelpFile, HasASectionForEveryCode) {
  std::ifstream in(OLMA_BUILD_DIR "/d505.hlp", std::ios::binary);
  ASSERT_TRUE(in) << "no d505.hlp in " << OLMA_BUILD_DIR;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  std::vector<std::string> lines;
  std::size_t at = 0;
  // After the last CR LF the position equals the size and the loop ends without adding an empty
  // line. Text left over without its CR LF fails the test at once.
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_FALSE(lines.empty());
  // The first line holds the count and does not count itself, hence the 1 taken off.
  ASSERT_EQ(std::stoi(lines[0]), static_cast<int>(lines.size()) - 1);
  std::set<std::string> sections;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 48u) << "line " << i;
    EXPECT_EQ(lines[i].find_first_of("\r\n\t"), std::string::npos) << "line " << i;
    // Characters 2 to 8 make up the code, the same seven the viewer compares in its opening
    // search.
    if (!lines[i].empty() && lines[i][0] == '#') sections.insert(lines[i].substr(1, 7));
  }
  std::vector<std::string> codes = {"0000000", "0000001", "0000002", "0000003",
                                    "0200001", "0200002", "0200003"};
  // Entry m - 1 says how many item codes group m has. A code is two digits for the group, two for
  // the item and three more, so m = 2 and i = 3 give 0203000, and the group alone gives 0200000.
  // The numbers need their leading zeros, or the codes would be shorter than seven characters.
  const int items[] = {5, 5, 1, 1, 4};
  for (int m = 1; m <= 5; ++m) {
    codes.push_back(FormatNumber(m, 2) + "00000");
    for (int i = 1; i <= items[m - 1]; ++i)
      codes.push_back(FormatNumber(m, 2) + FormatNumber(i, 2) + "000");
  }
  for (int k = 1; k <= 6; ++k) codes.push_back("0401" + FormatNumber(k, 3));
  // Sections beyond this list are allowed. Each missing one is reported by name, since the loop
  // goes on after a failure.
  for (const std::string& code : codes) EXPECT_TRUE(sections.count(code)) << "no section " << code;
}

TEST_F(HelpViewerTest, AHugeLineCostsOnlyWhatTheWindowShows) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "an address-space limit and the sanitizer's shadow";
  // A 256 MiB first line (zero bytes after a word, stored sparse), then the topic's marker.
  const std::string head = "3\r\nlong ";
  const std::string tail = "\r\n#0000005 the topic\r\nlast\r\n";
  const std::uint64_t size = std::uint64_t{256} << 20;
  const std::string path = rig.dir.str() + "d505.hlp";
  {
    std::ofstream out(path, std::ios::binary);
    out << head;
    out.seekp(static_cast<std::streamoff>(head.size() + size));
    out << tail;
  }
  rig.Prepare();
  p().state().SetHelpTopic(0, 0, 5);
  rig.keys.Type(kEsc);
  // Every F1 loads the file again: two in a row must both fit in 32 MiB.
  const int status = RunBounded(
      [&] {
        for (int round = 0; round < 2; ++round) {
          rig.keys.Type(kEsc);
          p().help().HelpViewer();
          const TextScreen& s = rig.display.textFrames.back();
          if (RowText(s, 7, 17, 64) != Padded("#0000005 the topic")) return 2;
          if (RowText(s, 8, 17, 64) != Padded("last")) return 3;
          if (help().HelpLines[1].size() > 4096) return 4;
        }
        return 0;
      },
      32 << 20, 20);
  EXPECT_EQ(status, 0) << "2, 3: wrong rows, 4: the whole line kept, 98: an exception, "
                       << "128 + n: signal n";
}

TEST_F(HelpViewerTest, TheUtf8DecisionSeesTheWholeOfALongLine) {
  // What a long line loses past the window still decides whether the file is UTF-8.
  std::string umlauts;
  // This gives 400 characters of two bytes each, 800 bytes in all, of which the window shows the
  // first 48 characters.
  for (int k = 0; k < 400; ++k) umlauts += "\xC3\xB6";
  struct Case {
    const char* what;
    std::string bytes;
    std::string row1, row2;
  };
  // The second and fourth cases hold a valid C3 A4 near the start, but a stray 82 or an unfinished
  // E2 80 some 5000 bytes further on makes the whole file count as code page 437, so the pair
  // stays two characters. In the first and third everything is valid and gets decoded, so C3 A4
  // becomes 84 and C3 B6 becomes 94. Judging by the kept start alone would get the second and
  // fourth wrong.
  const Case cases[] = {
      {"UTF-8 only far out in a line",
       "2\r\n#0000000" + std::string(5000, ' ') + "\xC3\xB6\r\nx\xC3\xA4\r\n", "#0000000", "x\x84"},
      {"a stray byte far out in a line",
       "2\r\n#0000000\r\nx\xC3\xA4" + std::string(5000, ' ') + "\x82\r\n", "#0000000", "x\xC3\xA4"},
      {"a character cut where the kept start ends", "2\r\n#0000000\r\n" + umlauts + "\r\n",
       "#0000000", std::string(48, '\x94')},
      {"a sequence cut short far out",
       "2\r\n#0000000\r\n\xC3\xA4" + std::string(5000, 'y') + "\xE2\x80\r\n", "#0000000",
       "\xC3\xA4" + std::string(46, 'y')},
  };
  for (const Case& c : cases) {
    const std::optional<TextScreen> shown = TopicShown(c.bytes);
    ASSERT_TRUE(shown.has_value()) << c.what;
    const TextScreen& s = *shown;
    EXPECT_EQ(RowText(s, 7, 17, 64), Padded(c.row1)) << c.what;
    EXPECT_EQ(RowText(s, 8, 17, 64), Padded(c.row2)) << c.what;
  }
}

TEST_F(HelpViewerTest, ANamedPipeAsTheHelpFileNeitherHangsNorOpens) {
  // Opening a pipe for reading waits for a writer, for ever: it must not be opened at all.
  alarm(20);
  const std::string path = rig.dir.str() + "d505.hlp";
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  rig.Prepare();
  p().state().SetHelpFileFound(p().out().FileExists(p().files().HelpFileName));
  EXPECT_EQ(p().state().helpFileFound(), 0);
  // Swapped in after start-up found a file: the open fails on the error line, and Ignore
  // gives up without a window.
  p().state().SetHelpFileFound(1);
  p().state().SetHelpTopic(0, 0);
  rig.keys.Text("i");
  p().help().HelpViewer();
  EXPECT_TRUE(rig.keys.empty());
  bool errorLine = false;
  for (const auto& f : rig.display.textFrames)
    errorLine = errorLine || RowText(f, 25).find(" Error 53") != std::string::npos;
  EXPECT_TRUE(errorLine);
  alarm(0);
}

// The count and a marker, then one line of 4 GiB of zero bytes that never ends (a sparse file:
// nothing of it is on the disk).
void WriteEndlessHelpFile(const TempDir& dir) {
  const std::string path = dir.Write("d505.hlp", "3\r\n#0000000 x\r\n");
  ASSERT_EQ(truncate(path.c_str(), std::int64_t{4} << 30), 0);
}

TEST(HelpViewerHugeFile, EscHotKeyOrTheTimeLimitEndTheReadingOfAHugeLine) {
  struct Case {
    const char* what;
    std::optional<Key> ahead;  // waiting while the file is read
    double bound;              // seconds the viewer may take
  };
  const Case cases[] = {
      {"Esc", kEsc, 0.5},
      {"Alt+X", Key::Extended(scan::kAltX), 0.5},
      {"no key: the error line", std::nullopt, 2.5},
  };
  for (const Case& c : cases) {
    const int status = RunBounded(
        [&] {
          Rig fresh;
          WriteEndlessHelpFile(fresh.dir);
          fresh.Prepare();
          fresh.p().out().ShowStatus(2);
          fresh.p().state().SetHelpTopic(0, 0);
          const auto before = fresh.screen().cells();
          if (c.ahead) fresh.keys.TypeAhead(*c.ahead);
          fresh.keys.Text("i");  // Ignore on the error line
          const auto start = std::chrono::steady_clock::now();
          fresh.p().help().HelpViewer();
          const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
          if (took.count() > c.bound) return 2;
          if (fresh.screen().cells() != before) return 3;
          if (fresh.p().windows().WindowDepth != 0) return 4;
          bool errorLine = false;
          for (const auto& f : fresh.display.textFrames)
            errorLine = errorLine || RowText(f, 25).find(" Error 53 at Adr =") == 0;
          if (errorLine != !c.ahead) return 5;
          // Esc and other keys are used up; a hot key stays for the command loop.
          const bool hotKey = c.ahead && c.ahead->scan == scan::kAltX;
          if (hotKey != (fresh.p().state().abortCode() == Abort::kHotKey)) return 6;
          if (hotKey && fresh.p().state().pendingCommand() != 1) return 7;
          if (fresh.keys.empty() != !c.ahead) return 8;  // "i" left when the error line was not
          return 0;
        },
        64 << 20, 20);
    EXPECT_EQ(status, 0) << c.what << ": 2 too slow, 3 screen changed, 4 window left open, "
                         << "5 error line, 6 7 hot key, 8 keys, 128 + n signal n";
  }
}

// A request to end arrives while the huge file is read: it leaves the viewer at once, and the
// file is closed on the way.
TEST(HelpViewerHugeFile, ARequestToEndLeavesWhileTheFileIsRead) {
  const int status = RunBounded(
      [] {
        Rig fresh;
        WriteEndlessHelpFile(fresh.dir);
        HookKeyboard ending(fresh.keys, [] { throw TerminalEnded{SIGTERM}; });
        fresh.program = std::make_unique<Program>(fresh.display, ending, fresh.system);
        fresh.Prepare();
        fresh.p().state().SetHelpTopic(0, 0);
        const auto fds = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                       std::filesystem::directory_iterator());
        const auto start = std::chrono::steady_clock::now();
        try {
          fresh.p().help().HelpViewer();
          return 2;
        } catch (const TerminalEnded& ended) {
          if (ended.signal != SIGTERM) return 3;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() > 0.5) return 4;
        if (std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                          std::filesystem::directory_iterator()) != fds)
          return 5;
        return 0;
      },
      64 << 20, 20);
  EXPECT_EQ(status, 0) << "2 not ended, 3 wrong signal, 4 too slow, 5 file left open, "
                       << "128 + n signal n";
}

}  // namespace
}  // namespace olma::test
