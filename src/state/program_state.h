#pragma once
// The program's own values for the whole run: the working values the dialogs set, the file
// names built at start-up and the display-mode table the start-up probe fills. Texts are code
// page 437 strings; file names are file-system bytes.

#include <array>
#include <string>

namespace olma {

constexpr int kDisplaySlots = 11;

// The base of every file name the program uses: the help file, the work file, the numbered
// data files, the saved pictures and the program that Begin starts.
inline const std::string kFileBaseName = "d505";

// Held as text exactly as typed.
struct WorkingValues {
  std::string AlgorithmNumber = "0";
  std::string BeginNumber = "201";
  std::string EndNumber = "211";
  // The drawing's remembered answers.
  std::string WindowAnswer = " 0";
  std::string DisplayChoice = "";
};

struct FileNames {
  std::string ProgramPath;
  std::string ProgramDirectory;
  std::string FileBaseName;
  std::string HelpFileName;
  std::string NumberedFilePrefix;
  std::string DataExtension0, DataExtension1, DataExtension2;
  std::string WorkFileName;
};

struct DisplayModeTable {
  std::array<std::string, kDisplaySlots> DisplayModeNames{};
  // [property][slot]: 0 mode number, 1 width, 2 height, 3 colours, 4 text-line height.
  std::array<std::array<int, kDisplaySlots>, 5> DisplayModeInfo{};
  int LastDisplayMode = -1;
};

}  // namespace olma
