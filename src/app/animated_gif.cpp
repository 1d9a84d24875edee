/*
 * Turns 16-colour frames into one looping GIF, handing its bytes to a sink as they come. giflib is
 * looked up at run time and writes through Collect into pending_, which Flush empties into the
 * sink after a frame and at the end. The first Add opens the encoder and writes the header; later
 * ones append images of the same size. ok_ goes false at a failure and stays so, making further
 * Adds fail; Finish must come last to write the trailer.
 */
#include "app/animated_gif.h"

#include <gif_lib.h>

#include <algorithm>

#include "platform/shared_library.h"

namespace olma {
namespace {

static_assert(GIFLIB_MAJOR == 5, "the library's name below is giflib 5's");

// giflib's functions, looked up when the first animation is begun.
struct GifLib {
  // The types come from giflib's header, so a call is checked against the real signature although
  // the address is found at run time.
  decltype(&EGifOpen) open = nullptr;
  decltype(&EGifCloseFile) closeFile = nullptr;
  decltype(&GifMakeMapObject) makeMapObject = nullptr;
  decltype(&GifFreeMapObject) freeMapObject = nullptr;
  decltype(&EGifSetGifVersion) setGifVersion = nullptr;
  decltype(&EGifPutScreenDesc) putScreenDesc = nullptr;
  decltype(&EGifPutExtensionLeader) putExtensionLeader = nullptr;
  decltype(&EGifPutExtensionBlock) putExtensionBlock = nullptr;
  decltype(&EGifPutExtensionTrailer) putExtensionTrailer = nullptr;
  decltype(&EGifGCBToExtension) gcbToExtension = nullptr;
  decltype(&EGifPutExtension) putExtension = nullptr;
  decltype(&EGifPutImageDesc) putImageDesc = nullptr;
  decltype(&EGifPutLine) putLine = nullptr;
  bool ok = false;

  static const GifLib& Get() {
    // Loaded once, on first use; a failed load is kept too and not tried again.
    static const GifLib library = Load();
    return library;
  }

