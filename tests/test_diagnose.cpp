// GCC 12 warns falsely at -O3 that the strings of the table of cases below may be destroyed
// uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// olma --diagnose: the reasons for the graphics method and the report's lines.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/harness.h"
#include "terminal/diagnose.h"

namespace olma {
namespace {

using test::EnvOf;
using test::Vars;

// Builds the answers of a terminal that did reply. The attribute list holds a 4 just when sixel is
// true, so the flag and the raw text agree: ReportLines expects "63;1;2;4 (sixel)" from it. Fields
// not set here keep their defaults, and a test that needs limits or registers fills them in
// afterwards.
TerminalAnswers Answered(bool sixel, bool kitty) {
  TerminalAnswers a;
  a.answered = true;
  a.sixel = sixel;
  a.kitty = kitty;
  a.deviceAttributes = sixel ? "63;1;2;4" : "62;22";
  return a;
}

// Each row gives ChooseGraphicsMethod an environment and a set of answers, and checks both the
// method and some words of its reason. Where two hints meet, the row fixes which one wins: a
// terminal that answers for both kitty and sixel must get kitty.
TEST(Diagnose, EveryMethodSaysWhyItWasChosen) {
  // The UTF-8 locale matters here. Without pixel graphics this environment ends at symbols, while
  // the last row, with LANG=C, must end at no graphics at all.
  const Vars xterm = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
  // Takes the base by value, so a row's changes do not reach the next row. An entry of the second
  // map replaces one of the same name: TERM "dumb" takes the place of "xterm-256color", while TMUX
  // is simply added.
  auto with = [](Vars v, const Vars& more) {
    for (auto& [k, val] : more) v[k] = val;
    return v;
  };
  struct Case {
    Vars vars;
    TerminalAnswers answers;
    GraphicsMethod method;
    const char* reason;  // words the reason holds
  };
  // Empty answers stand for a terminal that said nothing, which differs from one that answered
  // without graphics. Both give symbols for plain xterm, but the reasons must be "no answer" and
  // "answered without pixel graphics".
  const Case cases[] = {
      {with(xterm, {{"OLMA_GRAPHICS", "sixel"}}), {}, GraphicsMethod::kSixel, "OLMA_GRAPHICS"},
      {with(xterm, {{"TMUX", "/tmp/t,1,0"}}), {}, GraphicsMethod::kSymbols, "tmux, which could"},
      {with(xterm, {{"STY", "1.pts-0"}}), {}, GraphicsMethod::kSymbols, "GNU screen"},
      {with(xterm, {{"TERM", "dumb"}}), {}, GraphicsMethod::kNone, "dumb"},
      {xterm, Answered(true, true), GraphicsMethod::kKitty, "answered the kitty graphics query"},
      {xterm, Answered(true, false), GraphicsMethod::kSixel, "device attributes list sixel"},
      {with(xterm, {{"TERM_PROGRAM", "WezTerm"}}),
       {},
       GraphicsMethod::kITerm2,
       "TERM_PROGRAM is WezTerm"},
      {with(xterm, {{"TERM", "xterm-kitty"}}), {}, GraphicsMethod::kKitty, "terminal database"},
      {with(xterm, {{"TERM", "foot"}}), {}, GraphicsMethod::kSixel, "terminal database"},
      {xterm, Answered(false, false), GraphicsMethod::kSymbols, "answered without pixel graphics"},
      {xterm, {}, GraphicsMethod::kSymbols, "no answer"},
      {{{"TERM", "xterm"}, {"LANG", "C"}}, {}, GraphicsMethod::kNone, "UTF-8"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so that words left by an earlier row cannot satisfy the search
    // below.
    std::string reason;
    EXPECT_EQ(ChooseGraphicsMethod(EnvOf(c.vars), c.answers, &reason), c.method) << c.reason;
    // Looks for a part of the reason only, so the rest of the sentence may be reworded without
    // touching the table.
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// Formats a whole report for each row and looks for complete lines in it. The rows vary what the
// report depends on: whether there is a terminal, whether it was asked, how long it took, and what
// it answered.
TEST(Diagnose, ReportLines) {
  TerminalAnswers vt340 = Answered(true, false);
  vt340.sixelMaxWidth = 1000;
  vt340.sixelMaxHeight = 1000;
  vt340.colourRegisters = 16;
  // Differs from vt340 in the registers alone. With 16 of them the modes are "2 8 9 11 12"; with 4
  // only mode 2 is left, although that row's OLMA_DISPLAY_MODES names 2, 8, 9 and 12.
  TerminalAnswers fewRegisters = vt340;
  fewRegisters.colourRegisters = 4;
  struct Case {
    Vars vars;
    bool terminal;
    // Columns, rows, then width and height in pixels. {80, 25, 480, 325} gives cells of 480 / 80 =
    // 6 by 325 / 25 = 13; zero pixels mean that the size was not told, and the report then speaks
    // of 8 x 16.
    TerminalGeometry geometry;
    bool asked;
    // The time the answer took, or -1 when none came. 12 is reported plainly, while 312 is above
    // the 150 ms wait at start-up and must bring the remark about a late answer.
    int milliseconds;
    TerminalAnswers answers;
    std::vector<std::string> lines;  // each must be in the report, whole
  };
  // Labels are padded so that the values start at column 21, and the blanks are part of the
  // comparison. Neighbouring string literals without a comma between them form one long line; a
  // comma lost between two entries would join them into a line that is not in the report.
  const Case cases[] = {
      {{{"TERM", "xterm"}, {"LANG", "C.UTF-8"}},
       true,
       {80, 25, 480, 325},
       true,
       12,
       vt340,
       {"Size:               80 x 25 cells, 480 x 325 pixels (cells of 6 x 13)",
        "TERM:               xterm", "Colour mode:        16 colours (SGR 30-37, 90-97 and 40-47)",
        "Characters:         UTF-8", "Queries:            answered in 12 ms",
        "Device attributes:  63;1;2;4 (sixel)", "kitty graphics:     no",
        "Sixel limit:        1000 x 1000 pixels (the terminal's answer)", "Colour registers:   16",
        "Graphics method:    sixel, because the terminal's device attributes list sixel (4)",
        "Graphics modes:     2 8 9 11 12",
        "Mouse:              reported while the program acts on clicks (OLMA_MOUSE=off leaves it "
        "to the terminal)"}},
      // A slow answer, and a terminal with few colour registers.
      {{{"TERM", "xterm"}, {"OLMA_DISPLAY_MODES", "2 8 9 12"}, {"XTERM_VERSION", "XTerm(379)"}},
       true,
       {150, 48, 0, 0},
       true,
       312,
       fewRegisters,
       {"Size:               150 x 48 cells, pixel size not told (cells taken as 8 x 16)",
        "Queries:            answered in 312 ms, later than the 150 ms the program waits at "
        "start-up (the late answer still counts for the next drawing)",
        "Colour registers:   4", "Graphics modes:     2",
        "Colour mode:        24-bit colour, the exact VGA palette",
        "Characters:         ASCII, lines from the DEC line-drawing set (the locale is not "
        "UTF-8)"}},
      // No answer at all.
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"LANG", "C.UTF-8"}},
       true,
       {100, 30, 0, 0},
       true,
       -1,
       {},
       {"Colour mode:        24-bit colour, the exact VGA palette",
        "Queries:            no answer within 1500 ms", "Device attributes:  no answer",
        "Sixel limit:        no answer, 1000 x 1000 pixels assumed",
        "Colour registers:   no answer",
        "Graphics method:    symbols, because no answer, and no pixel graphics known here: "
        "Unicode symbol art"}},
      // No terminal: the environment alone decides; nothing is asked.
      {{{"TERM", "screen"}, {"LANG", "C.UTF-8"}},
       false,
       {0, 0, 0, 0},
       false,
       -1,
       {},
       {"Terminal:           none (standard input is not a terminal): only what the environment "
        "decides",
        "Size:               unknown", "Queries:            not sent (no terminal)",
        "Graphics method:    symbols, because inside GNU screen, which passes no pictures "
        "through"}},
      {{{"OLMA_GRAPHICS", "none"}},
       true,
       {80, 25, 0, 0},
       false,
       -1,
       {},
       {"TERM:               (not set)", "Queries:            not sent",
        "Graphics method:    none, because OLMA_GRAPHICS asks for it", "Graphics modes:     none"}},
      // The mouse left to the terminal.
      {{{"TERM", "xterm"}, {"OLMA_MOUSE", "Off"}},
       true,
       {80, 25, 0, 0},
       false,
       -1,
       {},
       {"Mouse:              left to the terminal for selecting text (OLMA_MOUSE)"}},
  };
  for (const Case& c : cases) {
    // None of these environments sets TMUX, not even the one with TERM "screen", so a tmux line
    // must not appear.
    EXPECT_EQ(FormatDiagnosis(Diagnose(EnvOf(c.vars), c.terminal, c.geometry, c.asked,
                                       c.milliseconds, c.answers))
                  .find("tmux:"),
              std::string::npos)
        << "no tmux line outside tmux";
    const std::string report = FormatDiagnosis(
        Diagnose(EnvOf(c.vars), c.terminal, c.geometry, c.asked, c.milliseconds, c.answers));
    // The newlines on both sides demand the whole line. Without them "Graphics modes:     2" would
    // also be found in "Graphics modes:     2 8 9 11 12".
    for (const std::string& line : c.lines)
      EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos) << line << "\nin\n" << report;
    // Answers that were never asked for are not reported as missing.
    if (!c.asked) {
      EXPECT_EQ(report.find("Device attributes"), std::string::npos) << report;
    }
  }
}

// Inside tmux the report says what tmux told and what follows from it; in a VTE terminal, which
// keys the terminal keeps and how to free them.
TEST(Diagnose, TmuxAndVteLines) {
  const Vars inTmux = {{"TERM", "tmux-256color"}, {"LANG", "C.UTF-8"}, {"TMUX", "/tmp/t,1,0"}};
  // The facts of a tmux that answered and lets pictures through. focusEvents keeps its default,
  // which the report must show as off. paneLeft counts from 0, so 81 is printed as column 82.
  TmuxFacts xterm;
  xterm.known = xterm.passthrough = true;
  xterm.version = "3.3a";
  xterm.clientType = "XTerm(379)";
  xterm.clientTerm = "xterm";
  xterm.paneLeft = 81;
  // The same tmux with passthrough off and focus events on. The expected line then tells how to
  // turn passthrough on and has no remark about focus events.
  TmuxFacts closed = xterm;
  closed.passthrough = false;
  closed.focusEvents = true;
  // Asks for sixel by name inside tmux. With passthrough on the wish is granted; with it off the
  // method must fall back to symbols and the reason must say why.
  Vars forced = inTmux;
  forced["OLMA_GRAPHICS"] = "sixel";
  Vars vte = {{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}};
  struct Case {
    Vars vars;
    TmuxFacts tmux;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {forced,
       xterm,
       {"tmux:               3.3a; outer terminal XTerm(379) (TERM xterm); the pane at column "
        "82, row 1 of it; allow-passthrough on; focus-events off: turned on while a picture is "
        "shown, so that it is shown again after a window switch",
        "Graphics method:    sixel, because OLMA_GRAPHICS asks for it: through tmux 3.3a's "
        "passthrough to the outer terminal (XTerm(379))"}},
      {forced,
       closed,
       {"tmux:               3.3a; outer terminal XTerm(379) (TERM xterm); the pane at column "
        "82, row 1 of it; allow-passthrough off (set -g allow-passthrough on in ~/.tmux.conf "
        "lets pictures through)",
        "Graphics method:    symbols, because OLMA_GRAPHICS asks for sixel, but tmux 3.3a, "
        "which lets no pictures through: its allow-passthrough is off (set -g allow-passthrough "
        "on in ~/.tmux.conf): symbol art"}},
      {inTmux,
       {},
       {"tmux:               could not be asked (tmux display-message did not answer): no "
        "pictures through it"}},
      {vte,
       {},
       {"VTE:                VTE_VERSION 7006: xfce4-terminal keeps F1 (its help) and "
        "Alt+letters (its menus) for itself unless told otherwise, and GNOME Terminal may too; "
        "F1 is OLMA's help key. To free them: in xfce4-terminal, Edit > Preferences > Advanced, "
        "tick \"Disable all menu access keys\" and \"Disable help window shortcut key\"; in "
        "GNOME Terminal, Preferences > General, untick \"Enable mnemonics\", and under Shortcuts "
        "set Help > Contents to disabled (Debian 12's GNOME Terminal has both so already)"}},
  };
  for (const Case& c : cases) {
    // The terminal is not queried in these rows, so the method follows from the environment and
    // the tmux facts alone. A row with empty facts stands for a tmux that could not be asked.
    const std::string report =
        FormatDiagnosis(Diagnose(EnvOf(c.vars), true, {80, 25, 480, 325}, false, -1, {}, c.tmux));
    for (const std::string& line : c.lines)
      EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos) << line << "\nin\n" << report;
    // Checks both directions: the VTE line is there when VTE_VERSION is set and absent when it is
    // not, as in the tmux rows.
    EXPECT_EQ(report.find("VTE:") != std::string::npos, c.vars.count("VTE_VERSION") == 1) << report;
  }
}

}  // namespace
}  // namespace olma
