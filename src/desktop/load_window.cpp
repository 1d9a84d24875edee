#include "desktop/load_window.h"

#include <dlfcn.h>
#include <unistd.h>

namespace olma {

std::string WindowModulePath(const std::string& folder) {
  // The build tree keeps the module beside the program; an installed program has it in a folder
  // of its own, which the olma-window package brings.
  for (const std::string& path :
       {folder + "/" + kWindowModuleName, folder + "/window/" + kWindowModuleName})
    if (access(path.c_str(), F_OK) == 0) return path;
  return "";
}

std::unique_ptr<Window> LoadWindow(const std::string& folder, std::string& error) {
  const std::string path = WindowModulePath(folder);
  if (path.empty()) {
    error =
        "the window display is not installed: install the package olma-window "
        "(apt-get install olma-window)";
    return nullptr;
  }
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
