#pragma once
// One key as the PC keyboard delivers it: an ordinary character code, or an extended key
// (a NUL followed by the scan code); or what the mouse did, in the 80 x 25 screen's cells.

#include <cstdint>

namespace olma {

namespace scan {
constexpr int kF1 = 59;
constexpr int kHome = 71;
constexpr int kUp = 72;
constexpr int kPgUp = 73;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kEnd = 79;
constexpr int kDown = 80;
constexpr int kPgDn = 81;
constexpr int kIns = 82;
constexpr int kDel = 83;
constexpr int kShiftTab = 15;
constexpr int kCtrlPgDn = 118;
constexpr int kCtrlPgUp = 132;
constexpr int kAltQ = 16;
constexpr int kAltW = 17;
constexpr int kAltE = 18;
constexpr int kAltR = 19;
constexpr int kAltT = 20;
constexpr int kAltY = 21;
constexpr int kAltU = 22;
constexpr int kAltI = 23;
constexpr int kAltO = 24;
constexpr int kAltP = 25;
constexpr int kAltA = 30;
constexpr int kAltS = 31;
constexpr int kAltD = 32;
constexpr int kAltF = 33;
constexpr int kAltG = 34;
constexpr int kAltH = 35;
constexpr int kAltJ = 36;
constexpr int kAltK = 37;
constexpr int kAltL = 38;
constexpr int kAltZ = 44;
constexpr int kAltX = 45;
constexpr int kAltC = 46;
constexpr int kAltV = 47;
constexpr int kAltB = 48;
constexpr int kAltN = 49;
constexpr int kAltM = 50;
// Not a PC key: a typed character that code page 437 lacks. Nothing acts on it, so it is refused
// where it arrives, and the line editor beeps at it instead of losing it silently.
constexpr int kNotInCodePage = 255;
}  // namespace scan

namespace chr {
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kCtrlY = 25;
constexpr int kEsc = 27;
}  // namespace chr

enum class MouseAction : std::uint8_t {
  kNone,  // not a mouse event
  kPress,
  kRelease,
  kMotion,  // moved, with a button held or none
  kWheelUp,
  kWheelDown,
};

namespace mouse {
// Buttons; a motion without a button held, or a release the terminal does not say the button
// of, has none.
constexpr int kNoButton = 0;
constexpr int kLeft = 1;
constexpr int kMiddle = 2;
constexpr int kRight = 3;
// Modifier bits.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
}  // namespace mouse

struct Mouse {
  MouseAction action = MouseAction::kNone;
  std::uint8_t button = mouse::kNoButton;
  std::uint8_t column = 0;  // 1 to 80
  std::uint8_t row = 0;     // 1 to 25
  std::uint8_t modifiers = 0;
  bool operator==(const Mouse&) const = default;
};

// A mouse event has code 0 and scan 0, an extended key that no key is: code that does not know
// the mouse finds nothing it acts on. Console::ReadKey delivers mouse events only to a program
// that has enabled them.
struct Key {
  std::uint8_t code = 0;  // character code, 0 for an extended key
  std::uint8_t scan = 0;  // scan code of an extended key, 0 for an ordinary character
  Mouse mouse{};          // what the mouse did, for a mouse event

  static constexpr Key Char(int c) { return Key{static_cast<std::uint8_t>(c), 0, {}}; }
  static constexpr Key Extended(int s) { return Key{0, static_cast<std::uint8_t>(s), {}}; }
  static constexpr Key MouseEvent(MouseAction action, int button, int column, int row,
                                  int modifiers = 0) {
    return Key{0, 0,
               Mouse{action, static_cast<std::uint8_t>(button), static_cast<std::uint8_t>(column),
                     static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(modifiers)}};
  }
  constexpr bool extended() const { return code == 0; }
  constexpr bool isMouse() const { return mouse.action != MouseAction::kNone; }
  bool operator==(const Key&) const = default;
};

// Scan code of Alt with an ASCII letter, 0 for anything else.
int AltScanCode(char letter);

}  // namespace olma
