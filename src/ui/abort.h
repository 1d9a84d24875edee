#pragma once
// The abort code: how a key wait or a dialog ended for the levels above it.

namespace olma {

// Why a dialog or a key wait gave up: a global hot key (the command loop takes over), or Esc in
// a dialog (back to the menu bar).
enum class Abort { kNone = 0, kHotKey = 1, kCancelled = 10 };

}  // namespace olma
