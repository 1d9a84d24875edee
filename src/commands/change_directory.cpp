#include "commands/change_directory.h"

#include "app/program.h"
#include "console/cp437.h"

namespace olma {

void DirectoryChange::ChangeDirectory() {
  Globals& g = p_.g;
  p_.out.ShowStatus(3);
  std::string text;
  int cancelled = 0;
  p_.editor.InputDialog("Input directory :", 60, text, cancelled, 0);
  if (g.AbortCode == 1) return;
  if (cancelled == 1) {
    g.AbortCode = 10;
    return;
  }
  // Typed text is code page 437; the file system's names are UTF-8.
  const std::string path = cp437::TextToUtf8(text);
  g.ErrorProbe = 1;
  p_.errors.Step([&] { return p_.sys.ChangeDirectory(path); });
  if (g.ErrorProbe == 0) p_.boxes.WarningBox("Directory is incorrect !");
  g.ErrorProbe = 0;
}

}  // namespace olma
