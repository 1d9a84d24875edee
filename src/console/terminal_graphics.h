#pragma once
// Showing the graphics screen inline in a terminal: choosing a method (kitty, sixel, iTerm2 or
// Unicode symbol art) and encoding frames for it. The terminal layer owns the file descriptor;
// this part only turns environment, answers and pixels into decisions and bytes.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "console/graphics_screen.h"

namespace olma {

enum class GraphicsMethod { kNone, kKitty, kSixel, kITerm2, kSymbols };

using GetEnv = std::function<const char*(const char*)>;

// What the terminal answered to the detection queries.
struct TerminalAnswers {
  bool answered = false;  // anything came back within the time limit
  bool sixel = false;     // DA1 lists 4
  bool kitty = false;     // the kitty graphics query was answered OK
};

// The terminal's size for placing a picture; pixel sizes are 0 when unknown.
struct TerminalGeometry {
  int columns = 80;
  int rows = 25;
  int pixelWidth = 0;
  int pixelHeight = 0;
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

class GraphicsEncoder {
 public:
  virtual ~GraphicsEncoder() = default;
  // Bytes that show the picture as large as the terminal allows for its aspect, centred.
  virtual std::string Show(const GraphicsScreen& screen, const TerminalGeometry& geometry) = 0;
  // Bytes that remove the picture (the text screen is then repainted in full).
  virtual std::string Hide(const TerminalGeometry& geometry) = 0;
};

std::unique_ptr<GraphicsEncoder> MakeGraphicsEncoder(GraphicsMethod method);

// Where a picture goes: a 4:3 area as large as the terminal allows, centred, in cells (1-based
// top-left cell) and in pixels. keepLastRow leaves the bottom row free for methods after which
// the terminal puts the cursor below the picture.
struct PicturePlacement {
  int left = 1, top = 1;      // cells
  int columns = 1, rows = 1;  // cells
  int pixelWidth = 1, pixelHeight = 1;
  int cellWidth = 8, cellHeight = 16;
};
PicturePlacement PlacePicture(const GraphicsScreen& screen, const TerminalGeometry& geometry,
                              bool keepLastRow);

// A sixel image (DCS ... ST) of the screen at width x height pixels, one exact colour register
// per colour of the mode; a height that is not a whole number of six-row bands is padded below
// with colour 0.
std::string EncodeSixel(const GraphicsScreen& screen, int width, int height);
// Symbol art of the screen in columns x rows cells: rows separated by line feeds, 16 foreground
// and 8 background colours as SGR.
std::string EncodeSymbols(const GraphicsScreen& screen, int columns, int rows);
std::string Base64(std::string_view bytes);

}  // namespace olma
