#pragma once
// What the toolkit's parts share while the program runs: the colour table, the status texts,
// the help topic and its flags, and the abort code with the pending menu or command through
// which a global hot key travels up to the command loop. Texts are code page 437 strings.

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "screen/key.h"
#include "ui/abort.h"
#include "ui/colour_roles.h"

namespace olma {

constexpr int kStatusTexts = 9;

// The hot keys that work everywhere: Alt with the menus' letters, and Alt+X for Quit.
inline const std::string kMenuHotKeys{scan::kAltS, scan::kAltI, scan::kAltW, scan::kAltO,
                                      scan::kAltH};
inline const std::string kCommandHotKeys{scan::kAltX};

class ToolkitState {
 public:
  // The colour of a role, as the colour table holds it now.
  int colour(int role) const { return ColourTable[static_cast<std::size_t>(role)]; }
  void SetColourTable(const std::array<int, kColourRoles>& table) { ColourTable = table; }
  // One of the status line's texts.
  const std::string& statusText(int index) const {
    return StatusTexts[static_cast<std::size_t>(index)];
  }
  void SetStatusTexts(const std::array<std::string, kStatusTexts>& texts) { StatusTexts = texts; }

  // Whether F1 opens help: it does not while the drawing has the graphics screen, nor without
  // the help file.
  bool helpEnabled() const { return HelpEnabled == 1; }
  void EnableHelp(bool on) { HelpEnabled = on ? 1 : 0; }
  bool helpFileFound() const { return HelpFileFound == 1; }
  void SetHelpFileFound(bool found) { HelpFileFound = found ? 1 : 0; }

  // The help topic names the help file's section "#MMIISSS" that F1 opens: menu title MM, its
  // item II and the step SSS inside the command. Empty until the first is set.
  const std::string& helpTopic() const { return HelpTopic; }
  void SetHelpTopic(int menu, int item, int step = 0);
  // Another step of the current command's topic.
  void SetHelpStep(int step);
  // Puts back a topic read before a box that set its own.
  void RestoreHelpTopic(std::string topic) { HelpTopic = std::move(topic); }

  // The global hot keys: a scan code per menu title, and one per command (Alt+X for Quit).
  void SetHotKeys(std::string menuScanCodes, std::string commandScanCodes) {
    MenuAltScanCodes = std::move(menuScanCodes);
    CommandScanCodes = std::move(commandScanCodes);
  }
  const std::string& menuHotKeys() const { return MenuAltScanCodes; }
  const std::string& commandHotKeys() const { return CommandScanCodes; }

  // The abort code: what the last key wait or dialog left for the levels above. Every wait and
  // dialog returns it as well; the copy here is what travels up to the command loop and what
  // keeps F1 from opening help inside help.
  Abort abortCode() const { return AbortCode; }
  bool hotKeyPending() const { return AbortCode == Abort::kHotKey; }
  // The menu (1-based) or command a global hot key left for the command loop, 0 if none.
  int pendingMenu() const { return PendingMenu; }
  int pendingCommand() const { return PendingCommand; }
  // A global hot key was pressed: the menu or command the command loop takes up.
  void RaiseHotMenu(int menu) {
    AbortCode = Abort::kHotKey;
    PendingMenu = menu;
  }
  void RaiseHotCommand(int command) {
    AbortCode = Abort::kHotKey;
    PendingCommand = command;
  }
  // Each key wait starts with no menu or command pending; the abort code stays until a key.
  void ForgetPendingKeys() {
    PendingMenu = 0;
    PendingCommand = 0;
  }
  // A dialog was left with Esc (back to the menu bar); also set while help waits, so that F1
  // does not open a second viewer.
  void Cancel() { AbortCode = Abort::kCancelled; }
  void ClearAbort() { AbortCode = Abort::kNone; }
  // Puts back an abort code read before a wait that was not to change it.
  void RestoreAbort(Abort abort) { AbortCode = abort; }
  // Forgets a hot key without acting on it.
  void DropHotKey() {
    AbortCode = Abort::kNone;
    ForgetPendingKeys();
  }

  // Everything a hot key leaves, kept over a box whose own keys must not replace it.
  struct PendingKey {
    Abort abort;
    int menu;
    int command;
  };
  PendingKey pendingKey() const { return {AbortCode, PendingMenu, PendingCommand}; }
  // Puts back a kept hot key, unless a newer one is pending.
  void KeepHotKey(const PendingKey& kept) {
    if (AbortCode == Abort::kHotKey) return;
    AbortCode = kept.abort;
    PendingMenu = kept.menu;
    PendingCommand = kept.command;
  }

 private:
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
