#include <new>

#include "app/program.h"
#include "platform/error_numbers.h"

namespace olma {

void Program::CommandLoop() {
  while (true) {
    if (menus_.MenuBar(menus_.CurrentMenu, menus_.MenuResult) == Abort::kHotKey) {
      HotKeyExit();
      continue;
    }
    menus_.MenuItem = menus_.CurrentMenu;
    const Abort pulled =
        menus_.PullDownMenu(menus_.MenuDefinitions[menus_.CurrentMenu], menus_.MenuItem,
                            menus_.MenuLastItem[menus_.CurrentMenu], menus_.MenuResult);
    if (menus_.MenuResult == PullDownResult::kLeft || menus_.MenuResult == PullDownResult::kRight)
      continue;
    if (menus_.MenuResult == PullDownResult::kEsc) {
      menus_.MenuResult = PullDownResult::kChosen;
      continue;
    }
    menus_.DrawTitle(menus_.CurrentMenu, false);
    if (pulled == Abort::kHotKey) {
      HotKeyExit();
      continue;
    }
    if (menus_.CurrentMenu >= 1) out_.ShowStatus(3);
    // Memory a command could not get, wherever it asked, is error 7 on the error line.
    try {
      RunCommand(menus_.CurrentMenu, menus_.MenuItem);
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
  // Each command of the pull-down menus, by the title and item that choose it.
  struct Command {
    int menu, item;
    void (*run)(Program& p);
  };
  // Input's first two items ask two values in turn; Esc or a hot key in the first ends both.
  static constexpr auto kAskBoth = [](Program& p, Abort (InputValues::*first)(),
                                      Abort (InputValues::*second)()) {
    const Abort abort = (p.input_.*first)();
    if (abort == Abort::kHotKey) return;
    if (abort == Abort::kCancelled) {
      p.state_.ClearAbort();
      return;
    }
    (p.input_.*second)();
  };
  static constexpr Command kCommands[] = {
      {0, 0, [](Program& p) { p.about_.ShowAbout(); }},
      {0, 1, [](Program& p) { p.directory_.ChangeDirectory(); }},
      {0, 2, [](Program& p) { p.information_.ShowInformation(); }},
      {0, 3, [](Program& p) { p.shell_.DosShell(); }},
      {0, 4, [](Program& p) { p.QuitProgram(); }},
      {1, 0,
       [](Program& p) {
         kAskBoth(p, &InputValues::AskAlgorithmNumber, &InputValues::AskBeginNumber);
       }},
      {1, 1,
       [](Program& p) { kAskBoth(p, &InputValues::AskBeginNumber, &InputValues::AskEndNumber); }},
      {1, 2, [](Program& p) { p.input_.AskAlgorithmNumber(); }},
      {1, 3, [](Program& p) { p.input_.AskBeginNumber(); }},
      {1, 4, [](Program& p) { p.input_.AskEndNumber(); }},
      {2, 0, [](Program& p) { p.runner_.RunAlgorithm(); }},
      {3, 0, [](Program& p) { p.drawCommand_.DrawLines(); }},
      {4, 0, [](Program& p) { p.ShowHelpItem(0); }},
      {4, 1, [](Program& p) { p.ShowHelpItem(1); }},
      {4, 2, [](Program& p) { p.ShowHelpItem(2); }},
      {4, 3, [](Program& p) { p.ShowHelpItem(3); }},
  };
  for (const Command& command : kCommands) {
    if (command.menu == menu && command.item == item) {
      command.run(*this);
      break;
    }
  }
  // A dialog cancelled with Esc only returns to the menu bar.
  if (state_.abortCode() == Abort::kCancelled) state_.ClearAbort();
}

void Program::ShowHelpItem(int item) {
  // The Help menu's items open the help file at sections of their own.
  state_.SetHelpTopic(0, 0, item);
  help_.HelpViewer();
}

}  // namespace olma
