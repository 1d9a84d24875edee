#pragma once
// Loads the window display's module from beside the executable and opens the window, so that a
// program that never opens a window never loads SDL2 and libvterm.

#include <memory>
#include <string>

#include "desktop/window.h"

namespace olma {

// The module's path for the executable's folder, or empty when it is not there.
std::string WindowModulePath(const std::string& folder);

// `folder` holds the executable, the module beside it or in window/ below it. nullptr and a
// one-line reason when the module cannot be loaded or the window cannot open.
std::unique_ptr<Window> LoadWindow(const std::string& folder, std::string& error);

}  // namespace olma
