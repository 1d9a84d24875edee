// The animated GIF writer, read back with giflib's own decoder.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

#include "app/animated_gif.h"

namespace olma::test {
namespace {

// Stands in for an input file: giflib calls ReadBytes, which copies from bytes and moves at
// forward. The string is held by reference, so it must outlive the reader and stay unchanged while
// decoding.
struct Reader {
  const std::string& bytes;
  std::size_t at = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* into, int length) {
  auto* r = static_cast<Reader*>(gif->UserData);
  // Clamped to what is left, so a request past the end copies fewer bytes, or none, and the count
  // returned tells giflib so.
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(length), r->bytes.size() - r->at);
  std::memcpy(into, r->bytes.data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

// Builds a picture whose palette is the same for every seed while the pixels differ, so frames can
// share one colour table and still be told apart.
GifFrame Frame(int width, int height, int seed) {
  GifFrame frame;
  frame.width = width;
  frame.height = height;
  for (int c = 0; c < 16; ++c)
    frame.colours[static_cast<std::size_t>(c)] =
        Rgb{static_cast<std::uint8_t>(c * 16), static_cast<std::uint8_t>(255 - c * 8),
            static_cast<std::uint8_t>(c * 3)};
  // Adding the row number i / width makes the pattern vary by row. With width 13 and seed 1, pixel
  // 14 is (98 + 5 + 1) % 16 = 8.
  for (int i = 0; i < width * height; ++i)
    frame.pixels.push_back(static_cast<std::uint8_t>((i * 7 + seed * 5 + i / width) % 16));
  return frame;
}

TEST(AnimatedGif, FramesComeBackWithTheirColoursDelayAndLoop) {
  std::string file;
  int writes = 0;
  // The writer hands its bytes to this callback; returning true reports the write as successful,
  // and the counter shows how often it was called.
  AnimatedGif gif(
      [&](const std::string& bytes) {
        file += bytes, ++writes;
        return true;
      },
      250);
  const GifFrame frames[] = {Frame(13, 7, 1), Frame(13, 7, 2), Frame(13, 7, 3)};
  for (const GifFrame& f : frames) ASSERT_TRUE(gif.Add(f));
  // Each frame goes out as soon as it is added, not all at the end.
  EXPECT_EQ(writes, 3);
  ASSERT_TRUE(gif.Finish());
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(file.rfind("GIF89a", 0), 0u);

  Reader reader{file};
  int error = 0;
  GifFileType* read = DGifOpen(&reader, ReadBytes, &error);
  ASSERT_NE(read, nullptr) << error;
  ASSERT_EQ(DGifSlurp(read), GIF_OK) << read->Error;
  EXPECT_EQ(read->SWidth, 13);
  EXPECT_EQ(read->SHeight, 7);
  ASSERT_EQ(read->ImageCount, 3);
  ASSERT_NE(read->SColorMap, nullptr);
  // Comparing with the first frame's colours is enough, because Frame gives all three the same
  // palette.
  for (int c = 0; c < 16; ++c) {
    const GifColorType& got = read->SColorMap->Colors[c];
    const Rgb& want = frames[0].colours[static_cast<std::size_t>(c)];
    EXPECT_EQ((Rgb{got.Red, got.Green, got.Blue}), want) << "colour " << c;
  }
  bool loops = false;
  for (int k = 0; k < read->ImageCount; ++k) {
    const SavedImage& image = read->SavedImages[k];
    const std::vector<std::uint8_t> pixels(image.RasterBits, image.RasterBits + 13 * 7);
    EXPECT_EQ(pixels, frames[k].pixels) << "frame " << k;
    GraphicsControlBlock control{};
    // This fails when a frame has no graphics control block, so it also proves that each frame
    // carries its own.
    ASSERT_EQ(DGifSavedExtensionToGCB(read, k, &control), GIF_OK);
    // GIF counts delays in hundredths of a second, so the 250 milliseconds passed in become 25.
    EXPECT_EQ(control.DelayTime, 25) << "hundredths of a second";
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      // The length is checked before memcmp, which keeps the comparison inside the block. One such
      // block on any frame is enough to set loops.
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
        loops = true;
    }
  }
  EXPECT_TRUE(loops);
  // Closing frees the saved images and the colour map, so it has to come after the last check that
  // reads them.
  DGifCloseFile(read, &error);
}

TEST(AnimatedGif, AFrameOfAnotherSizeOrAFailedWriteIsAFailure) {
  AnimatedGif sized([](const std::string&) { return true; }, 100);
  ASSERT_TRUE(sized.Add(Frame(8, 8, 0)));
  // One row taller than the first frame is enough to be refused, and the refusal sticks: Finish
  // then fails too.
  EXPECT_FALSE(sized.Add(Frame(8, 9, 0)));
  EXPECT_FALSE(sized.Finish());

  // The callback refuses every write, so Add must report the failure at once and Finish must not
  // hide it.
  AnimatedGif full([](const std::string&) { return false; }, 100);
  EXPECT_FALSE(full.Add(Frame(8, 8, 0)));
  EXPECT_FALSE(full.Finish());

  AnimatedGif empty([](const std::string&) { return true; }, 100);
  EXPECT_FALSE(empty.Finish()) << "a GIF without a frame is no picture";
}

}  // namespace
}  // namespace olma::test
