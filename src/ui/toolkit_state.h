#pragma once
// What the toolkit's parts share while the program runs: the colour table, the status texts,
// the help topic and its flags, and the abort code with the pending menu or command through
// which a global hot key travels up to the command loop. Texts are code page 437 strings.

#include <array>
#include <string>

#include "console/key.h"
#include "ui/colour_roles.h"

namespace olma {

constexpr int kStatusTexts = 9;

// Why a dialog or a key wait gave up: a global hot key (the command loop takes over), or Esc in
// a dialog (back to the menu bar).
enum class Abort { kNone = 0, kHotKey = 1, kCancelled = 10 };

// The hot keys that work everywhere: Alt with the menus' letters, and Alt+X for Quit.
inline const std::string kMenuHotKeys{scan::kAltS, scan::kAltI, scan::kAltW, scan::kAltO,
                                      scan::kAltH};
inline const std::string kCommandHotKeys{scan::kAltX};

struct ToolkitState {
  std::array<int, kColourRoles> ColourTable{};
  std::array<std::string, kStatusTexts> StatusTexts{};

  int HelpEnabled = 1;
  int HelpFileFound = 0;
  std::string HelpTopic;

  Abort AbortCode = Abort::kNone;
  int PendingMenu = 0;
  int PendingCommand = 0;
  std::string MenuAltScanCodes;
  std::string CommandScanCodes;
};

// The nine status-line texts.
const std::array<std::string, kStatusTexts>& InitialStatusTexts();

}  // namespace olma
