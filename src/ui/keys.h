#pragma once
// Key input for every menu and dialog: context help on F1 and the global hot keys.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screen/key.h"
#include "ui/abort.h"

namespace olma {

class Console;
struct MouseEvent;
class ToolkitState;

// One key as callers receive it: an ordinary character or an extended key, never both.
struct KeyResult {
  int code = 0;  // character code, 0 if none
  int scan = 0;  // scan code, 0 if none
  std::string character() const { return code ? std::string(1, static_cast<char>(code)) : ""; }
  bool none() const { return code == 0 && scan == 0; }
  // The key as the keyboard delivered it; no key gives an empty result.
  static KeyResult From(const std::optional<Key>& key);
};

class Keys {
 public:
  Keys(Console& console, ToolkitState& state) : console_(console), state_(state) {}

  // What F1 opens: the program installs its help viewer here.
  void SetHelp(std::function<void()> help) { help_ = std::move(help); }

  // One read without waiting.
  void PollKey(KeyResult& key);
  // Waits for a key; F1 opens help. Returns the abort code the key left: kHotKey for a global
  // hot key (which stays pending in the toolkit's state for the command loop).
  Abort GetKey(KeyResult& key);
  // Like GetKey but returns with no key when none arrives within the time limit (0 = at once);
  // with no key the abort code is left as it was.
  Abort TryGetKey(KeyResult& key, std::chrono::milliseconds limit = std::chrono::milliseconds(0));
  void Beep();

  // A mouse event: the keys it stands for in the current wait are read next, as if typed.
  void Deliver(const MouseEvent& event);

 private:
  friend class MouseScope;
  // The next key: one a mouse event stood for, else one from the keyboard.
  KeyResult Next(std::optional<std::chrono::milliseconds> limit);
  // F1 help and the hot keys once a key has arrived; true when the caller gets the key.
  bool Handle(KeyResult& key);
  Console& console_;
  ToolkitState& state_;
  std::function<void()> help_;
  std::vector<std::function<std::vector<KeyResult>(const MouseEvent&)>> mouseScopes_;
  std::deque<KeyResult> pending_;
};

}  // namespace olma
