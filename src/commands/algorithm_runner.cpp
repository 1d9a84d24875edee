#include "commands/algorithm_runner.h"

#include <exception>

#include "app/program.h"
#include "console/cp437.h"
#include "platform/error_numbers.h"
#include "ui/numbers.h"

namespace olma {

namespace {

// A working value as it goes into the work file: rounded, in the standard number-to-text form.
std::string WorkFileLine(const std::string& value) {
  return NumberToText(RoundHalfEven(TextValue(value))) + "\r\n";
}

// Takes the work file away without the error handler, on a way out that must not fail again.
// Only a regular file goes: a child may have put something else in its place.
void DropWorkFile(System& sys, const std::string& path) {
  int fd = -1;
  if (sys.OpenRead(path, fd) != 0) return;
  sys.Close(fd);
  sys.Delete(path);
}

}  // namespace

void AlgorithmRunner::RunAlgorithm() {
  Globals& g = p_.g;
  TextOutput& o = p_.out;
  TextScreen& screen = p_.console.text();
  System& sys = p_.sys;

  o.ShowStatus(3);

  int number = 0;
  if (!ToInt16(TextValue(g.AlgorithmNumber), number)) {
    p_.errors.Fail(err::kOverflow);
    return;
  }
  AlgorithmProgram = g.NumberedFilePrefix + FormatNumber(number, 3) + ".exe";

  if (!o.FileExists(AlgorithmProgram)) {
    p_.boxes.WarningBox("File with algoritm not found !");
    return;
  }

  // Every step of writing the work file is probed: a failure is this command's own message,
  // never the error line.
  const std::string cantCreate = "Can't create work file !";
  int fd = -1;
  g.ErrorProbe = 1;
  p_.errors.Step([&] { return sys.Create(g.WorkFileName, fd); });
  if (g.ErrorProbe == 0) {
    p_.boxes.WarningBox(cantCreate);
    return;
  }
  for (const std::string* value : {&g.BeginNumber, &g.EndNumber}) {
    const std::string line = WorkFileLine(*value);
    p_.errors.Step([&] { return sys.Write(fd, line); });
    if (g.ErrorProbe == 0) {
      if (sys.Close(fd) != 0) sys.CloseAll();
      p_.boxes.WarningBox(cantCreate);
      return;
    }
  }
  p_.errors.Step([&] { return sys.Close(fd); });
  if (g.ErrorProbe == 0) {
    sys.CloseAll();
    p_.boxes.WarningBox(cantCreate);
    return;
  }
  g.ErrorProbe = 0;

  // A run cut off on its way (a signal that ends the program, Quit or Begin on the error line)
  // takes its work file with it; a finished run decides about the file below.
  struct WorkFileGuard {
    System& sys;
    const std::string& path;
    bool armed = true;
    ~WorkFileGuard() {
      if (armed && std::uncaught_exceptions() > 0) DropWorkFile(sys, path);
    }
  } workFileGuard{sys, g.WorkFileName};

  const int cursorColumn = screen.cursorColumn();
  const int cursorRow = screen.cursorRow();
  const int depth = p_.windows.WindowDepth;
  p_.windows.Save(1, 1, 80, 25);
  const bool saved = p_.windows.WindowDepth > depth;

  o.SetColour(43);
  screen.MoveCursor(1, 1);
  screen.Clear();
  o.PrintAt(1, 1, 43, "Running program");
  // The path is file-system bytes; the screen shows code page 437.
  const std::string shown = cp437::Utf8ToText(AlgorithmProgram, '?').value_or(AlgorithmProgram);
  o.PrintAt(17, 1, 42, shown);
  o.PrintAt(1, 2, 43, "");
  screen.ShowCursor(true);

  // The terminal belongs to the child only while it runs, so an error line about a child that
  // cannot be started is shown, and answered, on our own screen.
  p_.errors.Step([&] {
    // A retry after the error line starts the child's output at row 2 again.
    o.SetColour(43);
    screen.MoveCursor(2, 1);
    screen.ShowCursor(true);
    p_.console.BeginChild();
    const int result = sys.RunChild(AlgorithmProgram);
    p_.console.EndChild();
    return result;
  });

  o.PrintAt(1, 25, 43, "Press any key to continue !");
  KeyResult key;
  p_.keys.GetKey(key);
  // A hot key pressed here is acted on by the command loop after this command.
  const int abortCode = g.AbortCode;
  const int pendingMenu = g.PendingMenu;
  const int pendingCommand = g.PendingCommand;

  o.PrintAt(1, 25, 43, std::string(40, ' '));
  if (saved) p_.windows.Restore();
  screen.MoveCursor(cursorRow, cursorColumn);
  screen.ShowCursor(false);

  workFileGuard.armed = false;
  // Only the absence of any file counts as success: a folder or a pipe at the work file's
  // name is not the work file gone. What is not a file is not ours to delete.
  const bool leftFile = o.FileExists(g.WorkFileName);
  if (leftFile || sys.NameTaken(g.WorkFileName)) {
    if (leftFile) p_.errors.Step([&] { return sys.Delete(g.WorkFileName); });
    // The Warning box waits for a key of its own, which would otherwise swallow the hot key.
    g.AbortCode = 0;
    p_.boxes.WarningBox("Something was wrong while solving !");
    if (g.AbortCode != 1 && abortCode == 1) {
      g.AbortCode = abortCode;
      g.PendingMenu = pendingMenu;
      g.PendingCommand = pendingCommand;
    }
  }
}

}  // namespace olma
