#pragma once
// Showing the graphics screen inline in a terminal: choosing a method (kitty, sixel, iTerm2 or
// Unicode symbol art) and encoding frames for it. The terminal layer owns the file descriptor;
// this part only turns environment, answers and pixels into decisions and bytes.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "screen/graphics_screen.h"
#include "terminal/environment.h"
#include "terminal/graphics_encoders.h"

namespace olma {

// What the terminal answered to the detection queries.
struct TerminalAnswers {
  bool answered = false;         // anything came back within the time limit
  bool sixel = false;            // DA1 lists 4
  bool kitty = false;            // the kitty graphics query was answered OK
  std::string deviceAttributes;  // the DA1 parameters as sent, empty without an answer
  // XTSMGRAPHICS: the largest sixel image and the number of colour registers; 0 when the
  // terminal did not answer or refused.
  int sixelMaxWidth = 0, sixelMaxHeight = 0;
  int colourRegisters = 0;
};

// The sixel size limit to use for these answers (the default when the terminal did not say,
// held to the sane cap).
void SixelLimits(const TerminalAnswers& answers, int& width, int& height);

// Whether the one round of queries is worth sending (not when a method is forced, on a dumb
// terminal, or inside tmux or screen).
bool NeedsGraphicsQueries(const GetEnv& env);
// The query bytes: kitty, XTSMGRAPHICS for the sixel size and the colour registers, and DA1
// last, so its answer ends the round.
std::string GraphicsQueries();
// True once `bytes` hold the answer that ends the round.
bool GraphicsAnswersComplete(std::string_view bytes);
// Parses the answers; bytes that are not part of an answer are returned in `rest` (typed keys).
TerminalAnswers ParseGraphicsAnswers(std::string_view bytes, std::string& rest);
// Adds the answers in `bytes` (replies that came late, one or more) to `answers`; true when
// that changed anything.
bool MergeGraphicsAnswers(std::string_view bytes, TerminalAnswers& answers);

// What tmux tells of itself, of the pane the program runs in and of the client showing it (the
// outer terminal). tmux answers no query for the outer terminal, so this is all there is.
struct TmuxFacts {
  bool known = false;        // tmux answered
  std::string version;       // "3.3a"
  std::string clientType;    // #{client_termtype}, the outer terminal's XTVERSION ("XTerm(379)")
  std::string clientTerm;    // #{client_termname}, the outer terminal's TERM
  bool passthrough = false;  // allow-passthrough is on for the pane
  bool focusEvents = false;  // focus-events is on
  int paneLeft = 0, paneTop = 0;  // the pane's top-left cell in the client, from 0
  // The outer terminal's environment as tmux keeps it: the global one (from where the server
  // started) with the session's updates over it.
  std::map<std::string, std::string> clientEnv;
};

// Inside tmux (TMUX is set) and inside GNU screen (STY is set, or TERM says screen, not in tmux).
bool InsideTmux(const GetEnv& env);
bool InsideScreen(const GetEnv& env);
// The argument vector of the one tmux command that tells everything TmuxFacts holds, for the
// pane in TMUX_PANE.
std::vector<std::string> TmuxQuestion(const GetEnv& env);
TmuxFacts ParseTmuxAnswer(std::string_view output);
// Runs TmuxQuestion; facts not known when tmux could not be asked.
TmuxFacts AskTmux(const GetEnv& env);
// Sets tmux's focus-events option (a server option); false when tmux could not be told.
bool SetTmuxFocusEvents(const GetEnv& env, bool on);
// The outer terminal's environment from the facts (TERM from the client).
GetEnv ClientEnvironment(const TmuxFacts& tmux);
// Whether the method's pictures go through tmux's passthrough to the outer terminal: sixel
// chosen inside tmux (only where the passthrough is allowed, see ChooseGraphicsMethod).
bool ThroughTmux(const GetEnv& env, GraphicsMethod method);

// OLMA_GRAPHICS (auto, kitty, sixel, iterm2, symbols, none) forces a method; otherwise the
// environment and the answers decide. `reason`, when given, gets why, in a few words. Inside
// tmux, `tmux` tells what can be known of the outer terminal; a forced method that cannot reach
// the glass there (or in GNU screen) gives symbol art.
GraphicsMethod ChooseGraphicsMethod(const GetEnv& env, const TerminalAnswers& answers,
                                    std::string* reason = nullptr, const TmuxFacts* tmux = nullptr);
// The graphics modes a display with this method offers: all five, limited by
// OLMA_DISPLAY_MODES (a list of mode numbers); none for kNone. A sixel terminal that has fewer
// colour registers than a mode's colours does not offer that mode.
std::set<int> OfferedModes(GraphicsMethod method, const GetEnv& env,
                           const TerminalAnswers& answers = {});
// Whether the terminal is kitty itself, which edits a shown image in place (its animation frames);
// other terminals that answer the kitty graphics query may not.
bool KittyFrameEdits(const GetEnv& env);
// Whether the terminal is konsole, seen to lay a kitty image over another at its cells and to
// free one deleted by id, but to ignore edits of a shown image.
bool KittyPieces(const GetEnv& env);
// Whether the terminal is one seen to draw a sixel image's rows alone, the pixels below them
// kept (xterm, mlterm, foot); others, konsole among them, may draw and paint whole bands.
bool SixelCellRows(const GetEnv& env);
// The name of a method as OLMA_GRAPHICS spells it.
const char* GraphicsMethodName(GraphicsMethod method);

}  // namespace olma
