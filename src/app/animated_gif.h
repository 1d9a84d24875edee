#pragma once
// An animated GIF of drawn screens, written frame by frame as the frames come, through giflib.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screen/graphics_screen.h"

namespace olma {

// One screen as a frame: its colour numbers (one byte each, 0 to 15) and the mode's colours.
struct GifFrame {
  int width = 0, height = 0;
  std::array<Rgb, 16> colours{};
  std::vector<std::uint8_t> pixels;
};

GifFrame FrameOf(const GraphicsScreen& screen);

class AnimatedGif {
 public:
  // `sink` is given the file's bytes as they are made and says whether they were written;
  // every frame shows for `delayMs` milliseconds (in the hundredths a GIF counts), looping.
  AnimatedGif(std::function<bool(const std::string&)> sink, int delayMs);
  ~AnimatedGif();
  AnimatedGif(const AnimatedGif&) = delete;
  AnimatedGif& operator=(const AnimatedGif&) = delete;

  // The first frame sets the picture's size and colours; a frame of another size is refused.
  bool Add(const GifFrame& frame);
  // Ends the file; false when any write failed or there was no frame.
  bool Finish();
  int frames() const { return frames_; }

 private:
  bool Flush();

  std::function<bool(const std::string&)> sink_;
  int delay_;
  void* gif_ = nullptr;  // GifFileType, kept out of this header
  std::string pending_;
  int width_ = 0, height_ = 0, frames_ = 0;
  bool ok_ = true;
};

}  // namespace olma
