#include "ui/mouse.h"

namespace olma {

std::vector<KeyResult> Moves(int n) {
  return std::vector<KeyResult>(static_cast<std::size_t>(n < 0 ? -n : n),
                                ScanKey(n < 0 ? scan::kUp : scan::kDown));
}

MouseScope::MouseScope(Keys& keys, MouseKeys meaning) : keys_(keys) {
  keys_.mouseScopes_.push_back(std::move(meaning));
}

MouseScope::~MouseScope() {
  keys_.mouseScopes_.pop_back();
  // Keys a click stood for belong to the wait that ends here, never to the next one.
  keys_.pending_.clear();
}

}  // namespace olma
