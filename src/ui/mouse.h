#pragma once
// The mouse as the toolkit sees it: a press, release, motion or wheel turn at a cell of the
// 80 x 25 screen. A mouse event is never acted on directly: the wait that receives it turns it
// into the keys the user would have pressed, so help topics, hot keys and the window stack
// behave exactly as with keys.

#include <functional>
#include <vector>

#include "ui/keys.h"
#include "ui/mouse_event.h"

namespace olma {

// What a mouse event means in the current wait: the keys it stands for, none to ignore it.
using MouseKeys = std::function<std::vector<KeyResult>(const MouseEvent&)>;

// Key results as a typed key would give them.
inline KeyResult CharKey(int code) {
  return KeyResult{code, 0};
}
inline KeyResult ScanKey(int scan) {
  return KeyResult{0, scan};
}
// `n` moves down (n > 0) or up (n < 0) by one.
std::vector<KeyResult> Moves(int n);

// While it lives, mouse events in the waits of its owner mean what `keys` says; scopes nest and
// the innermost one counts. Without any scope a press is Enter ("press any key"), the rest is
// ignored.
class MouseScope {
 public:
  MouseScope(Keys& keys, MouseKeys meaning);
  ~MouseScope();
  MouseScope(const MouseScope&) = delete;
  MouseScope& operator=(const MouseScope&) = delete;

 private:
  Keys& keys_;
};

}  // namespace olma
