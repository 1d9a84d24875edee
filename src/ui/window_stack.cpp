/*
 * Saves the screen cells beneath stacked windows, and draws the windows and the text inside them.
 * Opening a window first saves the rectangle that the box and its shadow will cover, then draws
 * over it; a dialog also sets up the text area that later writes go to. The saved rectangles share
 * one buffer and are restored in the reverse order of opening. The Dialog fields and the text
 * cursor exist once for the whole stack and are set by the dialog opened last.
 */
#include "ui/window_stack.h"

#include "errors/error_handler.h"
#include "platform/error_numbers.h"
#include "screen/text_screen.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"

namespace olma {

WindowStack::WindowStack(TextScreen& screen, TextOutput& out, ErrorHandler& errors,
                         const ToolkitState& state)
    : screen_(screen), out_(out), errors_(errors), state_(state) {
  // Slots count from 1, since depth 0 means that nothing is saved. Later starts are worked out
  // from this one as windows are saved.
  SlotStart[1] = 0;
}

// Both directions walk the rectangle row by row, and `position` also counts cells off the screen.
// A box hanging over the edge therefore finds its visible cells at the same places again.
void WindowStack::CopyScreenRect(int left, int top, int width, int height, int position,
                                 Copy direction) {
  for (int r = top; r < top + height; ++r) {
    for (int c = left; c < left + width; ++c) {
      // Cells off the screen and positions past the buffer are never touched.
      if (position < 0 || position >= kWindowSaveCells) return;
      if (TextScreen::OnScreen(r, c)) {
        if (direction == Copy::kToBuffer) {
          const Cell& cell = screen_.At(r, c);
          // Attribute 31 and character 65 are stored as 8001; on the way back 8001 & 255 gives 65
          // and 8001 >> 8 gives 31.
          WindowSaveBuffer[position] = cell.attr * 256 + cell.ch;
        } else {
          int v = WindowSaveBuffer[position];
          screen_.Put(r, c,
                      Cell{static_cast<std::uint8_t>(v & 255), static_cast<std::uint8_t>(v >> 8)});
        }
      }
      ++position;
    }
  }
}

bool WindowStack::SaveRestoreRect(Rect mode, int left, int top, int width, int height) {
  screen_.ShowCursor(false);
  if (mode == Rect::kSave) {
    // Both checks come before the depth changes, so a refused save leaves the stack as it was.
    if (WindowDepth >= MaxWindowSlot) {
      errors_.Fail(err::kBadWindowLevel);
      return false;
    }
    if (SlotStart[WindowDepth + 1] + width * height > kWindowSaveCells) {
      errors_.Fail(err::kOutOfMemory);
      return false;
    }
    ++WindowDepth;
    const int l = WindowDepth;
    SlotLeft[l] = left;
    SlotTop[l] = top;
    SlotWidth[l] = width;
    SlotHeight[l] = height;
    // A 10 by 5 rectangle in slot 1 fills cells 0 to 49 and slot 2 starts at 51, with one cell
    // left unused between them. The last slot has no successor to prepare.
    if (l + 1 <= MaxWindowSlot) SlotStart[l + 1] = SlotStart[l] + width * height + 1;
    CopyScreenRect(left, top, width, height, SlotStart[l], Copy::kToBuffer);
    return true;
  }
  if (WindowDepth < 1) {
    errors_.Fail(err::kBadWindowLevel);
    return false;
  }
  // Restoring takes the rectangle from the slot and ignores the arguments. The slot's start is
  // kept, so the next save at this depth reuses the same space.
  const int l = WindowDepth;
  CopyScreenRect(SlotLeft[l], SlotTop[l], SlotWidth[l], SlotHeight[l], SlotStart[l],
                 Copy::kToScreen);
  WindowDepth = l - 1;
  return true;
}

void WindowStack::DrawFrame(int x1, int y1, int x2, int y2, int frameRole, int titleRole,
                            const std::string& title) {
  screen_.ShowCursor(false);
  const int w = x2 - x1 + 1;
  const int t = static_cast<int>(title.size());
  // The 4 stands for two corners and a blank on either side of the title. A width of 20 with
  // "Input" leaves 11, split into 6 before and 5 after. A negative rest means the title does not
  // fit, and nothing is drawn.
  const int spare = w - t - 4;
  if (spare < 0 || w < 2) {
    errors_.Fail(err::kIllegalFunctionCall);
    return;
  }
  const int left = (spare + 1) / 2;  // the odd "=" goes to the left
  const int right = spare / 2;
  // Each line is built by appending to one string: GCC 12 at -O3 warns falsely (-Wrestrict)
  // on "x" + std::string&&, which inserts in front of a temporary.
  auto line = [](const char* first, int n, const char* middle, const char* last) {
    std::string out = first;
    for (int i = 0; i < n; ++i) out += middle;
    out += last;
    return out;
  };
  // Box-drawing characters of code page 437.
  const char* horiz = "\xCD";
  const char* vert = "\xBA";
  out_.PrintAt(x1, y1, frameRole, line("\xC9", left, horiz, " "));
  // Position 0, 0 goes on from the cursor, so the three writes of the top line must follow one
  // another directly.
  out_.PrintAt(0, 0, titleRole, title);
  out_.PrintAt(0, 0, frameRole, line(" ", right, horiz, "\xBB"));
  for (int row = y1 + 1; row <= y2 - 1; ++row)
    out_.PrintAt(x1, row, frameRole, line(vert, w - 2, " ", vert));
  out_.PrintAt(x1, y2, frameRole, line("\xC8", w - 2, horiz, "\xBC"));
}

bool WindowStack::OpenWindow(int x1, int y1, int x2, int y2, Shadow shadow, int frameRole,
                             int titleRole, int shadowRole, const std::string& title) {
  screen_.ShowCursor(false);
  int right = x2, bottom = y2;
  if (shadow == Shadow::kWith) {
    right = x2 + 2;
    bottom = y2 + 1;
  }
  // Must come before any drawing, and must include the shadow: a box over columns 10 to 20 and
  // rows 5 to 8 saves 13 by 5 cells.
  const bool saved = Save(x1, y1, right - x1 + 1, bottom - y1 + 1);
  DrawFrame(x1, y1, x2, y2, frameRole, titleRole, title);
  if (shadow == Shadow::kWithout) return saved;
  // The shadow rewrites the characters already on the screen in its own role, so they are read
  // back first; columns past the right edge are left out.
  auto chars = [&](int row, int from, int to) {
    std::string t;
    for (int c = from; c <= to && c <= kScreenColumns; ++c)
      t += static_cast<char>(screen_.At(row, c).ch);
    return t;
  };
  for (int r = y1 + 1; r <= y2 + 1 && r <= kScreenRows; ++r)
    if (x2 + 1 <= kScreenColumns) out_.PrintAt(x2 + 1, r, shadowRole, chars(r, x2 + 1, x2 + 2));
  if (y2 + 1 <= kScreenRows && x1 + 2 <= kScreenColumns)
    out_.PrintAt(x1 + 2, y2 + 1, shadowRole, chars(y2 + 1, x1 + 2, x2 + 2));
  return saved;
}

bool WindowStack::OpenDialog(int x1, int y1, int x2, int y2, int frameRole, int titleRole,
                             int shadowRole, const std::string& title) {
  DialogLeft = x1;
  DialogTop = y1;
  DialogRight = x2;
  DialogBottom = y2;
  const bool saved =
      OpenWindow(x1, y1, x2, y2, Shadow::kWith, frameRole, titleRole, shadowRole, title);
  // Has to be set before OpenTextArea, which fills the area with this colour.
  DialogColour = frameRole;
  OpenTextArea();
  return saved;
}

// Meant to run once per dialog, because each call moves the borders in by another cell.
void WindowStack::OpenTextArea() {
  ++DialogLeft;
  ++DialogTop;
  --DialogRight;
  --DialogBottom;
  screen_.FillBlank(DialogTop, DialogLeft, DialogBottom, DialogRight,
                    static_cast<std::uint8_t>(state_.colour(DialogColour) & 127));
  TextColumn = 1;
  TextRow = 1;
}

void WindowStack::WriteText(const std::string& text, int role, Stay stay) {
  screen_.ShowCursor(false);
  const int w = DialogRight - DialogLeft + 1;
  const int h = DialogBottom - DialogTop + 1;
  // The last column stays free: in an area 10 wide, column 2 leaves room for 8 characters, in
  // columns 2 to 9. Longer text is cut without an error. At column 10 nothing is printed, and
  // beyond that the call fails.
  const int room = w - TextColumn;
  if (room < 0) {
    errors_.Fail(err::kIllegalFunctionCall);
    return;
  }
  std::string t = text;
  if (static_cast<int>(t.size()) > room) t.resize(static_cast<std::size_t>(room));
  // An empty text prints nothing but can still end the line, which is how the boxes make blank
  // lines.
  if (!t.empty()) out_.PrintAt(DialogLeft + TextColumn - 1, DialogTop + TextRow - 1, role, t);
  TextColumn += static_cast<int>(t.size());
  if (stay == Stay::kNewLine) {
    TextColumn = 1;
    ++TextRow;
  }
  // The row stays at the bottom while the area scrolls, so a row remembered before the scroll no
  // longer points at the same text.
  if (TextRow > h) {
    TextRow = h;
    screen_.ScrollUp(DialogTop, DialogLeft, DialogBottom, DialogRight,
                     static_cast<std::uint8_t>(state_.colour(DialogColour) & 127));
  }
}

}  // namespace olma
