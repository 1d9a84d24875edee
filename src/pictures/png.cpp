#include "pictures/png.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "pictures/picture_placement.h"
#include "platform/safe_file.h"
#include "platform/shared_library.h"

namespace olma {
namespace {

static_assert(PNG_LIBPNG_VER_SONUM == 16, "the library's name below is libpng 1.6's");

// libpng's functions, looked up when the first picture is encoded.
struct LibPng {
  decltype(&png_create_write_struct) createWriteStruct = nullptr;
  decltype(&png_create_info_struct) createInfoStruct = nullptr;
  decltype(&png_destroy_write_struct) destroyWriteStruct = nullptr;
  decltype(&png_set_longjmp_fn) setLongjmpFn = nullptr;
  decltype(&png_set_write_fn) setWriteFn = nullptr;
  decltype(&png_set_IHDR) setIHDR = nullptr;
  decltype(&png_set_PLTE) setPLTE = nullptr;
  decltype(&png_set_compression_level) setCompressionLevel = nullptr;
  decltype(&png_write_info) writeInfo = nullptr;
  decltype(&png_write_row) writeRow = nullptr;
  decltype(&png_write_end) writeEnd = nullptr;
  decltype(&png_get_io_ptr) getIoPtr = nullptr;
  decltype(&png_get_libpng_ver) getLibpngVer = nullptr;
  bool ok = false;

  static const LibPng& Get() {
    static const LibPng library = Load();
    return library;
  }

 private:
  static LibPng Load() {
    LibPng l;
    void* h = OpenLibrary("libpng16.so.16");
    l.ok = FindFunction(h, "png_create_write_struct", l.createWriteStruct) &&
           FindFunction(h, "png_create_info_struct", l.createInfoStruct) &&
           FindFunction(h, "png_destroy_write_struct", l.destroyWriteStruct) &&
           FindFunction(h, "png_set_longjmp_fn", l.setLongjmpFn) &&
           FindFunction(h, "png_set_write_fn", l.setWriteFn) &&
           FindFunction(h, "png_set_IHDR", l.setIHDR) &&
           FindFunction(h, "png_set_PLTE", l.setPLTE) &&
           FindFunction(h, "png_set_compression_level", l.setCompressionLevel) &&
           FindFunction(h, "png_write_info", l.writeInfo) &&
           FindFunction(h, "png_write_row", l.writeRow) &&
           FindFunction(h, "png_write_end", l.writeEnd) &&
           FindFunction(h, "png_get_io_ptr", l.getIoPtr) &&
           FindFunction(h, "png_get_libpng_ver", l.getLibpngVer);
    return l;
  }
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(LibPng::Get().getIoPtr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

// PNG bytes of colour numbers (w x h, one byte each) in the screen's colours: a 4-bit palette
// image, which the screen's 16 colours fit exactly; it encodes several times faster than RGB
// and is less than half the size.
std::string EncodeColours(const GraphicsScreen& screen, const std::uint8_t* px, int w, int h) {
  const LibPng& lib = LibPng::Get();
  if (!lib.ok) return "";
  std::string out;
  png_structp png = lib.createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return "";
  png_infop info = lib.createInfoStruct(png);
  if (!info) {
    lib.destroyWriteStruct(&png, nullptr);
    return "";
  }
  std::vector<png_byte> row((static_cast<std::size_t>(w) + 1) / 2);
  std::array<png_color, 16> palette;
  for (int c = 0; c < 16; ++c) {
    const Rgb rgb = screen.ColourOf(c);
    palette[c] = png_color{rgb.r, rgb.g, rgb.b};
  }
  // libpng reports failures by longjmp (png_jmpbuf, spelt out for the looked-up function);
  // nothing with a destructor is created after this point.
  if (setjmp(*lib.setLongjmpFn(png, longjmp, sizeof(jmp_buf)))) {
    lib.destroyWriteStruct(&png, &info);
    return "";
  }
  lib.setWriteFn(png, &out, AppendBytes, NoFlush);
  lib.setIHDR(png, info, w, h, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
              PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.setPLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // Frames go to the terminal many times a second: fast compression is plenty for flat colours.
  lib.setCompressionLevel(png, 3);
  lib.writeInfo(png, info);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* line = px + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; x += 2) {
      const int high = line[x] & 15;
      const int low = x + 1 < w ? line[x + 1] & 15 : 0;
      row[static_cast<std::size_t>(x / 2)] = static_cast<png_byte>(high << 4 | low);
    }
    lib.writeRow(png, row.data());
  }
  lib.writeEnd(png, info);
  lib.destroyWriteStruct(&png, &info);
  return out;
}

}  // namespace

std::string PngLibraryVersion() {
  const LibPng& lib = LibPng::Get();
  return lib.ok ? lib.getLibpngVer(nullptr) : "not found";
}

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
