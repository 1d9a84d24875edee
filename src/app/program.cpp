#include "app/program.h"

#include "console/cp437.h"
#include "platform/user_folder.h"

namespace olma {

Program::Program(Display& display, Keyboard& keyboard, System& system)
    : console(display, keyboard),
      sys(system),
      errors(*this),
      out(*this),
      windows(*this),
      keys(*this),
      help(*this),
      menus(*this),
      about(*this),
      editor(*this),
      boxes(*this),
      information(*this),
      shell(*this),
      directory(*this),
      runner(*this),
      chooser(*this),
      data(*this),
      drawing(*this),
      drawCommand(*this) {}

Outcome Program::Run() {
  try {
    StartProgram();
  } catch (const ProgramEnd& end) {
    console.Flush();
    return Outcome{end.replacement};
  }
  return Outcome{};
}

void Program::ResetTextScreen() {
  console.LeaveGraphics();
  console.text().SetTextMode(80);
  out.SetColour(0);
  console.text().Clear();
}

void Program::QuitProgram() {
  console.LeaveGraphics();
  console.text().SetColours(7, 0);
  console.text().Clear();
  sys.CloseAll();
  throw ProgramEnd{};
}

void Program::LocateProgram() {
  g.ProgramPath = sys.ExecutablePath();
  g.ProgramDirectory.clear();
  // The folder ends at the last separator; a path in the PC's own form, with "\", is taken
  // apart the same way.
  auto slash = g.ProgramPath.find_last_of("/\\");
  if (slash != std::string::npos) g.ProgramDirectory = g.ProgramPath.substr(0, slash + 1);
  // Installed, the program's folder is not the user's to write: a folder of their own serves.
  const WorkFolder work = FindWorkFolder(g.ProgramDirectory);
  g.ProgramDirectory = work.folder;
  if (!work.error.empty())
    boxes.WarningBox(ElideMiddle(cp437::Utf8ToText(work.error, '?').value_or(work.error), 76));
}

void Program::BuildFileNames() {
  g.FileBaseName = "d505";
  g.HelpFileName = g.ProgramDirectory + g.FileBaseName + ".hlp";
  g.NumberedFilePrefix = g.ProgramDirectory + g.FileBaseName + "_";
  g.DataExtension0 = ".0";
  g.DataExtension1 = ".1";
  g.DataExtension2 = ".2";
  g.WorkFileName = g.ProgramDirectory + g.FileBaseName + ".wrk";
}

}  // namespace olma
