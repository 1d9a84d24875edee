#pragma once
// The stack of saved screen rectangles behind every window, the framed window itself, and the
// current dialog's text area.

#include <array>
#include <string>

namespace olma {

class ErrorHandler;
class TextOutput;
class TextScreen;
class ToolkitState;

constexpr int kMaxWindowSlot = 10;
constexpr int kWindowSaveCells = 16385;

// Which way CopyScreenRect copies.
enum class Copy { kToScreen = 0, kToBuffer = 1 };
// What SaveRestoreRect does: push a rectangle, or pop the top level and redraw it.
enum class Rect { kSave = 0, kRestore = 1 };
// Whether a window casts a shadow (two columns to the right, one row below).
enum class Shadow { kWith = 0, kWithout = 1 };
// Whether WriteText keeps the text cursor after the text or moves it to the next line.
enum class Stay { kNewLine = 0, kOnLine = 1 };

class WindowStack {
 public:
  WindowStack(TextScreen& screen, TextOutput& out, ErrorHandler& errors, const ToolkitState& state);

  void CopyScreenRect(int left, int top, int width, int height, int position, Copy direction);
  // True when the rectangle was pushed, or the top level popped.
  bool SaveRestoreRect(Rect mode, int left, int top, int width, int height);
  void DrawFrame(int x1, int y1, int x2, int y2, int frameRole, int titleRole,
                 const std::string& title);
  // True when the window's area could be saved.
  bool OpenWindow(int x1, int y1, int x2, int y2, Shadow shadow, int frameRole, int titleRole,
                  int shadowRole, const std::string& title);
  void OpenTextArea();
  // The pattern every dialog follows: the current dialog set to the frame rectangle, the window
  // opened with its shadow, and its text area cleared in the frame role. True when the window's
  // area could be saved.
  bool OpenDialog(int x1, int y1, int x2, int y2, int frameRole, int titleRole, int shadowRole,
                  const std::string& title);
  // Left frame column of a dialog whose text area is n columns wide, centred: the integer part
  // of 40 - n / 2, so an odd spare column falls to the right.
  static int CentredLeft(int n) { return static_cast<int>(40.0 - n / 2.0); }
  void WriteText(const std::string& text, int role, Stay stay);

  // Shorthands for the two uses of SaveRestoreRect; Save says whether it saved.
  bool Save(int left, int top, int width, int height) {
    return SaveRestoreRect(Rect::kSave, left, top, width, height);
  }
  void Restore() { SaveRestoreRect(Rect::kRestore, 0, 0, 0, 0); }

  int WindowDepth = 0;
  int MaxWindowSlot = kMaxWindowSlot;
  std::array<int, kMaxWindowSlot + 1> SlotLeft{}, SlotTop{}, SlotWidth{}, SlotHeight{};
  std::array<int, kMaxWindowSlot + 2> SlotStart{};
  std::array<int, kWindowSaveCells> WindowSaveBuffer{};

  // The current dialog.
  int DialogLeft = 0, DialogTop = 0, DialogRight = 0, DialogBottom = 0;
  int DialogColour = 0;
  int TextColumn = 1, TextRow = 1;

 private:
  TextScreen& screen_;
  TextOutput& out_;
  ErrorHandler& errors_;
  const ToolkitState& state_;
};

}  // namespace olma
