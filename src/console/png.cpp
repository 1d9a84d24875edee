#include "console/png.h"

#include <png.h>

#include <array>
#include <string>
#include <vector>

#include "console/picture_placement.h"
#include "platform/safe_file.h"

namespace olma {
namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

}  // namespace

namespace {

// PNG bytes of colour numbers (w x h, one byte each) in the screen's colours: a 4-bit palette
// image, which the screen's 16 colours fit exactly; it encodes several times faster than RGB
// and is less than half the size.
std::string EncodeColours(const GraphicsScreen& screen, const std::uint8_t* px, int w, int h) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return "";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "";
  }
  std::vector<png_byte> row((static_cast<std::size_t>(w) + 1) / 2);
  std::array<png_color, 16> palette;
  for (int c = 0; c < 16; ++c) {
    const Rgb rgb = screen.ColourOf(c);
    palette[c] = png_color{rgb.r, rgb.g, rgb.b};
  }
  // libpng reports failures by longjmp; nothing with a destructor is created after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, w, h, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // Frames go to the terminal many times a second: fast compression is plenty for flat colours.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* line = px + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; x += 2) {
      const int high = line[x] & 15;
      const int low = x + 1 < w ? line[x + 1] & 15 : 0;
      row[static_cast<std::size_t>(x / 2)] = static_cast<png_byte>(high << 4 | low);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::string EncodePngColours(const GraphicsScreen& screen, const std::uint8_t* colours, int width,
                             int height) {
  if (!screen.active() || width <= 0 || height <= 0) return "";
  return EncodeColours(screen, colours, width, height);
}

std::string EncodePng(const GraphicsScreen& screen) {
  if (!screen.active() || screen.width() <= 0 || screen.height() <= 0) return "";
  return EncodeColours(screen, screen.pixels().data(), screen.width(), screen.height());
}

std::string EncodePng(const GraphicsScreen& screen, int width, int height) {
  if (!screen.active() || width <= 0 || height <= 0) return "";
  if (width == screen.width() && height == screen.height()) return EncodePng(screen);
  const std::vector<std::uint8_t> image = ScalePicture(screen, width, height);
  return EncodeColours(screen, image.data(), width, height);
}

bool WritePng(const GraphicsScreen& screen, const std::string& path, int* error) {
  int ignored = 0;
  int& failure = error ? *error : ignored;
  failure = 0;
  const std::string bytes = EncodePng(screen);
  if (bytes.empty()) return false;
  // Written beside the target and renamed over it: a reader never sees half a picture, and an
  // existing file (or a link at its name) is replaced whole or not at all.
  failure = WriteReplacing(path, bytes);
  return failure == 0;
}

}  // namespace olma
