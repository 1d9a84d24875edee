#pragma once
// The stack of saved screen rectangles behind every window, the framed window itself, and the
// current dialog's text area.

#include <array>
#include <string>

namespace olma {

class Program;

constexpr int kMaxWindowSlot = 10;
constexpr int kWindowSaveCells = 16385;

class WindowStack {
 public:
  explicit WindowStack(Program& p);

  // Direction != 0: screen to buffer; 0: buffer to screen.
  void CopyScreenRect(int left, int top, int width, int height, int position, int direction);
  // Mode 0 pushes the rectangle; any other mode pops the top level and redraws it.
  void SaveRestoreRect(int mode, int left, int top, int width, int height);
  void DrawFrame(int x1, int y1, int x2, int y2, int frameRole, int titleRole,
                 const std::string& title);
  void OpenWindow(int x1, int y1, int x2, int y2, int noShadow, int frameRole, int titleRole,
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
  void WriteText(const std::string& text, int role, int stay);

  // Shorthands for the two uses of SaveRestoreRect.
  void Save(int left, int top, int width, int height) {
    SaveRestoreRect(0, left, top, width, height);
  }
  void Restore() { SaveRestoreRect(1, 0, 0, 0, 0); }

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
  Program& p_;
};

}  // namespace olma
