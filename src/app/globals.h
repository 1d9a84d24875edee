#pragma once
// The state that lives for the whole run: working values, file names, the display-mode table,
// the colour table, status texts and the flags through which the parts of the program talk.
// Texts are code page 437 strings; file names are file-system bytes.

#include <array>
#include <string>

namespace olma {

constexpr int kColourRoles = 65;
constexpr int kDisplaySlots = 11;
constexpr int kStatusTexts = 9;

struct Globals {
  // Working values, held as text exactly as typed.
  std::string AlgorithmNumber = "0";
  std::string BeginNumber = "201";
  std::string EndNumber = "211";
  std::string WindowAnswer = " 0";
  std::string DisplayChoice = "";

  // Display-mode table, filled by the start-up probe.
  std::array<std::string, kDisplaySlots> DisplayModeNames{};
  // [property][slot]: 0 mode number, 1 width, 2 height, 3 colours, 4 text-line height.
  std::array<std::array<int, kDisplaySlots>, 5> DisplayModeInfo{};
  int LastDisplayMode = -1;

  // File names, built once at start-up.
  std::string ProgramPath;
  std::string ProgramDirectory;
  std::string FileBaseName;
  std::string HelpFileName;
  std::string NumberedFilePrefix;
  std::string DataExtension0, DataExtension1, DataExtension2;
  std::string WorkFileName;

  std::array<int, kColourRoles> ColourTable{};
  std::array<std::string, kStatusTexts> StatusTexts{};

  // Flags and shared variables.
  int HelpEnabled = 1;
  int HelpFileFound = 0;
  std::string HelpTopic;
  int ErrorProbe = 0;
  int AbortCode = 0;
  int PendingMenu = 0;
  int PendingCommand = 0;
  int DrawingActive = 0;
  std::string MenuAltScanCodes;
  std::string CommandScanCodes;
  int CurrentMenu = 0;
  int MenuResult = 0;
  int MenuItem = 0;
  struct {
    int left = 1, top = 2, right = 80, bottom = 24;
  } DesktopArea;
};

// The colour table's 65 attribute values, by colour role.
const std::array<int, kColourRoles>& InitialColourTable();
// The nine status-line texts.
const std::array<std::string, kStatusTexts>& InitialStatusTexts();

}  // namespace olma
