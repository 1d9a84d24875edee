#pragma once
// A shared library opened the first time a picture format needs it, so that a run that never
// writes one (a sixel picture, the interactive program on a text terminal) does not pay for
// loading it at start.

#include <dlfcn.h>

namespace olma {

// The library of this name, opened once and never closed; nullptr when it cannot be opened.
inline void* OpenLibrary(const char* soname) {
  return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// Sets `function` to the library's function of this name; false when it is missing.
template <class F>
bool FindFunction(void* library, const char* name, F& function) {
  function = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
  return function != nullptr;
}

}  // namespace olma
