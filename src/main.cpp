// OLMA: reads the command line, builds the real devices, runs the program and turns its end
// into an exit status.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "app/settings.h"
#include "console/diagnose.h"
#include "console/terminal.h"
#include "console/versions.h"
#include "platform/posix_system.h"
#include "window/window.h"

namespace {

bool WritableFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

int Interactive(bool inWindow) {
  std::string error;
  std::unique_ptr<olma::Terminal> terminal;
  std::unique_ptr<olma::Window> window;
  if (inWindow) {
    window = olma::Window::Open(error);
  } else {
    terminal = olma::Terminal::Open(error);
  }
  if (!terminal && !window) {
    std::fprintf(stderr, "olma: %s\n", error.c_str());
    return 1;
  }
  olma::Display& display = window ? window->display() : terminal->display();
  olma::Keyboard& keyboard = window ? window->keyboard() : terminal->keyboard();
  olma::PosixSystem system;
  olma::Outcome outcome;
  int endSignal = 0;
  try {
    olma::Program program(display, keyboard, system);
    outcome = program.Run();
  } catch (const olma::TerminalEnded& ended) {
    endSignal = ended.signal;
  }
  if (terminal) terminal->Restore();
  if (window) window->Restore();
  terminal.reset();
  window.reset();
  if (endSignal != 0) {
    // Ended by a signal: with the terminal given back, end by that signal as it asked.
    system.CloseAll();
    std::signal(endSignal, SIG_DFL);
    std::raise(endSignal);
    return 128 + endSignal;
  }
  if (outcome.replacement.empty()) return 0;

  // Begin on the error line: the program file in the current directory takes our place.
  system.CloseAll();
  system.ReplaceProgram(outcome.replacement);
  std::fprintf(stderr, "olma: cannot start %s: %s\n", outcome.replacement.c_str(),
               std::strerror(errno));
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away (a pipe, a closed terminal) is a failed write, never our end.
  std::signal(SIGPIPE, SIG_IGN);
  std::string error;
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* displayKind = std::getenv("OLMA_DISPLAY");
  bool inWindow = displayKind && std::string(displayKind) == "window";
  if (const auto at = std::find(args.begin(), args.end(), "--window"); at != args.end()) {
    inWindow = true;
    args.erase(at);
  }
  const olma::CommandLine line = olma::ParseCommandLine(args, error);
  if (!error.empty()) {
    std::fprintf(stderr, "olma: %s\n%s\n", error.c_str(), olma::kUsageHint);
    return 2;
  }
  using Action = olma::CommandLine::Action;
  switch (line.action) {
    case Action::kHelp:
      std::fputs(olma::UsageText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case Action::kVersion:
      std::printf("olma %s\n%s", olma::kProgramVersion, olma::LibraryVersions().c_str());
      return std::fflush(stdout) == 0 ? 0 : 1;
    case Action::kDiagnose:
      return olma::RunDiagnose();
    case Action::kRender:
    case Action::kCheck:
      std::fprintf(stderr, "olma: --render and --check are not part of this build yet\n");
      return 2;
    case Action::kInteractive:
      break;
  }
  const std::string bad = olma::CheckSettings(std::getenv, WritableFolder);
  if (!bad.empty()) {
    std::fprintf(stderr, "olma: %s\n", bad.c_str());
    return 2;
  }
  return Interactive(inWindow);
}
