#pragma once
// Loads the window display's module from beside the executable and opens the window, so that a
// program that never opens a window never loads SDL2 and libvterm.

#include <memory>
#include <string>

#include "window/window.h"

namespace olma {

// `folder` holds the executable and the module. nullptr and a one-line reason when the module
// cannot be loaded or the window cannot open.
std::unique_ptr<Window> LoadWindow(const std::string& folder, std::string& error);

}  // namespace olma
