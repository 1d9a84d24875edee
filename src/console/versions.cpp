#include "console/versions.h"

#include <chafa.h>
#include <png.h>
#include <zlib.h>

namespace olma {

std::string LibraryVersions() {
  // libchafa has no run-time version call: the version of its headers is the one built with.
  std::string text = "libchafa " + std::to_string(CHAFA_MAJOR_VERSION) + "." +
                     std::to_string(CHAFA_MINOR_VERSION) + "." +
                     std::to_string(CHAFA_MICRO_VERSION) + "\n";
  text += std::string("libpng ") + png_get_libpng_ver(nullptr) + "\n";
  text += std::string("zlib ") + zlibVersion() + "\n";
  return text;
}

}  // namespace olma
