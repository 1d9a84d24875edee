#include <new>

#include "app/program.h"
#include "platform/error_numbers.h"

namespace olma {

void Program::CommandLoop() {
  Menus& m = menus_;
  while (true) {
    if (m.MenuBar(m.CurrentMenu, m.MenuResult) == Abort::kHotKey) {
      HotKeyExit();
      continue;
    }
    m.MenuItem = m.CurrentMenu;
    const Abort pulled = m.PullDownMenu(m.MenuDefinitions[m.CurrentMenu], m.MenuItem,
                                        m.MenuLastItem[m.CurrentMenu], m.MenuResult);
    if (m.MenuResult == PullDownResult::kLeft || m.MenuResult == PullDownResult::kRight) continue;
    if (m.MenuResult == PullDownResult::kEsc) {
      m.MenuResult = PullDownResult::kChosen;
      continue;
    }
    m.DrawTitle(m.CurrentMenu, false);
    if (pulled == Abort::kHotKey) {
      HotKeyExit();
      continue;
    }
    if (m.CurrentMenu >= 1) out_.ShowStatus(3);
    // Memory a command could not get, wherever it asked, is error 7 on the error line.
    try {
      RunCommand(m.CurrentMenu, m.MenuItem);
    } catch (const std::bad_alloc&) {
      errors_.Fail(err::kOutOfMemory);
    }
    // A hot key may come from any depth of a command (a box inside a dialog inside it): it
    // travels up in the toolkit's state, and this loop is where it is taken up.
    if (state_.hotKeyPending()) HotKeyExit();
  }
}

void Program::HotKeyExit() {
  // A pending menu is opened by the next pass of the menu bar, which sees AbortCode = 1.
  if (state_.pendingMenu() != 0) return;
  state_.ClearAbort();
  if (state_.pendingCommand() == 1) QuitProgram();
}

void Program::RunCommand(int menu, int item) {
  switch (menu * 10 + item) {
    case 0:
      about_.ShowAbout();
      break;
    case 1:
      directory_.ChangeDirectory();
      break;
    case 2:
      information_.ShowInformation();
      break;
    case 3:
      shell_.DosShell();
      break;
    case 4:
      QuitProgram();
    case 10:
    case 11: {
      const Abort first = item == 0 ? input_.AskAlgorithmNumber() : input_.AskBeginNumber();
      if (first == Abort::kHotKey) return;
      if (first == Abort::kCancelled) {
        state_.ClearAbort();
        return;
      }
      if (item == 0) {
        input_.AskBeginNumber();
      } else {
        input_.AskEndNumber();
      }
      break;
    }
    case 12:
      input_.AskAlgorithmNumber();
      break;
    case 13:
      input_.AskBeginNumber();
      break;
    case 14:
      input_.AskEndNumber();
      break;
    case 20:
      runner_.RunAlgorithm();
      break;
    case 30:
      drawCommand_.DrawLines();
      break;
    case 40:
    case 41:
    case 42:
    case 43:
      state_.SetHelpTopic(0, 0, item);
      help_.HelpViewer();
      break;
    default:
      break;
  }
  // A dialog cancelled with Esc only returns to the menu bar.
  if (state_.abortCode() == Abort::kCancelled) state_.ClearAbort();
}

}  // namespace olma
