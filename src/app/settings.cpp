/*
 * Checks the settings one after another and returns a message for the first that cannot be used,
 * so of two bad values the second shows only once the first is mended. Each value is read through
 * env, and an empty one passes the checks made here. Whether a folder is writable is decided by
 * writableFolder, and the launcher command is judged by ReadLauncher.
 */
#include "app/settings.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/launcher.h"

namespace olma {

namespace {

// An unset variable reads as an empty one; building a string from the null pointer would be
// undefined.
std::string Value(const GetEnv& env, const char* name) {
  const char* v = env(name);
  return v ? v : "";
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Quoted(const std::string& name, const std::string& value) {
  return name + "='" + value + "'";
}

// Mode numbers separated by blanks, commas or semicolons; an empty list limits nothing.
bool ModeList(const std::string& list) {
  static const std::set<std::string> kModes = {"2", "8", "9", "11", "12"};
  std::size_t i = 0;
  while (i < list.size()) {
    if (std::string(" \t,;").find(list[i]) != std::string::npos) {
      ++i;
      continue;
    }
    // Tokens are compared as text: "2, 12" gives "2" and "12" and passes, while "02" or "13" fails
    // the whole list.
    const std::size_t j = list.find_first_of(" \t,;", i);
    const std::string token = list.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!kModes.count(token)) return false;
    if (j == std::string::npos) break;
    i = j;
  }
  return true;
}

}  // namespace

std::string CheckSettings(const GetEnv& env, const FolderCheck& writableFolder) {
  const std::string graphics = Value(env, "OLMA_GRAPHICS");
  static const std::set<std::string> kMethods = {"",       "auto",    "kitty", "sixel",
                                                 "iterm2", "symbols", "none"};
  // Only the comparison uses the lower-case copy, so "Kitty" passes and a rejected value is quoted
  // as given.
  if (!kMethods.count(Lower(graphics)))
    return Quoted("OLMA_GRAPHICS", graphics) +
           " is not a way to show pictures; use auto, kitty, sixel, iterm2, symbols or none";

  const std::string modes = Value(env, "OLMA_DISPLAY_MODES");
  if (!ModeList(modes))
    return Quoted("OLMA_DISPLAY_MODES", modes) +
           " is not a list of graphics modes; use mode numbers from 2, 8, 9, 11 and 12, "
           "for example \"12\" or \"2,9,12\"";

  const std::string pictures = Value(env, "OLMA_SAVE_PICTURES");
  if (!pictures.empty() && !writableFolder(pictures))
    return Quoted("OLMA_SAVE_PICTURES", pictures) +
           " is not a folder you can write in; name an existing folder, or unset it";

  const std::string display = Value(env, "OLMA_DISPLAY");
  // Unlike the graphics and mouse values, this one is compared with its case kept: "Window" is
  // rejected.
  if (display != "" && display != "window" && display != "terminal")
    return Quoted("OLMA_DISPLAY", display) + " is no display; use window or terminal";

  const std::string mouse = Value(env, "OLMA_MOUSE");
  static const std::set<std::string> kSwitch = {"",  "on", "off",  "yes",  "no",
                                                "1", "0",  "true", "false"};
  if (!kSwitch.count(Lower(mouse)))
    return Quoted("OLMA_MOUSE", mouse) + " is neither on nor off; use on or off";

  const Launcher launcher = ReadLauncher(env);
  // The error text follows the quoted value directly, so it has to read as the rest of that
  // sentence.
  if (!launcher.error.empty())
    return Quoted("OLMA_LAUNCHER", launcher.text) + " " + launcher.error +
           "; give a command that starts the algorithm program, for example \"mpirun -n 4\" or "
           "\"srun -n 2\", or unset it";
  return {};
}

}  // namespace olma
