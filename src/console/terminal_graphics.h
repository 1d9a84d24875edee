#pragma once
// Showing the graphics screen inline in a terminal: choosing a method (kitty, sixel, iTerm2 or
// Unicode symbol art) and encoding frames for it. The terminal layer owns the file descriptor;
// this part only turns environment, answers and pixels into decisions and bytes.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "console/environment.h"
#include "console/graphics_encoders.h"
#include "console/graphics_screen.h"

namespace olma {

// What the terminal answered to the detection queries.
struct TerminalAnswers {
  bool answered = false;  // anything came back within the time limit
  bool sixel = false;     // DA1 lists 4
  bool kitty = false;     // the kitty graphics query was answered OK
};

// Whether the one round of queries is worth sending (not when a method is forced, on a dumb
// terminal, or inside tmux or screen).
bool NeedsGraphicsQueries(const GetEnv& env);
// The query bytes; the DA1 query comes last, so its answer ends the round.
std::string GraphicsQueries();
// True once `bytes` hold the answer that ends the round.
bool GraphicsAnswersComplete(std::string_view bytes);
// Parses the answers; bytes that are not part of an answer are returned in `rest` (typed keys).
TerminalAnswers ParseGraphicsAnswers(std::string_view bytes, std::string& rest);

// OLMA_GRAPHICS (auto, kitty, sixel, iterm2, symbols, none) forces a method; otherwise the
// environment and the answers decide.
GraphicsMethod ChooseGraphicsMethod(const GetEnv& env, const TerminalAnswers& answers);
// The graphics modes a display with this method offers: all five, limited by
// OLMA_DISPLAY_MODES (a list of mode numbers); none for kNone.
std::set<int> OfferedModes(GraphicsMethod method, const GetEnv& env);

}  // namespace olma
