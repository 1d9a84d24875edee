#pragma once
// The colour roles: every text the program writes names one of these, never a colour. Each role
// indexes the colour table below, whose value is a PC text attribute (foreground in the low four
// bits, background above). Most windows use a triple: frame and body, title, shadow.

#include <array>

namespace olma {

constexpr int kColourRoles = 65;

namespace role {
enum : int {
  kClear = 0,       // clearing the text screen
  kStatusLine = 1,  // status line on row 25
  kUnused2 = 2,
  kUnused3 = 3,
  kMenuBar = 4,     // menu bar and its titles
  kMenuBarHot = 5,  // hot letter of a title
  kMenuBarCurrent = 6,
  kMenuBarCurrentHot = 7,
  kPullDownFrame = 8,  // frame and separator lines
  kPullDownItem = 9,
  kPullDownItemHot = 10,
  kPullDownCurrent = 11,
  kPullDownCurrentHot = 12,
  kPullDownShadow = 13,
  kHelpFrame = 14,
  kHelpTitle = 15,
  kHelpShadow = 16,
  kHelpScrollBar = 17,  // scroll bar and arrows
  kHelpText = 18,
  kErrorLine = 19,
  kErrorLineLetter = 20,  // answer letters on the error line
  kAboutFrame = 21,
  kAboutTitle = 22,
  kAboutShadow = 23,
  kUnused24 = 24,
  kUnused25 = 25,
  kUnused26 = 26,
  kShellEmphasis = 27,  // the emphasised word on the shell-escape screen
  kShellText = 28,
  kDesktop = 29,  // the desktop's background pattern
  kInputFrame = 30,
  kInputTitle = 31,
  kInputShadow = 32,
  kInputField = 33,  // the line editor's field
  kWarningFrame = 34,
  kWarningTitle = 35,
  kWarningShadow = 36,
  kWarningMessage = 37,
  kInformationFrame = 38,  // frame and labels
  kInformationTitle = 39,
  kInformationShadow = 40,
  kInformationValue = 41,
  kRunProgramName = 42,  // the algorithm-run screen
  kRunText = 43,
  kYesNoFrame = 44,
  kYesNoTitle = 45,
  kYesNoShadow = 46,
  kYesNoQuestion = 47,
  kYesNoButtonHot = 48,  // button edges and the hot letters
  kYesNoButton = 49,     // the rest of an unselected label
  kYesNoButtonShadow = 50,
  kYesNoButtonCurrent = 51,  // the rest of the selected label
  kListFrame = 52,
  kListTitle = 53,
  kListShadow = 54,
  kListQuestion = 55,
  kListEntry = 56,
  kListCurrent = 57,
  kProgressFrame = 58,
  kProgressTitle = 59,
  kProgressShadow = 60,
  kProgressMessage = 61,
  kProgressBarEmpty = 62,
  kProgressBarFilled = 63,
  kProgressPercent = 64,
};
}  // namespace role

// The colour table's start-up values, by role.
const std::array<int, kColourRoles>& InitialColourTable();

}  // namespace olma
