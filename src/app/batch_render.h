#pragma once
// Pictures in batch: every set of a range drawn as the interactive drawing draws it, without a
// terminal, keys or pauses, into PNG, SVG or sixel files, over several threads.

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>

#include "state/program_state.h"

namespace olma {

// Where the time of a run went, in seconds, summed over the threads.
struct RenderTimings {
  double setUp = 0;       // each thread's own program
  double firstPass = 0;   // locating and checking every set
  double secondPass = 0;  // drawing every set (read again when its values were not kept)
  double encode = 0;      // the picture files' bytes
  double write = 0;       // writing them
};

// The most memory the values kept from the first pass for the second may take, over all sets of
// a run; a set beyond it is read again when it is drawn.
constexpr std::uint64_t kKeptValuesBudget = std::uint64_t{256} << 20;

// How the sets drawn got their values: kept from the first pass, or read again. Counted by
// every drawing thread at once, so atomic.
struct RenderCounts {
  std::atomic<int> kept{0}, readAgain{0};
};

struct RenderOptions {
  int begin = 201, end = 211;  // set numbers
  // The range whose sets are scaled together, when it is wider than the sets drawn (a task of a
  // job array drawing its share of a range); it must hold begin to end. Unset: begin to end.
  std::optional<std::pair<int, int>> scaleOf;
  int mode = 12;          // graphics mode number (2, 8, 9, 11, 12)
  bool framed = false;    // the framed layout (window answer Yes) instead of full screen
  std::string out = ".";  // folder for the pictures; "-": standard output
  enum class Format { kPng, kSvg, kSixel, kGif } format = Format::kPng;
  int jobs = 0;                      // 0: every core
  bool progressBar = false;          // a bar on `err` (a terminal); else no progress at all
  int delay = 250;                   // ms each frame of a GIF shows
  RenderTimings* timings = nullptr;  // filled in when given
  std::uint64_t keptBytes = kKeptValuesBudget;
  RenderCounts* counts = nullptr;  // filled in when given
};

// Draws every set of the range into out/d505_NNN.png (.svg, .six), or all of them as the frames
// of one animated out/d505_BEGIN-END.gif, without a terminal and without pauses, in parallel
// over `jobs` threads. With out "-" the pictures go to standard output in set order. Every set is
// checked first with the interactive drawing's own first pass, which keeps the values it
// read (within `keptBytes` over the run) so that the drawing does not read them again, and all are
// scaled together by the range of the sets that passed, with the spacings of the last of them, as
// the interactive drawing does; the sets that passed are drawn even when others did not. Problems
// are printed as lines on `err` in set order
// ("d505_203: Data files are incorrect !" and the drawing's other messages). Returns the exit
// status: 0 when every set was drawn and written, 1 otherwise (an empty range included), 2 when
// the mode is not a graphics mode, a set number does not fit in 16 bits, the scale's range does
// not hold the range or the folder is not one; nothing is read then. With `scaleOf` every set of
// that range is checked and counts for the scale and the spacings, but only begin to end are
// drawn and reported, so the tasks of a split range draw what one run over it would.
int RenderSets(const RenderOptions& options, const FileNames& files, std::ostream& err);

}  // namespace olma
