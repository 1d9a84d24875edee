#include "commands/shell.h"

#include "app/program.h"
#include "commands/about.h"

namespace olma {

void ShellEscape::DosShell() {
  TextScreen& screen = p_.console.text();
  TextOutput& o = p_.out;
  const int column = screen.cursorColumn();
  const int row = screen.cursorRow();
  p_.windows.Save(1, 1, 80, 25);
  o.PrintAt(0, 0, 28, "");
  screen.Clear();
  o.PrintAt(1, 1, 28, "Type");
  // Linux shells know only the lower-case command.
  o.PrintAt(6, 1, 27, "exit");
  o.PrintAt(11, 1, 28, std::string("to Return to ") + AuthorSurname2 + " Program ...");
  screen.MoveCursor(2, 1);
  screen.ShowCursor(true);
  // The terminal is the shell's only while it runs, so a shell that cannot be started is
  // reported on our own screen and a retry hands the terminal over again.
  p_.errors.Step([&] {
    p_.console.BeginChild();
    const int result = p_.sys.RunShell();
    p_.console.EndChild();
    return result;
  });
  // Whatever the shell's programs did to the display, start again from a known text mode.
  screen.SetTextMode(40);
  p_.ResetTextScreen();
  p_.windows.Restore();
  screen.MoveCursor(row, column);
  screen.ShowCursor(false);
}

}  // namespace olma
