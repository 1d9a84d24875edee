#pragma once
// A press, release, motion or wheel turn at a cell of the 80 x 25 screen, as the toolkit's waits
// receive it; what it means is up to the wait (see mouse.h).

namespace olma {

struct MouseEvent {
  enum class Kind { kPress, kRelease, kMotion, kWheelUp, kWheelDown };
  Kind kind = Kind::kPress;
  int column = 0, row = 0;  // 1-based, on the 80 x 25 screen
  bool held = false;        // a motion with the left button down: a drag
  bool press() const { return kind == Kind::kPress; }
  bool within(int left, int top, int right, int bottom) const {
    return column >= left && column <= right && row >= top && row <= bottom;
  }
};

}  // namespace olma
