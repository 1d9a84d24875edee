#include <new>

#include "app/program.h"
#include "platform/error_numbers.h"

namespace olma {

void Program::CommandLoop() {
  while (true) {
    menus.MenuBar(g.CurrentMenu, g.MenuResult);
    if (g.AbortCode == 1) {
      HotKeyExit();
      continue;
    }
    g.MenuItem = g.CurrentMenu;
    menus.PullDownMenu(menus.MenuDefinitions[g.CurrentMenu], g.MenuItem,
                       menus.MenuLastItem[g.CurrentMenu], g.MenuResult);
    if (g.MenuResult == 1 || g.MenuResult == 2) continue;
    if (g.MenuResult == 3) {
      g.MenuResult = 0;
      continue;
    }
    menus.DrawTitle(g.CurrentMenu, false);
    if (g.AbortCode == 1) {
      HotKeyExit();
      continue;
    }
    if (g.CurrentMenu >= 1) out.ShowStatus(3);
    // Memory a command could not get, wherever it asked, is error 7 on the error line.
    try {
      RunCommand(g.CurrentMenu, g.MenuItem);
    } catch (const std::bad_alloc&) {
      errors.Fail(err::kOutOfMemory);
    }
    if (g.AbortCode == 1) HotKeyExit();
  }
}

void Program::HotKeyExit() {
  // A pending menu is opened by the next pass of the menu bar, which sees AbortCode = 1.
  if (g.PendingMenu != 0) return;
  g.AbortCode = 0;
  if (g.PendingCommand == 1) QuitProgram();
}

void Program::RunCommand(int menu, int item) {
  switch (menu * 10 + item) {
    case 0:
      about.ShowAbout();
      break;
    case 1:
      directory.ChangeDirectory();
      break;
    case 2:
      information.ShowInformation();
      break;
    case 3:
      shell.DosShell();
      break;
    case 4:
      QuitProgram();
    case 10:
    case 11: {
      if (item == 0) {
        editor.AskAlgorithmNumber();
      } else {
        editor.AskBeginNumber();
      }
      if (g.AbortCode == 1) return;
      if (g.AbortCode == 10) {
        g.AbortCode = 0;
        return;
      }
      if (item == 0) {
        editor.AskBeginNumber();
      } else {
        editor.AskEndNumber();
      }
      break;
    }
    case 12:
      editor.AskAlgorithmNumber();
      break;
    case 13:
      editor.AskBeginNumber();
      break;
    case 14:
      editor.AskEndNumber();
      break;
    case 20:
      runner.RunAlgorithm();
      break;
    case 30:
      drawCommand.DrawLines();
      break;
    case 40:
    case 41:
    case 42:
    case 43:
      g.HelpTopic = "000000" + std::to_string(item);
      help.HelpViewer();
      break;
    default:
      break;
  }
  // A dialog cancelled with Esc only returns to the menu bar.
  if (g.AbortCode == 10) g.AbortCode = 0;
}

}  // namespace olma
