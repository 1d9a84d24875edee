#include "console/sixel.h"

#include <algorithm>
#include <array>
#include <vector>

#include "console/picture_placement.h"

namespace olma {
namespace {

void AppendRun(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

// Our own encoder: the screen has at most 16 colours, so each becomes one exact colour register
// (a general quantiser, as in libchafa, merges colours such as brown and red).
std::string EncodeSixel(const GraphicsScreen& screen, int width, int height) {
  if (!screen.active() || width <= 0 || height <= 0) return "";
  // Sixel bands are six pixel rows; a picture is padded with colour 0 to whole bands.
  return EncodeSixelImage(screen, ScalePicture(screen, width, height), width, height);
}

std::string EncodeSixelImage(const GraphicsScreen& screen, const std::vector<std::uint8_t>& image,
                             int width, int height) {
  if (!screen.active() || width <= 0 || height <= 0) return "";
  const int bands = (height + 5) / 6;
  const int colours = screen.mode()->colours;
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(bands * 6);
  for (int c = 0; c < colours; ++c) {
    const Rgb rgb = screen.ColourOf(c);
    auto percent = [](int v) { return std::to_string((v * 100 + 127) / 255); };
    out += "#" + std::to_string(c) + ";2;" + percent(rgb.r) + ";" + percent(rgb.g) + ";" +
           percent(rgb.b);
  }
  std::vector<std::uint8_t> masks(static_cast<std::size_t>(colours) * width);
  for (int band = 0; band < bands; ++band) {
    std::fill(masks.begin(), masks.end(), 0);
    std::array<bool, 16> present{};
    for (int r = 0; r < 6; ++r) {
      const int y = band * 6 + r;
      for (int x = 0; x < width; ++x) {
        const int c = y < height ? image[static_cast<std::size_t>(y) * width + x] % colours : 0;
        masks[static_cast<std::size_t>(c) * width + x] |= static_cast<std::uint8_t>(1 << r);
        present[c] = true;
      }
    }
    bool first = true;
    for (int c = 0; c < colours; ++c) {
      if (!present[c]) continue;
      if (!first) out += '$';
      first = false;
      out += "#" + std::to_string(c);
      const std::uint8_t* m = &masks[static_cast<std::size_t>(c) * width];
      // Trailing empty columns need not be sent.
      int end = width;
      while (end > 0 && m[end - 1] == 0) --end;
      int x = 0;
      while (x < end) {
        int run = 1;
        while (x + run < end && m[x + run] == m[x]) ++run;
        AppendRun(out, static_cast<char>('?' + m[x]), run);
        x += run;
      }
    }
    if (band + 1 < bands) out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace olma
