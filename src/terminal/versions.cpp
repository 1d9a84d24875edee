#include "terminal/versions.h"

#include <chafa.h>
#include <zlib.h>

#include "pictures/png.h"

namespace olma {

std::string LibraryVersions() {
  // libchafa has no run-time version call: the version of its headers is the one built with.
  std::string text = "libchafa " + std::to_string(CHAFA_MAJOR_VERSION) + "." +
                     std::to_string(CHAFA_MINOR_VERSION) + "." +
                     std::to_string(CHAFA_MICRO_VERSION) + "\n";
  text += "libpng " + PngLibraryVersion() + "\n";
  text += std::string("zlib ") + zlibVersion() + "\n";
  return text;
}

}  // namespace olma
