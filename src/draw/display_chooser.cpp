#include "draw/display_chooser.h"

#include <algorithm>

#include "app/program.h"
#include "console/key.h"

namespace olma {

namespace {

// Writes at a position of the current text area, staying on the line.
void WriteAt(WindowStack& w, int column, int row, const std::string& text, int role) {
  w.TextColumn = column;
  w.TextRow = row;
  w.WriteText(text, role, 1);
}

}  // namespace

void DisplayChooser::AskYesNo(int& answer, const std::string& question) {
  WindowStack& w = p_.windows;
  const int l = std::max(static_cast<int>(question.size()), 13) + 2;
  const int left = WindowStack::CentredLeft(l);
  w.OpenDialog(left, 9, left + l + 1, 15, 44, 45, 46, "Choose");

  WriteAt(w, 1, 2, " ", 44);
  w.WriteText(question, 47, 1);
  // The buttons: green bars with red hot letters and black half-block shadows (220 and 223).
  WriteAt(w, 1, 4, " ", 44);
  w.WriteText(" Y", 48, 1);
  w.WriteText("es", 49, 1);
  w.WriteText(" ", 48, 1);
  w.WriteText("\xDC", 50, 1);
  w.WriteText("  ", 44, 1);
  w.WriteText(" N", 48, 1);
  w.WriteText("o", 49, 1);
  w.WriteText(" ", 48, 1);
  w.WriteText("\xDC", 50, 1);
  WriteAt(w, 1, 5, "  \xDF\xDF\xDF\xDF\xDF   \xDF\xDF\xDF\xDF", 50);

  if (answer != 0 && answer != 1) answer = 0;
  while (true) {
    WriteAt(w, 4, 4, "es", answer == 0 ? 51 : 49);
    WriteAt(w, 12, 4, "o", answer == 1 ? 51 : 49);
    KeyResult key;
    bool close = false;
    while (!close) {
      p_.keys.GetKey(key);
      if (p_.g.AbortCode == 1) {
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
        answer = 1 - answer;
        break;
      } else {
        p_.keys.Beep();
      }
    }
    if (close) break;
  }
  w.Restore();
}

void DisplayChooser::ChooseFromList(int& selection, int lastIndex,
                                    const std::array<std::string, kDisplaySlots>& names,
                                    const std::string& question) {
  WindowStack& w = p_.windows;
  // Never index past the table, whatever the caller passes.
  lastIndex = std::clamp(lastIndex, 0, kDisplaySlots - 1);
  int longest = 0;
  for (int k = 0; k <= lastIndex; ++k)
    longest = std::max(longest, static_cast<int>(names[k].size()));
  int width = std::max(static_cast<int>(question.size()), longest);
  if (width < 6) width = 6;
  width += 4;
  const int height = lastIndex + 5;
  const int top = 12 - height / 2;
  const int bottom = top + height + 1;
  const int left = WindowStack::CentredLeft(width);
  w.OpenDialog(left, top, left + width + 1, bottom, 52, 53, 54, "Choose");

  WriteAt(w, 1, 2, "  ", 52);
  w.WriteText(question, 55, 1);
  for (int k = 0; k <= lastIndex; ++k) WriteAt(w, 2, 4 + k, " " + names[k], 56);

  auto drawEntry = [&](int k, int role) {
    if (k < 0 || k > lastIndex) return;
    const int pad = longest - static_cast<int>(names[k].size());
    WriteAt(w, 2, 4 + k, " " + names[k] + std::string(static_cast<std::size_t>(pad), ' ') + " ",
            role);
  };

  if (selection > lastIndex) selection = 0;
  int highlighted = selection;
  while (true) {
    if (selection > lastIndex) selection = 0;
    if (selection < 0) selection = lastIndex;
    if (selection != highlighted) {
      drawEntry(highlighted, 56);
      highlighted = selection;
    }
    drawEntry(selection, 57);
    KeyResult key;
    bool close = false, moved = false;
    while (!close && !moved) {
      p_.keys.GetKey(key);
      if (p_.g.AbortCode == 1) {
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
        selection = -1;
        close = true;
      } else {
        p_.keys.Beep();
      }
    }
    if (close) break;
  }
  w.Restore();
}

}  // namespace olma