 private:
  static GifLib Load() {
    GifLib l;
    void* h = OpenLibrary("libgif.so.7");
    // The chain stops at the first function not found, so ok means that every pointer above is
    // set.
    l.ok = FindFunction(h, "EGifOpen", l.open) && FindFunction(h, "EGifCloseFile", l.closeFile) &&
           FindFunction(h, "GifMakeMapObject", l.makeMapObject) &&
           FindFunction(h, "GifFreeMapObject", l.freeMapObject) &&
           FindFunction(h, "EGifSetGifVersion", l.setGifVersion) &&
           FindFunction(h, "EGifPutScreenDesc", l.putScreenDesc) &&
           FindFunction(h, "EGifPutExtensionLeader", l.putExtensionLeader) &&
           FindFunction(h, "EGifPutExtensionBlock", l.putExtensionBlock) &&
           FindFunction(h, "EGifPutExtensionTrailer", l.putExtensionTrailer) &&
           FindFunction(h, "EGifGCBToExtension", l.gcbToExtension) &&
           FindFunction(h, "EGifPutExtension", l.putExtension) &&
           FindFunction(h, "EGifPutImageDesc", l.putImageDesc) &&
           FindFunction(h, "EGifPutLine", l.putLine);
    return l;
  }
};

int Collect(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  // giflib takes a smaller number as a write error. The sink's own failures show only later, in
  // Flush.
  return length;
}

}  // namespace

// The frame holds its own pixels, so it can wait its turn while the screen is drawn on again.
GifFrame FrameOf(const GraphicsScreen& screen) {
  GifFrame frame;
  frame.width = screen.width();
  frame.height = screen.height();
  for (int c = 0; c < 16; ++c) frame.colours[static_cast<std::size_t>(c)] = screen.ColourOf(c);
  frame.pixels = screen.pixels();
  return frame;
}

// Rounded to the nearest hundredth of a second: 44 ms gives 4, 45 ms gives 5. The upper limit is
// what the format's 16-bit delay field holds.
AnimatedGif::AnimatedGif(std::function<bool(const std::string&)> sink, int delayMs)
    : sink_(std::move(sink)), delay_(std::clamp((delayMs + 5) / 10, 0, 65535)) {}

AnimatedGif::~AnimatedGif() {
  // Reached with gif_ set only when Finish was not called. The trailer then lands in pending_,
  // still alive here, and never reaches the sink.
  if (gif_) GifLib::Get().closeFile(static_cast<GifFileType*>(gif_), nullptr);
}

bool AnimatedGif::Flush() {
  if (!pending_.empty()) {
    // The sink is called before ok_ is looked at, so waiting bytes go out even after an earlier
    // failure.
    ok_ = sink_(pending_) && ok_;
    pending_.clear();
  }
  return ok_;
}

bool AnimatedGif::Add(const GifFrame& frame) {
  if (!ok_) return false;
  const GifLib& lib = GifLib::Get();
  if (!lib.ok) return ok_ = false;
  GifFileType* gif = static_cast<GifFileType*>(gif_);
  if (!gif) {
    int error = 0;
    // giflib keeps the address of pending_ for Collect, so this object must stay where it is;
    // copying is deleted.
    gif = lib.open(&pending_, Collect, &error);
    if (!gif) return ok_ = false;
    gif_ = gif;
    width_ = frame.width;
    height_ = frame.height;
    GifColorType colours[16];
    for (int c = 0; c < 16; ++c) {
      const Rgb& rgb = frame.colours[static_cast<std::size_t>(c)];
      colours[c] = GifColorType{rgb.r, rgb.g, rgb.b};
    }
    ColorMapObject* map = lib.makeMapObject(16, colours);
    // Extensions need the 89a version, and it must be set before putScreenDesc writes the header.
    lib.setGifVersion(gif, true);
    ok_ = map && lib.putScreenDesc(gif, width_, height_, 4, 0, map) == GIF_OK;
    // giflib made its own copy of the map for the screen, so this one is ours to free.
    lib.freeMapObject(map);
    // The Netscape extension: loop for ever, as a talk's slide shows it.
    static const GifByteType kLoop[] = {1, 0, 0};
    ok_ = ok_ && lib.putExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
          lib.putExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
          lib.putExtensionBlock(gif, 3, kLoop) == GIF_OK && lib.putExtensionTrailer(gif) == GIF_OK;
  }
  // The rows below are read by width_ and height_, so a shorter pixel buffer would be read past
  // its end. A refused frame ends the whole animation, not just itself.
  if (!ok_ || frame.width != width_ || frame.height != height_ ||
      frame.pixels.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_))
    return ok_ = false;
  GraphicsControlBlock control{};
  // Each frame covers the whole picture, so nothing has to be cleared between frames.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay_;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = lib.gcbToExtension(&control, extension);
  // The control block applies to the image that follows it, so it goes first. The null map means
  // the first frame's colours serve here too.
  ok_ = lib.putExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
            GIF_OK &&
        lib.putImageDesc(gif, 0, 0, width_, height_, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(static_cast<std::size_t>(width_));
  for (int y = 0; y < height_ && ok_; ++y) {
    const std::uint8_t* line = frame.pixels.data() + static_cast<std::size_t>(y) * width_;
    // The map has 16 entries, so only the low four bits are kept: 17 becomes 1. putLine wants a
    // writable row, hence the copy.
    std::transform(line, line + width_, row.begin(),
                   [](std::uint8_t c) { return static_cast<GifPixelType>(c & 15); });
    ok_ = lib.putLine(gif, row.data(), width_) == GIF_OK;
  }
  ++frames_;
  return Flush();
}

bool AnimatedGif::Finish() {
  GifFileType* gif = static_cast<GifFileType*>(gif_);
  if (!gif) return false;
  gif_ = nullptr;
  // Closing writes the trailer through the output function before freeing.
  int error = 0;
  // closeFile stands before ok_ so that the encoder is closed even after a failure.
  ok_ = GifLib::Get().closeFile(gif, &error) == GIF_OK && ok_;
  return Flush() && frames_ > 0;
}

}  // namespace olma
