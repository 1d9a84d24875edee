/*
 * Writes text to the screen in the colours of a role. One method sets the colour, checks the start
 * position, moves the cursor and writes; the status line, the texts with a hot letter and the
 * filled rectangles are built on it. Where a calling place is passed along, a failure deeper down
 * is reported against that caller.
 */
#include "ui/text_output.h"

#include "platform/error_numbers.h"
#include "platform/system.h"
#include "screen/console.h"
#include "ui/toolkit_state.h"

namespace olma {

std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' ');
}

void ResetTextScreen(Console& console, TextOutput& out) {
  console.LeaveGraphics();
  console.text().SetTextMode(80);
  out.SetColour(role::kClear);
  console.text().Clear();
}

void TextOutput::SetColour(int role, SourcePlace where) {
  if (role < 0 || role >= kColourRoles) {
    errors_.Fail(err::kIllegalFunctionCall, where);
    return;
  }
  // One table value packs two colours: 31 gives 15 from the low four bits and 1 from the rest.
  int v = state_.colour(role);
  screen_.SetColours(v & 15, v / 16);
}

void TextOutput::PrintAt(int column, int row, int role, const std::string& text,
                         SourcePlace where) {
  SetColour(role, where);
  screen_.ShowCursor(false);
  // The check covers where the text starts, not where it ends.
  if (column < 0 || column > kScreenColumns || row < 0 || row > kScreenRows) {
    errors_.Fail(err::kIllegalFunctionCall, where);
    return;
  }
  screen_.MoveCursor(row, column);
  if (!text.empty()) screen_.Write(text);
}

void TextOutput::ShowStatus(int index) {
  std::string s = " " + state_.statusText(index) + " ";
  // Padding to the full row wipes what a longer status text left behind.
  if (s.size() < 80) s.append(80 - s.size(), ' ');
  PrintAt(1, 25, role::kStatusLine, s);
}

// `p` counts from 1; 0 or a value past the end gives no hot letter. "Quit" with c = 10 and p = 2
// prints " Q" at 9, "u" at 11 and "it " at 12. `c` must be at least 2, as column 0 would mean the
// cursor's own column.
void TextOutput::PrintHotText(int c, int r, int normalRole, int hotRole, const std::string& t,
                              int p) {
  const int n = static_cast<int>(t.size());
  std::string a, b, rest;
  if (p == 0) {
    a = t;
  } else if (p == 1) {
    if (n >= 1) b = t.substr(0, 1);
    if (n > 1) rest = t.substr(1);
  } else {
    a = t.substr(0, std::min(p - 1, n));
    if (p <= n) b = t.substr(p - 1, 1);
    if (n > p) rest = t.substr(p);
  }
  const int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
  PrintAt(c - 1, r, normalRole, " " + a);
  PrintAt(c + la, r, hotRole, b);
  PrintAt(c + la + lb, r, normalRole, rest + " ");
}

void TextOutput::FillRect(int left, int top, int right, int bottom, int role,
                          const std::string& fill, SourcePlace where) {
  if (right < left || fill.empty()) {
    errors_.Fail(err::kIllegalFunctionCall, where);
    return;
  }
  // The first character of `fill` is the one repeated.
  std::string line(static_cast<std::size_t>(right - left + 1), fill[0]);
  for (int row = top; row <= bottom; ++row) PrintAt(left, row, role, line, where);
}

void TextOutput::FileExists(const std::string& name, int& found) {
  found = 0;
  int fd = -1;
  // Being able to open the file for reading is the test, so the handle is closed at once.
  if (errors_.Probe([&] { return sys_.OpenRead(name, fd); })) {
    found = 1;
    sys_.Close(fd);
  }
}

}  // namespace olma
