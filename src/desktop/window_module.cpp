// The entry point of the window display's module; everything else in it stays hidden.

#include "desktop/window.h"

extern "C" __attribute__((visibility("default"))) olma::Window* OlmaOpenWindow(std::string& error) {
  return olma::Window::Open(error).release();
}

// The loader finds the function by name; this keeps its type and the name in step.
[[maybe_unused]] static constexpr olma::OpenWindowFunction kEntryPointType = &OlmaOpenWindow;
