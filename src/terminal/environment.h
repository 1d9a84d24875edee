#pragma once
// The environment as the terminal layer reads it, so tests can give a table instead.

#include <functional>

namespace olma {

using GetEnv = std::function<const char*(const char*)>;

// The process's own environment.
const GetEnv& ProcessEnvironment();

// Whether the terminal may report the mouse to the program; OLMA_MOUSE=off (or no, 0, false)
// leaves the mouse to the terminal, for selecting text. Inside GNU screen it is off unless
// OLMA_MOUSE=on (yes, 1, true) asks for it: while reporting is on, screen holds a lone Esc back
// until the next key arrives, and Esc is the key that closes every dialog.
bool MouseAllowed(const GetEnv& env);

// Whether the locale's character set is UTF-8 (LC_ALL, then LC_CTYPE, then LANG decide).
bool Utf8Locale(const GetEnv& env);

}  // namespace olma
