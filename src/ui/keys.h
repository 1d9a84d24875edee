#pragma once
// Key input for every menu and dialog: context help on F1 and the global hot keys.

#include <chrono>
#include <string>

namespace olma {

class Program;

// One key as callers receive it: an ordinary character or an extended key, never both.
struct KeyResult {
  int code = 0;  // character code, 0 if none
  int scan = 0;  // scan code, 0 if none
  std::string character() const { return code ? std::string(1, static_cast<char>(code)) : ""; }
  std::string extended() const { return scan ? std::string(1, static_cast<char>(scan)) : ""; }
  bool none() const { return code == 0 && scan == 0; }
};

class Keys {
 public:
  explicit Keys(Program& p) : p_(p) {}

  // One read without waiting.
  void PollKey(KeyResult& key);
  // Waits for a key; F1 opens help, global hot keys set AbortCode.
  void GetKey(KeyResult& key);
  // Like GetKey but returns with no key when none arrives within the time limit (0 = at once).
  void TryGetKey(KeyResult& key, std::chrono::milliseconds limit = std::chrono::milliseconds(0));
  void Beep();

 private:
  // F1 help and the hot keys once a key has arrived; true when the caller gets the key.
  bool Handle(KeyResult& key);
  Program& p_;
};

}  // namespace olma
