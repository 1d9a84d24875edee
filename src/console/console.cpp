#include "console/console.h"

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
  return keyboard_.Read(timeout);
}

void Console::BeginChild() {
  Flush();
  display_.BeginChild();
}

void Console::EndChild() {
  display_.EndChild();
}

}  // namespace olma
