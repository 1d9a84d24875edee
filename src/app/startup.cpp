#include "app/program.h"
#include "platform/error_numbers.h"
#include "ui/numbers.h"

namespace olma {

void Program::StartProgram() {
  // The error handler is part of the program object and is in place from the start.
  g.HelpEnabled = 1;
  g.AlgorithmNumber = "0";
  g.BeginNumber = "201";
  g.WindowAnswer = NumberToText(0LL);
  g.DisplayChoice = "";
  g.EndNumber = "211";
  g.ColourTable = InitialColourTable();
  g.DisplayModeNames.fill("");
  for (auto& property : g.DisplayModeInfo) property.fill(0);
  g.StatusTexts = InitialStatusTexts();
  windows.WindowDepth = 0;
  g.MenuAltScanCodes = std::string{31, 23, 17, 24, 35};
  g.CommandScanCodes = std::string{45};
  menus.SetDefinitions();
  g.DesktopArea = {1, 2, 80, 24};
  ProbeDisplayModes();
  ResetTextScreen();
  out.ShowStatus(0);
  out.FillRect(1, 2, 80, 24, 29, "\xB0");
  LocateProgram();
  BuildFileNames();
  out.FileExists(g.HelpFileName, g.HelpFileFound);
  menus.BuildMenuBar();
  // The first screen, desktop and menu bar with "Preparing for work ...", is shown before the
  // About box goes over it.
  console.Flush();
  about.ShowAbout();
  if (g.AbortCode == 1) {
    HotKeyExit();
  } else {
    g.CurrentMenu = 0;
  }
  CommandLoop();
}

void Program::ProbeDisplayModes() {
  int counter = 0;
  console.LeaveGraphics();
  console.text().SetTextMode(80);
  console.text().SetColours(0, 0);
  console.text().Clear();
  for (const GraphicsMode& mode : KnownGraphicsModes()) {
    g.ErrorProbe = 1;
    errors.Step([&] { return console.EnterGraphics(mode.number) ? 0 : err::kIllegalFunctionCall; });
    if (g.ErrorProbe == 1) {
      g.DisplayModeNames[counter] = mode.name;
      g.DisplayModeInfo[0][counter] = mode.number;
      g.DisplayModeInfo[1][counter] = mode.width;
      g.DisplayModeInfo[2][counter] = mode.height;
      g.DisplayModeInfo[3][counter] = mode.colours;
      g.DisplayModeInfo[4][counter] = mode.textHeight;
      ++counter;
    }
  }
  g.ErrorProbe = 0;
  g.LastDisplayMode = counter - 1;
  if (g.LastDisplayMode >= 0)
    g.DisplayChoice = NumberToText(static_cast<long long>(g.LastDisplayMode));
}

}  // namespace olma
