#include "screen/console.h"

namespace olma {

bool Console::EnterGraphics(int mode) {
  if (!display_.CanShowMode(mode)) return false;
  if (!graphics_.SetMode(mode)) return false;
  shownGraphicsVersion_ = ~std::uint64_t{0};
  return true;
}

void Console::LeaveGraphics() {
  if (graphics_.active()) {
    graphics_.Deactivate();
    display_.LeaveGraphics();
  }
}

void Console::Flush() {
  if (graphics_.active()) {
    if (graphics_.version() != shownGraphicsVersion_) {
      display_.ShowGraphics(graphics_);
      shownGraphicsVersion_ = graphics_.version();
    }
  } else {
    display_.ShowText(text_);
  }
  lastFrame_ = std::chrono::steady_clock::now();
}

void Console::FlushIfDue() {
  auto now = std::chrono::steady_clock::now();
  if (now - lastFrame_ >= std::chrono::milliseconds(50)) Flush();
}

std::optional<Key> Console::ReadKey(std::optional<std::chrono::milliseconds> timeout) {
  // A poll in the middle of long work shows the screen at a bounded rate; a real wait shows it now.
  if (timeout && timeout->count() == 0) {
    FlushIfDue();
  } else {
    Flush();
  }
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::chrono::milliseconds> left = timeout;
  for (;;) {
    std::optional<Key> key = keyboard_.Read(left);
    if (!key || !key->isMouse() || mouseEnabled_) return key;
    // A report sent before the terminal heard that the mouse is off: the wait goes on.
    if (timeout && timeout->count() > 0) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      if (waited >= *timeout) return std::nullopt;
      left = *timeout - waited;
    }
  }
}

void Console::EnableMouse(bool on) {
  mouseEnabled_ = on;
  keyboard_.EnableMouse(on);
}

void Console::BeginChild() {
  Flush();
  display_.BeginChild();
}

void Console::EndChild() {
  display_.EndChild();
}

}  // namespace olma
