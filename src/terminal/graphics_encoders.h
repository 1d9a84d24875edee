#pragma once
// The encoders that turn the graphics screen into the bytes of one display method.

#include <memory>
#include <string>
#include <string_view>

#include "pictures/picture_placement.h"
#include "screen/graphics_screen.h"
#include "terminal/terminal_writer.h"

namespace olma {

enum class GraphicsMethod { kNone, kKitty, kSixel, kITerm2, kSymbols };

class GraphicsEncoder {
 public:
  virtual ~GraphicsEncoder() = default;
  // Bytes that show the picture as large as the terminal allows for its aspect, centred.
  virtual std::string Show(const GraphicsScreen& screen, const TerminalGeometry& geometry) = 0;
  // Bytes that remove the picture (the text screen is then repainted in full).
  virtual std::string Hide(const TerminalGeometry& geometry) = 0;
  // The dot grid the picture is shown in where the method has no pixels (symbol art), so that
  // the drawing can draw its lines at it; none for the methods that show pixels.
  virtual DotGrid Dots(const TerminalGeometry&) const { return {}; }
};

// Without an answer a sixel picture stays within xterm's default limit; an answer larger than
// the sane cap is held to it, since a picture that large is never needed.
inline constexpr int kDefaultSixelLimit = 1000;
inline constexpr int kSaneSixelLimit = 4096;

// What an encoder needs to know of the terminal besides its size.
struct EncoderSettings {
  ColourMode colours = ColourMode::k16;  // how the text screen's colours are sent
  bool utf8 = true;                      // the locale's character set is UTF-8
  // The largest sixel image the terminal shows (xterm draws nothing for a larger one).
  int sixelMaxWidth = kDefaultSixelLimit;
  int sixelMaxHeight = kDefaultSixelLimit;
  // The terminal edits a shown kitty image in place (animation frames): a changed frame then
  // sends only its changed rows. Other terminals that speak kitty graphics may lack it.
  bool kittyFrameEdits = false;
  // The terminal lays kitty images over one another and deletes them by id, but edits none in
  // place (konsole): a changed frame then sends its changed cell rows as images of their own.
  bool kittyPieces = false;
  // The terminal draws a sixel image's last band only as far as the image's rows and leaves
  // pixels without a bit as they were: a changed frame's cell rows then go alone, not grown to
  // whole bands.
  bool sixelCellRows = false;
  // Inside tmux: sixel images go to the outer terminal wrapped in tmux's passthrough, placed
  // over the pane, whose top-left cell is at (paneTop, paneLeft) of the outer terminal, from 0.
  bool tmuxPassthrough = false;
  int paneTop = 0, paneLeft = 0;
};

std::unique_ptr<GraphicsEncoder> MakeGraphicsEncoder(GraphicsMethod method,
                                                     const EncoderSettings& settings = {});

std::string Base64(std::string_view bytes);

// `bytes` for the terminal outside tmux: in tmux's passthrough (DCS tmux; ... ST), every ESC
// inside doubled.
std::string TmuxPassthrough(std::string_view bytes);
// tmux drops a passthrough longer than its input buffer (1 MiB in tmux 3.3); a picture is sent
// in parts below this size.
inline constexpr std::size_t kTmuxPassthroughMost = 512 * 1024;

}  // namespace olma
