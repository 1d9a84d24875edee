#pragma once
// `olma --diagnose`: what the program makes of the terminal it runs in, printed as plain lines
// for bug reports, without taking the screen over.

#include <set>
#include <string>

#include "pictures/picture_placement.h"
#include "terminal/colour_mode.h"
#include "terminal/environment.h"
#include "terminal/terminal_graphics.h"
#include "terminal/terminal_writer.h"

namespace olma {

struct Diagnosis {
  bool terminal = false;                  // standard input is a terminal
  std::string device;                     // its name, when known
  TerminalGeometry geometry{0, 0, 0, 0};  // 0 where unknown
  std::string term;                       // TERM, empty when unset
  ColourMode colours = ColourMode::k16;
  bool utf8 = true;             // the locale's character set is UTF-8
  bool asked = false;           // the start-up queries were sent
  int answerMilliseconds = -1;  // how long the answer that ends the round took; -1: none came
  TerminalAnswers answers;
  GraphicsMethod method = GraphicsMethod::kNone;
  std::string reason;                         // why that method
  int sixelMaxWidth = 0, sixelMaxHeight = 0;  // the limit pictures keep to
  std::set<int> modes;
  bool mouse = true;  // the terminal may report the mouse (OLMA_MOUSE does not say off)
  bool insideTmux = false;
  TmuxFacts tmux;   // what tmux told, inside tmux
  std::string vte;  // VTE_VERSION, empty outside VTE terminals
  // What OLMA_LAUNCHER puts before algorithm programs; empty when it is not set.
  std::string launcher;
};

// Everything the environment and the answers decide, given what was found out about the
// terminal (whether there is one, its size, whether it was asked and what it said, and inside
// tmux what tmux told).
Diagnosis Diagnose(const GetEnv& env, bool terminal, const TerminalGeometry& geometry, bool asked,
                   int answerMilliseconds, const TerminalAnswers& answers,
                   const TmuxFacts& tmux = {});
// The report, one "Name: value" line each.
std::string FormatDiagnosis(const Diagnosis& d);

// The option itself: asks the terminal on standard input, if it is one, in raw mode for no
// longer than the asking takes, then prints the report on standard output. The exit status.
int RunDiagnose();

}  // namespace olma
