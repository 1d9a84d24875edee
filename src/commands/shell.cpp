#include "commands/shell.h"

#include "commands/about.h"
#include "errors/error_handler.h"
#include "platform/system.h"
#include "screen/console.h"
#include "ui/colour_roles.h"
#include "ui/text_output.h"
#include "ui/window_stack.h"

namespace olma {

void ShellEscape::DosShell() {
  TextScreen& screen = console_.text();
  const int column = screen.cursorColumn();
  const int row = screen.cursorRow();
  windows_.Save(1, 1, 80, 25);
  out_.PrintAt(0, 0, role::kShellText, "");
  screen.Clear();
  out_.PrintAt(1, 1, role::kShellText, "Type");
  // Linux shells know only the lower-case command.
  out_.PrintAt(6, 1, role::kShellEmphasis, "exit");
  out_.PrintAt(11, 1, role::kShellText,
               std::string("to Return to ") + AuthorSurname2 + " Program ...");
  screen.MoveCursor(2, 1);
  screen.ShowCursor(true);
  // The terminal is the shell's only while it runs, so a shell that cannot be started is
  // reported on our own screen and a retry hands the terminal over again.
  errors_.Step([&] {
    console_.BeginChild();
    const int result = sys_.RunShell();
    console_.EndChild();
    return result;
  });
  // Whatever the shell's programs did to the display, start again from a known text mode.
  screen.SetTextMode(40);
  ResetTextScreen(console_, out_);
  windows_.Restore();
  screen.MoveCursor(row, column);
  screen.ShowCursor(false);
}

}  // namespace olma
