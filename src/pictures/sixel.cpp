#include "pictures/sixel.h"

#include <algorithm>
#include <array>
#include <vector>

#include "pictures/picture_placement.h"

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

// Rows [top, bottom) of the picture as sixel bands; rows from bottom to `painted` are painted in
// colour 0 and rows past both are not set at all.
std::string Encode(const GraphicsScreen& screen, const std::vector<std::uint8_t>& image, int width,
                   int top, int bottom, int painted) {
  const int bands = (painted - top + 5) / 6;
  const int colours = screen.mode()->colours;
  std::string out =
      "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(painted - top);
  for (int c = 0; c < colours; ++c) {
    const Rgb rgb = screen.ColourOf(c);
    auto percent = [](int v) { return std::to_string((v * 100 + 127) / 255); };
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "#" + std::string&&.
    out += '#';
    out += std::to_string(c) + ";2;" + percent(rgb.r) + ";" + percent(rgb.g) + ";" + percent(rgb.b);
  }
  std::vector<std::uint8_t> masks(static_cast<std::size_t>(colours) * width);
  for (int band = 0; band < bands; ++band) {
    std::fill(masks.begin(), masks.end(), 0);
    std::array<int, 16> count{};
    std::uint8_t rowsSet = 0;
    for (int r = 0; r < 6; ++r) {
      const int y = top + band * 6 + r;
      if (y >= painted) break;
      rowsSet |= static_cast<std::uint8_t>(1 << r);
      for (int x = 0; x < width; ++x) {
        const int c = y < bottom ? image[static_cast<std::size_t>(y) * width + x] % colours : 0;
        masks[static_cast<std::size_t>(c) * width + x] |= static_cast<std::uint8_t>(1 << r);
        ++count[c];
      }
    }
    // The band's commonest colour is painted over the whole band first and the others over it:
    // one run in place of the ragged complement of every line, often half the bytes.
    const int ground =
        static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
    out += '#';
    out += std::to_string(ground);
    AppendRun(out, static_cast<char>('?' + rowsSet), width);
    for (int c = 0; c < colours; ++c) {
      if (c == ground || count[c] == 0) continue;
      out += "$#";
      out += std::to_string(c);
      const std::uint8_t* m = &masks[static_cast<std::size_t>(c) * width];
      // Columns without this colour are left as the ground painted them.
      int x = 0;
      while (x < width && m[x] == 0) ++x;
      int end = width;
      while (end > x && m[end - 1] == 0) --end;
      AppendRun(out, '?', x);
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
  return Encode(screen, image, width, 0, height, (height + 5) / 6 * 6);
}

std::string EncodeSixelRows(const GraphicsScreen& screen, const std::vector<std::uint8_t>& image,
                            int width, int top, int bottom) {
  if (!screen.active() || width <= 0 || top < 0 || bottom <= top ||
      static_cast<std::size_t>(bottom) * width > image.size())
    return "";
  return Encode(screen, image, width, top, bottom, bottom);
}

}  // namespace olma
