/*
 * Puts the parts of the program together, runs it and works out where its files are. The
 * constructor hands the parts to one another and closes the circles between them with callbacks.
 * Run turns the exception that ends the program into a returned Outcome. The folder and file names
 * come from two helpers, used in the same order by Program's own steps and by LocateFiles, which
 * needs no Program.
 */
#include "app/program.h"

#include <cstdlib>

#include "platform/user_folder.h"
#include "screen/cp437.h"

namespace olma {

// Members are built in the order the class declares them, not in the order of this list. console_
// has to be declared before the parts that are given console_.text(), as that call needs a
// finished console.
Program::Program(Display& display, Keyboard& keyboard, System& system)
    : console_(display, keyboard),
      sys_(system),
      out_(console_.text(), state_, errors_, sys_),
      windows_(console_.text(), out_, errors_, state_),
      keys_(console_, state_),
      editor_(console_.text(), windows_, keys_),
      boxes_(windows_, out_, keys_, errors_),
      errorLine_(console_, sys_, out_, windows_, keys_, state_, kFileBaseName + ".tbc"),
      menus_(console_, errors_, out_, windows_, keys_, state_),
      help_(console_, sys_, errors_, out_, windows_, keys_, state_, files_),
      about_(windows_, out_, keys_, state_),
      input_(editor_, out_, state_, working_),
      information_(windows_, out_, keys_, sys_),
      shell_(console_, windows_, out_, errors_, sys_),
      directory_(editor_, boxes_, out_, errors_, sys_, state_),
      runner_(console_, sys_, errors_, out_, windows_, keys_, boxes_, state_, working_, files_),
      chooser_(windows_, keys_),
      data_(console_, sys_, errors_, out_, keys_, boxes_, state_, working_, files_),
      drawing_(console_, sys_, errors_, out_, windows_, keys_, state_, data_, modes_, working_),
      drawCommand_(data_, chooser_, drawing_, boxes_, state_, working_, modes_) {
  // The error line is built from out_ and windows_, which themselves take errors_, so the way back
  // is set once all exist. The callback holds this: the Program must stay at its address while it
  // can be called.
  errors_.SetErrorLine(
      [this](int number, int location) { return errorLine_.Show(number, location); });
  // The same circle: help_ is built with keys_, and keys_ has to reach help_.
  keys_.SetHelp([this] { help_.HelpViewer(); });
  if (const char* pictures = std::getenv("OLMA_SAVE_PICTURES")) drawing_.pictureFolder = pictures;
}

Outcome Program::Run() {
  try {
    StartProgram();
  } catch (const ProgramEnd& end) {
    // The unwinding has left every call below by now, so output still held by the console is
    // flushed here, before the Outcome goes to the caller.
    console_.Flush();
    return Outcome{end.replacement};
  }
  return Outcome{};
}

void Program::ResetTextScreen() {
  // Without "olma::" the name would find this member, which takes no arguments, and the call would
  // not compile.
  olma::ResetTextScreen(console_, out_);
}

void Program::QuitProgram() {
  EndProgram(console_, sys_);
}

namespace {

// The program's path and the folder it works in.
void LocateIn(const std::string& executablePath, FileNames& f, std::string& error,
              bool setUp = true, std::vector<std::string>* unsafe = nullptr) {
  f.ProgramPath = executablePath;
  // A path without a separator leaves the folder empty for the search below.
  f.ProgramDirectory.clear();
  // The folder ends at the last separator; a path in the PC's own form, with "\", is taken
  // apart the same way.
  auto slash = f.ProgramPath.find_last_of("/\\");
  // The separator is kept: "/opt/olma/bin/olma" gives "/opt/olma/bin/".
  if (slash != std::string::npos) f.ProgramDirectory = f.ProgramPath.substr(0, slash + 1);
  // Installed, the program's folder is not the user's to write: a folder of their own serves.
  const WorkFolder work = FindWorkFolder(f.ProgramDirectory, setUp);
  // The program's own folder was only the starting point; the folder found replaces it.
  f.ProgramDirectory = work.folder;
  error = work.error;
  if (unsafe) *unsafe = work.unsafe;
}

// Names are joined to the folder with nothing between, so it must already be set and end in a
// separator.
void BuildNames(FileNames& f) {
  f.FileBaseName = kFileBaseName;
  f.HelpFileName = f.ProgramDirectory + f.FileBaseName + ".hlp";
  f.NumberedFilePrefix = f.ProgramDirectory + f.FileBaseName + "_";
  f.DataExtension0 = ".0";
  f.DataExtension1 = ".1";
  f.DataExtension2 = ".2";
  f.WorkFileName = f.ProgramDirectory + f.FileBaseName + ".wrk";
}

}  // namespace

// The names are built even when error is set, so look at error before using them.
FileNames LocateFiles(const std::string& executablePath, std::string& error, bool setUp,
                      std::vector<std::string>* unsafe) {
  FileNames files;
  LocateIn(executablePath, files, error, setUp, unsafe);
  BuildNames(files);
  return files;
}

void Program::LocateProgram() {
  std::string error;
  std::vector<std::string> unsafe;
  LocateIn(sys_.ExecutablePath(), files_, error, true, &unsafe);
  // A problem is only shown; files_ keeps the folder it was given. Text that can't be converted is
  // shown as it stands.
  if (!error.empty())
    boxes_.WarningBox(ElideMiddle(cp437::Utf8ToText(error, '?').value_or(error), 76));
  // A folder others can plant programs in: said once here, and Run algoritm refuses it.
  if (unsafe.empty()) return;
  const auto env = [](const char* name) -> const char* { return std::getenv(name); };
  for (const std::string& line : UnsafeFolderLines(files_.ProgramDirectory, env, 76))
    boxes_.WarningBox(cp437::Utf8ToText(line, '?').value_or(line));
}

// Call it after LocateProgram, which sets the folder these names start with.
void Program::BuildFileNames() {
  BuildNames(files_);
}

}  // namespace olma
