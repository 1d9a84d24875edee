/*
 * Reads variables through a GetEnv, where an empty one counts as nothing being set, and derives
 * from them whether the mouse may be reported and whether the locale is UTF-8.
 */
#include "terminal/environment.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace olma {

const GetEnv& ProcessEnvironment() {
  static const GetEnv env = [](const char* name) -> const char* { return std::getenv(name); };
  return env;
}

bool MouseAllowed(const GetEnv& env) {
  const char* value = env ? env("OLMA_MOUSE") : nullptr;
  std::string v = value ? value : "";
  for (char& ch : v) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (v == "off" || v == "no" || v == "0" || v == "false") return false;
  if (v == "on" || v == "yes" || v == "1" || v == "true") return true;
  // Reached when OLMA_MOUSE is unset or holds some other word.
  const char* screen = env ? env("STY") : nullptr;
  return !(screen && *screen);
}

bool Utf8Locale(const GetEnv& env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* raw = env ? env(name) : nullptr;
    const std::string v = raw ? raw : "";
    // An empty variable counts as unset, but the first non-empty one decides alone: LC_ALL=C gives
    // false even with LANG=en_GB.UTF-8.
    if (v.empty()) continue;
    std::string l = v;
    for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return l.find("utf-8") != std::string::npos || l.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace olma
