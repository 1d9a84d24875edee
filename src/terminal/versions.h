#pragma once
// The versions of the libraries the program was built with and runs with, for --version.

#include <string>

namespace olma {

// One line per library: "libpng 1.6.39", ...
std::string LibraryVersions();

}  // namespace olma
