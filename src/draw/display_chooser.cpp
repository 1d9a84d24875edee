/*
 * Asks two kinds of question in a dialog box, a Yes/No pair and a list, and hands the choice back
 * through a reference argument. Both methods open the box, paint its fixed parts, then run two
 * nested loops: the inner one waits for a key that matters, the outer one repaints the highlight
 * after a move. The mouse has no path of its own, as its events are turned into the keys the inner
 * loop already knows. Each way out passes through Restore, which pairs with OpenDialog.
 */
#include "draw/display_chooser.h"

#include <algorithm>

#include "screen/key.h"
#include "ui/colour_roles.h"
#include "ui/keys.h"
#include "ui/mouse.h"
#include "ui/window_stack.h"

namespace olma {

namespace {

// Writes at a position of the current text area, staying on the line.
void WriteAt(WindowStack& w, int column, int row, const std::string& text, int role) {
  w.TextColumn = column;
  w.TextRow = row;
  w.WriteText(text, role, Stay::kOnLine);
}

}  // namespace

Abort DisplayChooser::AskYesNo(int& answer, const std::string& question) {
  Abort abort = Abort::kNone;
  // Room for the question with a blank on either side, and at least 15 columns, since the button
  // row with its shadows needs 14. A question of 21 characters gives l = 23 and a box 25 columns
  // wide with its frame.
  const int l = std::max(static_cast<int>(question.size()), 13) + 2;
  const int left = WindowStack::CentredLeft(l);
  windows_.OpenDialog(left, 9, left + l + 1, 15, role::kYesNoFrame, role::kYesNoTitle,
                      role::kYesNoShadow, "Choose");

  WriteAt(windows_, 1, 2, " ", role::kYesNoFrame);
  windows_.WriteText(question, role::kYesNoQuestion, Stay::kOnLine);
  // The buttons: green bars with red hot letters and black half-block shadows (220 and 223).
  WriteAt(windows_, 1, 4, " ", role::kYesNoFrame);
  windows_.WriteText(" Y", role::kYesNoButtonHot, Stay::kOnLine);
  windows_.WriteText("es", role::kYesNoButton, Stay::kOnLine);
  windows_.WriteText(" ", role::kYesNoButtonHot, Stay::kOnLine);
  windows_.WriteText("\xDC", role::kYesNoButtonShadow, Stay::kOnLine);
  windows_.WriteText("  ", role::kYesNoFrame, Stay::kOnLine);
  windows_.WriteText(" N", role::kYesNoButtonHot, Stay::kOnLine);
  windows_.WriteText("o", role::kYesNoButton, Stay::kOnLine);
  windows_.WriteText(" ", role::kYesNoButtonHot, Stay::kOnLine);
  windows_.WriteText("\xDC", role::kYesNoButtonShadow, Stay::kOnLine);
  // The lower shadows lie one column right of their buttons: columns 3 to 7 under Yes at 2 to 6,
  // and 11 to 14 under No at 10 to 13.
  WriteAt(windows_, 1, 5, "  \xDF\xDF\xDF\xDF\xDF   \xDF\xDF\xDF\xDF", role::kYesNoButtonShadow);

  if (answer != 0 && answer != 1) answer = 0;
  // A press on a button is its letter; anywhere outside the box it is Esc.
  const int areaLeft = windows_.DialogLeft, areaTop = windows_.DialogTop;
  // Text column c is screen column areaLeft + c - 1, so Yes at columns 2 to 6 is hit from areaLeft
  // + 1 to areaLeft + 5, and text row 4 is areaTop + 3. Moving a button means changing these
  // numbers too. A press inside the box but off the buttons gives no key.
  MouseScope mouse(keys_, [=](const MouseEvent& event) -> std::vector<KeyResult> {
    if (!event.press()) return {};
    const int row = areaTop + 3;
    if (event.within(areaLeft + 1, row, areaLeft + 5, row)) return {CharKey('Y')};
    if (event.within(areaLeft + 9, row, areaLeft + 12, row)) return {CharKey('N')};
    if (!event.within(left, 9, left + l + 1, 15)) return {CharKey(chr::kEsc)};
    return {};
  });
  while (true) {
    // Just the letters after the hot one change colour, so Y and N keep theirs in either state.
    WriteAt(windows_, 4, 4, "es", answer == 0 ? role::kYesNoButtonCurrent : role::kYesNoButton);
    WriteAt(windows_, 12, 4, "o", answer == 1 ? role::kYesNoButtonCurrent : role::kYesNoButton);
    KeyResult key;
    bool close = false;
    while (!close) {
      // After a hot key the answer stays at the button highlighted then, so the caller has to look
      // at the returned Abort first.
      if (keys_.GetKey(key) == Abort::kHotKey) {
        abort = Abort::kHotKey;
        close = true;
      } else if (key.code == 'Y' || key.code == 'y') {
        answer = 0;
        close = true;
      } else if (key.code == 'N' || key.code == 'n') {
        answer = 1;
        close = true;
      } else if (key.code == chr::kEsc) {
        answer = 2;
        close = true;
      } else if (key.code == chr::kEnter || key.scan == scan::kDown) {
        close = true;
      } else if (key.code == chr::kTab || key.scan == scan::kShiftTab || key.scan == scan::kLeft ||
                 key.scan == scan::kRight) {
        // The answer is 0 or 1 here, since 2 is set only on closing, so this swaps the two. The
        // break leaves close false, and the outer loop repaints the buttons.
        answer = 1 - answer;
        break;
      } else {
        keys_.Beep();
      }
    }
    if (close) break;
  }
  windows_.Restore();
  return abort;
}

Abort DisplayChooser::ChooseFromList(int& selection, int lastIndex,
                                     const std::array<std::string, kDisplaySlots>& names,
                                     const std::string& question) {
  Abort abort = Abort::kNone;
  // Never index past the table, whatever the caller passes.
  lastIndex = std::clamp(lastIndex, 0, kDisplaySlots - 1);
  int longest = 0;
  for (int k = 0; k <= lastIndex; ++k)
    longest = std::max(longest, static_cast<int>(names[k].size()));
  int width = std::max(static_cast<int>(question.size()), longest);
  // Six columns are the least, as many as the title has letters; the 4 added are two blanks on
  // each side of the text.
  if (width < 6) width = 6;
  width += 4;
  const int height = lastIndex + 5;
  // Centres the box about row 12. With three entries lastIndex is 2, height 7, top 9 and bottom
  // 17, and the entries take text rows 4 to 6.
  const int top = 12 - height / 2;
  const int bottom = top + height + 1;
  const int left = WindowStack::CentredLeft(width);
  windows_.OpenDialog(left, top, left + width + 1, bottom, role::kListFrame, role::kListTitle,
                      role::kListShadow, "Choose");

  WriteAt(windows_, 1, 2, "  ", role::kListFrame);
  windows_.WriteText(question, role::kListQuestion, Stay::kOnLine);
  for (int k = 0; k <= lastIndex; ++k)
    WriteAt(windows_, 2, 4 + k, " " + names[k], role::kListEntry);

  auto drawEntry = [&](int k, int role) {
    if (k < 0 || k > lastIndex) return;
    // Padding to the longest name gives the highlight bar one width on every entry; longest covers
    // all the names shown, so pad cannot be negative.
    const int pad = longest - static_cast<int>(names[k].size());
    WriteAt(windows_, 2, 4 + k,
            " " + names[k] + std::string(static_cast<std::size_t>(pad), ' ') + " ", role);
  };

  if (selection > lastIndex) selection = 0;
  // Over an entry the highlight follows the mouse and a press chooses it; outside the box a
  // press is Esc.
  const int areaLeft = windows_.DialogLeft, areaTop = windows_.DialogTop,
            areaRight = windows_.DialogRight;
  // The selection is captured by reference, because a move is counted from the entry highlighted
  // at that moment: pointing at entry 3 while 1 is current asks for Moves(2). For a press the
  // moves go before Enter, so that Enter takes the entry pressed.
  MouseScope mouse(keys_, [&, areaLeft, areaTop, areaRight](const MouseEvent& event) {
    std::vector<KeyResult> keys;
    const int entry = event.row - (areaTop + 3);
    const bool onEntry =
        entry >= 0 && entry <= lastIndex && event.within(areaLeft, event.row, areaRight, event.row);
    if (event.kind == MouseEvent::Kind::kMotion && onEntry) return Moves(entry - selection);
    if (!event.press()) return keys;
    if (onEntry) {
      keys = Moves(entry - selection);
      keys.push_back(CharKey(chr::kEnter));
    } else if (!event.within(left, top, left + width + 1, bottom)) {
      keys.push_back(CharKey(chr::kEsc));
    }
    return keys;
  });
  // A negative selection from the caller is still negative here; the loop then wraps it to the
  // last entry, and drawEntry ignores the old index.
  int highlighted = selection;
  while (true) {
    // Up from entry 0 gives -1 and goes to the last entry; Down from the last goes to 0.
    if (selection > lastIndex) selection = 0;
    if (selection < 0) selection = lastIndex;
    if (selection != highlighted) {
      drawEntry(highlighted, role::kListEntry);
      highlighted = selection;
    }
    drawEntry(selection, role::kListCurrent);
    KeyResult key;
    bool close = false, moved = false;
    while (!close && !moved) {
      if (keys_.GetKey(key) == Abort::kHotKey) {
        abort = Abort::kHotKey;
        close = true;
      } else if (key.scan == scan::kUp) {
        --selection;
        moved = true;
      } else if (key.scan == scan::kDown) {
        ++selection;
        moved = true;
      } else if (key.scan == scan::kHome) {
        selection = 0;
        moved = true;
      } else if (key.scan == scan::kEnd) {
        selection = lastIndex;
        moved = true;
      } else if (key.code == chr::kEnter) {
        close = true;
      } else if (key.code == chr::kEsc) {
        // Closing at once keeps the -1 for the caller, as another pass of the outer loop would
        // wrap it to the last entry.
        selection = -1;
        close = true;
      } else {
        keys_.Beep();
      }
    }
    if (close) break;
  }
  windows_.Restore();
  return abort;
}

}  // namespace olma
