#include "ui/error_line.h"

#include <array>
#include <cstring>

#include "platform/system.h"
#include "screen/console.h"
#include "ui/colour_roles.h"
#include "ui/keys.h"
#include "ui/mouse.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"
#include "ui/window_stack.h"

namespace olma {

namespace {
constexpr int kRow = 25;
// The message field; the answers follow from two columns after it.
constexpr int kMessageWidth = 55;
}  // namespace

void EndProgram(Console& console, System& sys) {
  console.LeaveGraphics();
  console.text().SetColours(7, 0);
  console.text().Clear();
  sys.CloseAll();
  throw ProgramEnd{};
}

ErrorHandler::Answer ErrorLine::Show(int number, int location) {
  using Answer = ErrorHandler::Answer;
  TextScreen& screen = console_.text();

  screen.ShowCursor(false);
  const std::string savedTopic = state_.helpTopic();
  keys_.Beep();
  // When the window stack cannot take the row (itself a failure, skipped while the line is
  // active), a copy of our own still gives the status line back.
  std::array<Cell, kScreenColumns> row25;
  for (int c = 1; c <= kScreenColumns; ++c) row25[c - 1] = screen.At(kRow, c);
  const bool onStack = windows_.Save(1, kRow, kScreenColumns, 1);
  auto restoreRow = [&] {
    if (onStack) {
      windows_.Restore();
    } else {
      for (int c = 1; c <= kScreenColumns; ++c) screen.Put(kRow, c, row25[c - 1]);
    }
  };

  std::string message = " Error" + NumberToText(static_cast<long long>(number)) +
                        " at Adr =" + NumberToText(static_cast<long long>(location)) + " ";
  message.resize(kMessageWidth, ' ');
  out_.PrintAt(1, kRow, role::kErrorLine, message);
  int column = kMessageWidth + 2;
  for (const char* answer : {"Quit", "Retry", "Ignore", "Begin"}) {
    out_.PrintAt(column - 1, kRow, role::kErrorLine, " ");
    out_.PrintAt(column, kRow, role::kErrorLineLetter, std::string(1, answer[0]));
    out_.PrintAt(column + 1, kRow, role::kErrorLine, answer + 1);
    column += static_cast<int>(std::strlen(answer)) + 1;
  }
  out_.PrintAt(column - 1, kRow, role::kErrorLine, " ");

  // A press on an answer is its letter.
  MouseScope mouse(keys_, [](const MouseEvent& event) {
    std::vector<KeyResult> keys;
    if (!event.press() || event.row != kRow) return keys;
    int first = kMessageWidth + 2;
    for (const char* answer : {"Quit", "Retry", "Ignore", "Begin"}) {
      const int last = first + static_cast<int>(std::strlen(answer)) - 1;
      if (event.column >= first && event.column <= last) keys.push_back(CharKey(answer[0]));
      first = last + 2;
    }
    return keys;
  });

  while (true) {
    state_.SetHelpTopic(0, 0, 1);
    KeyResult key;
    keys_.GetKey(key);
    // A global hot key pressed here is not passed on.
    state_.DropHotKey();
    state_.RestoreHelpTopic(savedTopic);
    switch (key.code) {
      case 'Q':
      case 'q':
        EndProgram(console_, sys_);
      case 'R':
      case 'r':
        restoreRow();
        return Answer::kRetry;
      case 'I':
      case 'i':
        restoreRow();
        return Answer::kSkip;
      case 'B':
      case 'b':
        restoreRow();
        throw ProgramEnd{beginProgram_};
      default:
        keys_.Beep();
        break;
    }
  }
}

}  // namespace olma
