/*
 * Edits one line of text in a fixed-width field, either where the window stack's text cursor
 * stands or in a small framed box. The box method opens a dialog, writes the prompt and leaves
 * that text cursor at the field, from which the editor takes its column and row. A loop then
 * places the cursor, waits for a key and changes the text and the screen together. Mouse presses
 * come out of the same key wait, translated into keys. Enter, Esc and a global hot key end the
 * loop; the caller learns of Esc from `cancelled`, not from the returned code.
 */
#include "ui/line_editor.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "screen/key.h"
#include "screen/text_screen.h"
#include "ui/colour_roles.h"
#include "ui/keys.h"
#include "ui/mouse.h"
#include "ui/text_output.h"
#include "ui/window_stack.h"

namespace olma {

namespace {

// Two presses on the same cell of the field within this time are a double click.
constexpr std::chrono::milliseconds kDoubleClick{500};

// In kDigits a minus sign or a decimal point is refused, so typing can add nothing but unsigned
// digits.
bool Accepted(EditMode mode, const KeyResult& key) {
  if (key.scan != 0) return false;
  if (mode == EditMode::kDigits) return key.code >= '0' && key.code <= '9';
  return key.code >= 32 && key.code <= 254;
}

}  // namespace

// `text` is edited in place, so after Esc or a hot key it holds what was typed so far; a caller
// that wants the old value back must keep a copy. The cursor position is 1-based and stays within
// 1 to min(length + 1, m), so in a full field it rests on the last character.
Abort LineEditor::EditLine(std::string& text, EditMode mode, int maximum, int& cancelled,
                           int textRole, int fillRole) {
  TextScreen& screen = screen_;
  const int m = maximum;
  screen.ShowCursor(true);
  cancelled = 0;
  const int fieldStart = windows_.TextColumn;
  bool insert = true;
  // While this is set, the first accepted character replaces the whole initial text. With "abc" in
  // a field of 10, typing x gives "x", but Left and then x gives "abxc".
  bool fresh = false;
  int position = 1;
  auto length = [&] { return static_cast<int>(text.size()); };
  Abort abort = Abort::kNone;

  if (!text.empty()) {
    fresh = true;
    windows_.WriteText(text, textRole, Stay::kOnLine);
    position = std::min(length() + 1, m);
  }
  windows_.WriteText(Blanks(m - length()), fillRole, Stay::kOnLine);

  // A press in the field puts the editing cursor there, as Home and Right would, and a second
  // one soon after at the same place is Enter; outside the box a press is Esc, as in the other
  // boxes, and on the rest of the box (its frame and title, the prompt) nothing.
  const int fieldRow = windows_.DialogTop + windows_.TextRow - 1;
  // Both parts count from 1, hence the - 1: a text area from screen column 31 and a field at text
  // column 2 give screen column 32.
  const int fieldColumn = windows_.DialogLeft + fieldStart - 1;
  // The Dialog fields describe the inside of the frame, so one cell outward is the frame itself.
  // The shadow lies beyond it, and a press there counts as outside.
  const int boxLeft = windows_.DialogLeft - 1, boxTop = windows_.DialogTop - 1;
  const int boxRight = windows_.DialogRight + 1, boxBottom = windows_.DialogBottom + 1;
  std::optional<std::chrono::steady_clock::time_point> lastPress;
  int lastColumn = 0;
  // The handler holds its own copies, and `mutable` lets lastPress and lastColumn carry over from
  // one event to the next.
  MouseScope mouse(keys_, [=](const MouseEvent& event) mutable {
    std::vector<KeyResult> keys;
    if (!event.press()) return keys;
    if (!event.within(boxLeft, boxTop, boxRight, boxBottom)) return std::vector{CharKey(chr::kEsc)};
    if (!event.within(fieldColumn, fieldRow, fieldColumn + m - 1, fieldRow)) {
      // A press elsewhere in the box breaks the pair, so two field presses around it are not a
      // double click.
      lastPress.reset();
      return keys;
    }
    const auto now = std::chrono::steady_clock::now();
    if (lastPress && event.column == lastColumn && now - *lastPress <= kDoubleClick) {
      lastPress.reset();
      return std::vector{CharKey(chr::kEnter)};
    }
    lastPress = now;
    lastColumn = event.column;
    // A press three cells into the field gives Home and three Rights, hence position 4. With "ab"
    // in the field the third Right is undone by validate and the cursor stops at 3.
    keys.push_back(ScanKey(scan::kHome));
    keys.insert(keys.end(), static_cast<std::size_t>(event.column - fieldColumn),
                ScanKey(scan::kRight));
    return keys;
  });

  while (true) {
    // Set anew from the position in each round, so the drawing below may leave the column wherever
    // its last write ended.
    windows_.TextColumn = fieldStart + position - 1;
    const int remembered = position;
    // Every cursor key ends the fresh state, even when the cursor cannot move.
    auto validate = [&] {
      fresh = false;
      // The step is made first and undone here if it went too far: overwriting the last character
      // of a full field of 3 moves the position to 4, and it goes back to 3.
      if (position < 1 || position > m || position > length() + 1) position = remembered;
    };
    screen.MoveCursor(windows_.DialogTop + windows_.TextRow - 1,
                      windows_.DialogLeft + windows_.TextColumn - 1);
    // WriteText hides the cursor, so it has to be shown again before the wait.
    screen.ShowCursor(true);

    KeyResult key;
    abort = keys_.GetKey(key);

    if (abort == Abort::kHotKey) break;
    if (key.code == chr::kEnter) break;
    if (key.code == chr::kEsc) {
      cancelled = 1;
      break;
    }
    switch (key.scan) {
      case scan::kNotInCodePage:
        // A typed character the field cannot hold: the user must hear that it was not taken.
        keys_.Beep();
        continue;
      case scan::kLeft:
        --position;
        validate();
        continue;
      case scan::kRight:
        ++position;
        validate();
        continue;
      case scan::kHome:
        position = 1;
        validate();
        continue;
      case scan::kEnd:
        position = std::min(length() + 1, m);
        validate();
        continue;
      case scan::kIns:
        insert = !insert;
        validate();
        continue;
      case scan::kDel:
        if (position == length() + 1) continue;
        fresh = false;
        text.erase(static_cast<std::size_t>(position - 1), 1);
        // The tail is redrawn one cell further left and a blank covers its old last cell: deleting
        // b from "abc" writes "c" and then a blank.
        windows_.WriteText(text.substr(static_cast<std::size_t>(position - 1)), textRole,
                           Stay::kOnLine);
        windows_.WriteText(" ", fillRole, Stay::kOnLine);
        validate();
        continue;
      default:
        break;
    }
    if (key.code == chr::kBackspace) {
      if (position == 1) continue;
      text.erase(static_cast<std::size_t>(position - 2), 1);
      // The column steps back before drawing, because the tail now starts where the deleted
      // character stood.
      --windows_.TextColumn;
      windows_.WriteText(text.substr(static_cast<std::size_t>(position - 2)), textRole,
                         Stay::kOnLine);
      windows_.WriteText(" ", fillRole, Stay::kOnLine);
      --position;
      validate();
      continue;
    }
    if (key.code == chr::kCtrlY) {
      fresh = false;
      text.clear();
      position = 1;
      windows_.TextColumn = fieldStart;
      windows_.WriteText(Blanks(m), fillRole, Stay::kOnLine);
      validate();
      continue;
    }
    if (Accepted(mode, key)) {
      const std::string c(1, static_cast<char>(key.code));
      if (fresh) {
        fresh = false;
        text.clear();
        windows_.TextColumn = fieldStart;
        windows_.WriteText(Blanks(m), fillRole, Stay::kOnLine);
        // Writing the blanks moved the column to the end of the field, so it must go back before
        // the new character is drawn.
        windows_.TextColumn = fieldStart;
        position = 1;
      }
      // The position does not exceed m, so being one past the text means that there is still room
      // to append.
      if (position == length() + 1) {
        windows_.WriteText(c, textRole, Stay::kOnLine);
        text += c;
        ++position;
        validate();
      } else if (!insert) {
        text[static_cast<std::size_t>(position - 1)] = c[0];
        windows_.WriteText(c, textRole, Stay::kOnLine);
        ++position;
        validate();
      } else if (length() + 1 > m) {
        // A full field in insert mode refuses the character.
        position = remembered;
      } else {
        text.insert(static_cast<std::size_t>(position - 1), c);
        windows_.WriteText(text.substr(static_cast<std::size_t>(position - 1)), textRole,
                           Stay::kOnLine);
        ++position;
        validate();
      }
      continue;
    }
    // Any other key changes nothing.
    position = remembered;
  }
  screen.ShowCursor(false);
  return abort == Abort::kHotKey ? Abort::kHotKey : Abort::kNone;
}

Abort LineEditor::InputDialog(const std::string& prompt, int maximum, std::string& text,
                              int& cancelled, EditMode mode) {
  // Two cells more than the longer part: the blank in front and the last column, which WriteText
  // leaves free. A prompt of 12 and a maximum of 8 give n = 14 and a box 16 columns wide.
  const int n = std::max(maximum, static_cast<int>(prompt.size())) + 2;
  const int left = WindowStack::CentredLeft(n);
  windows_.OpenDialog(left, 10, left + n + 1, 15, role::kInputFrame, role::kInputTitle,
                      role::kInputShadow, "Input");
  windows_.WriteText("", role::kInputFrame, Stay::kNewLine);
  windows_.WriteText(" " + prompt, role::kInputFrame, Stay::kNewLine);
  windows_.WriteText(" ", role::kInputFrame, Stay::kOnLine);
  // The field starts at the current text column, here 2, so nothing may be written between the
  // blank and this call.
  const Abort abort =
      EditLine(text, mode, maximum, cancelled, role::kInputField, role::kInputField);
  windows_.Restore();
  return abort;
}

}  // namespace olma
