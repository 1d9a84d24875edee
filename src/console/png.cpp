#include "console/png.h"

#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/picture_placement.h"

namespace olma {
namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

}  // namespace

namespace {

// PNG bytes of colour numbers (w x h, one byte each) in the screen's colours.
std::string EncodeColours(const GraphicsScreen& screen, const std::uint8_t* px, int w, int h) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return "";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "";
  }
  std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
  // libpng reports failures by longjmp; nothing with a destructor is created after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Frames go to the terminal many times a second: fast compression is plenty for flat colours.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  std::array<Rgb, 16> colours;
  for (int c = 0; c < 16; ++c) colours[c] = screen.ColourOf(c);
  for (int y = 0; y < h; ++y) {
    png_bytep p = row.data();
    for (int x = 0; x < w; ++x) {
      const Rgb& c = colours[px[static_cast<std::size_t>(y) * w + x] & 15];
      *p++ = c.r;
      *p++ = c.g;
      *p++ = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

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

bool WritePng(const GraphicsScreen& screen, const std::string& path) {
  const std::string bytes = EncodePng(screen);
  if (bytes.empty()) return false;
  // Written beside the target and renamed over it, so a reader never sees half a picture and an
  // existing file is replaced whole or not at all.
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

}  // namespace olma
