#include "platform/load_window.h"

#include <dlfcn.h>

namespace olma {

std::unique_ptr<Window> LoadWindow(const std::string& folder, std::string& error) {
  const std::string path = folder + "/" + kWindowModuleName;
  // Never closed: the window's code must stay while the window and its destructor can run.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    error = "the window display cannot be loaded: " + std::string(why ? why : path);
    return nullptr;
  }
  auto open = reinterpret_cast<OpenWindowFunction>(dlsym(module, kWindowEntryPoint));
  if (!open) {
    error = "the window display cannot be loaded: " + path + " has no " + kWindowEntryPoint;
    return nullptr;
  }
  return std::unique_ptr<Window>(open(error));
}

}  // namespace olma
