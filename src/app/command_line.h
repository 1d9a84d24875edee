#pragma once
// The command line: what the user asked for, read before the screen is taken. With no
// arguments the program runs as it always does.

#include <string>
#include <vector>

namespace olma {

struct CommandLine {
  enum class Action { kInteractive, kHelp, kVersion, kDiagnose, kRender, kCheck };
  Action action = Action::kInteractive;
  // The interactive run in a desktop window of its own instead of the terminal.
  bool window = false;

  // The range of sets for --render and --check, as the Input dialogs start with.
  int begin = 201, end = 211;
  // --render, and --check when given there (it then checks this one view, not every one).
  int mode = 12;
  bool framed = false;
  bool viewGiven = false;
  // --render only.
  std::string out = ".";       // "-": standard output
  std::string format = "png";  // png, svg, sixel or gif
  int jobs = 0;                // 0: every core
  bool quiet = false;          // only the problems on standard error
  int delay = 250;             // ms between a GIF's frames: the interactive drawing's pause
  // --scale-of FIRST LAST: scaled as a part of that wider range (a task of a job array).
  bool scaleOfGiven = false;
  int scaleBegin = 0, scaleEnd = 0;
};

// The parsed command line, or `error` set to one line naming what is wrong (the caller prints it
// with the usage hint and ends with status 2).
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, std::string& error);

inline const char* const kProgramVersion = "1.0";

// The lines --version prints after the version: the copyright and the licence.
std::string CopyrightText();

// The usage text for --help.
std::string UsageText();
// The hint after a usage error.
inline const char* const kUsageHint = "Try 'olma --help' for more information.";

}  // namespace olma
