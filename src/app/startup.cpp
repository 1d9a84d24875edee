#include "app/program.h"
#include "platform/error_numbers.h"
#include "ui/numbers.h"

namespace olma {

void Program::SetStartState() {
  // The structs' own initial values are the start-up values; the tables are filled here.
  state_ = ToolkitState{};
  working_ = WorkingValues{};
  state_.SetColourTable(InitialColourTable());
  modes_ = DisplayModeTable{};
  state_.SetStatusTexts(InitialStatusTexts());
  windows_.WindowDepth = 0;
  state_.SetHotKeys(kMenuHotKeys, kCommandHotKeys);
  menus_.SetDefinitions();
}

void Program::StartProgram() {
  // The error handler is part of the program object and is in place from the start.
  SetStartState();
  ProbeDisplayModes();
  // Every wait turns a click into the keys it stands for, so the mouse is on from here.
  console_.EnableMouse(true);
  ResetTextScreen();
  out_.ShowStatus(0);
  out_.FillRect(1, 2, 80, 24, role::kDesktop, "\xB0");
  LocateProgram();
  BuildFileNames();
  state_.SetHelpFileFound(out_.FileExists(files_.HelpFileName));
  menus_.BuildMenuBar();
  // The first screen, desktop and menu bar with "Preparing for work ...", is shown before the
  // About box goes over it.
  console_.Flush();
  if (about_.ShowAbout() == Abort::kHotKey) {
    HotKeyExit();
  } else {
    menus_.CurrentMenu = 0;
  }
  CommandLoop();
}

void Program::ProbeDisplayModes() {
  int counter = 0;
  console_.LeaveGraphics();
  console_.text().SetTextMode(80);
  console_.text().SetColours(0, 0);
  console_.text().Clear();
  for (const GraphicsMode& mode : KnownGraphicsModes()) {
    if (errors_.Probe(
            [&] { return console_.EnterGraphics(mode.number) ? 0 : err::kIllegalFunctionCall; })) {
      modes_.DisplayModeNames[counter] = mode.name;
      modes_.DisplayModeInfo[0][counter] = mode.number;
      modes_.DisplayModeInfo[1][counter] = mode.width;
      modes_.DisplayModeInfo[2][counter] = mode.height;
      modes_.DisplayModeInfo[3][counter] = mode.colours;
      modes_.DisplayModeInfo[4][counter] = mode.textHeight;
      ++counter;
    }
  }
  modes_.LastDisplayMode = counter - 1;
  if (modes_.LastDisplayMode >= 0)
    working_.DisplayChoice = NumberToText(static_cast<long long>(modes_.LastDisplayMode));
}

}  // namespace olma
