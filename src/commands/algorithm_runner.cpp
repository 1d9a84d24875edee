#include "commands/algorithm_runner.h"

#include <cstdlib>
#include <exception>

#include "errors/error_handler.h"
#include "platform/error_numbers.h"
#include "platform/system.h"
#include "platform/user_folder.h"
#include "screen/console.h"
#include "screen/cp437.h"
#include "state/program_state.h"
#include "ui/colour_roles.h"
#include "ui/keys.h"
#include "ui/message_boxes.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"
#include "ui/window_stack.h"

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
  TextScreen& screen = console_.text();
  System& sys = sys_;

  out_.ShowStatus(3);

  int number = 0;
  if (!ToInt16(TextValue(working_.AlgorithmNumber), number)) {
    errors_.Fail(err::kOverflow);
    return;
  }
  AlgorithmProgram = files_.NumberedFilePrefix + FormatNumber(number, 3) + ".exe";

  if (!out_.FileExists(AlgorithmProgram)) {
    boxes_.WarningBox("File with algoritm not found !");
    return;
  }
  // Nothing is run from a folder, or a program file, that another user could have planted or
  // swapped (start-up has said so and how to mend it).
  {
    const auto env = [](const char* name) -> const char* { return std::getenv(name); };
    std::string why = PlantableReason(files_.ProgramDirectory, true, env);
    std::string what = "No program is run from this folder: ";
    if (why.empty()) {
      why = PlantableReason(AlgorithmProgram, false, env);
      what = AlgorithmProgram.substr(AlgorithmProgram.find_last_of('/') + 1) + " is not run: ";
    }
    if (!why.empty()) {
      boxes_.WarningBox(ElideMiddle(cp437::Utf8ToText(what + why, '?').value_or(what + why), 76));
      return;
    }
  }

  // Every step of writing the work file is probed: a failure is this command's own message,
  // never the error line.
  const std::string cantCreate = "Can't create work file !";
  int fd = -1;
  if (!errors_.Probe([&] { return sys.Create(files_.WorkFileName, fd); })) {
    boxes_.WarningBox(cantCreate);
    return;
  }
  for (const std::string* value : {&working_.BeginNumber, &working_.EndNumber}) {
    const std::string line = WorkFileLine(*value);
    if (!errors_.Probe([&] { return sys.Write(fd, line); })) {
      if (sys.Close(fd) != 0) sys.CloseAll();
      boxes_.WarningBox(cantCreate);
      return;
    }
  }
  if (!errors_.Probe([&] { return sys.Close(fd); })) {
    sys.CloseAll();
    boxes_.WarningBox(cantCreate);
    return;
  }

  // A run cut off on its way (a signal that ends the program, Quit or Begin on the error line)
  // takes its work file with it; a finished run decides about the file below.
  struct WorkFileGuard {
    System& sys;
    const std::string& path;
    bool armed = true;
    ~WorkFileGuard() {
      if (armed && std::uncaught_exceptions() > 0) DropWorkFile(sys, path);
    }
  } workFileGuard{sys, files_.WorkFileName};

  const int cursorColumn = screen.cursorColumn();
  const int cursorRow = screen.cursorRow();
  const bool saved = windows_.Save(1, 1, 80, 25);

  out_.SetColour(role::kRunText);
  screen.MoveCursor(1, 1);
  screen.Clear();
  out_.PrintAt(1, 1, role::kRunText, "Running program");
  // The path is file-system bytes; the screen shows code page 437.
  const std::string shown = cp437::Utf8ToText(AlgorithmProgram, '?').value_or(AlgorithmProgram);
  out_.PrintAt(17, 1, role::kRunProgramName, shown);
  out_.PrintAt(1, 2, role::kRunText, "");
  screen.ShowCursor(true);

  // The terminal belongs to the child only while it runs, so an error line about a child that
  // cannot be started is shown, and answered, on our own screen.
  errors_.Step([&] {
    // A retry after the error line starts the child's output at row 2 again.
    out_.SetColour(role::kRunText);
    screen.MoveCursor(2, 1);
    screen.ShowCursor(true);
    console_.BeginChild();
    const int result = sys.RunChild(AlgorithmProgram);
    console_.EndChild();
    return result;
  });

  out_.PrintAt(1, 25, role::kRunText, "Press any key to continue !");
  KeyResult key;
  // A hot key pressed here is acted on by the command loop after this command.
  const bool hotKey = keys_.GetKey(key) == Abort::kHotKey;
  const ToolkitState::PendingKey kept = state_.pendingKey();

  out_.PrintAt(1, 25, role::kRunText, std::string(40, ' '));
  if (saved) windows_.Restore();
  screen.MoveCursor(cursorRow, cursorColumn);
  screen.ShowCursor(false);

  workFileGuard.armed = false;
  // Only the absence of any file counts as success: a folder or a pipe at the work file's
  // name is not the work file gone. What is not a file is not ours to delete.
  const bool leftFile = out_.FileExists(files_.WorkFileName);
  if (leftFile || sys.NameTaken(files_.WorkFileName)) {
    if (leftFile) errors_.Step([&] { return sys.Delete(files_.WorkFileName); });
    // The Warning box waits for a key of its own, which would otherwise swallow the hot key.
    state_.ClearAbort();
    boxes_.WarningBox("Something was wrong while solving !");
    if (hotKey) state_.KeepHotKey(kept);
  }
}

}  // namespace olma
