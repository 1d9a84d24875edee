// OLMA: builds the real devices, runs the program and turns its end into an exit status.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/program.h"
#include "console/diagnose.h"
#include "console/terminal.h"
#include "platform/posix_system.h"

int main(int argc, char** argv) {
  // A reader that went away (a pipe, a closed terminal) is a failed write, never our end.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc == 2 && std::strcmp(argv[1], "--diagnose") == 0) return olma::RunDiagnose();
  std::string error;
  auto terminal = olma::Terminal::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "olma: %s\n", error.c_str());
    return 1;
  }
  olma::PosixSystem system;
  olma::Outcome outcome;
  int endSignal = 0;
  try {
    olma::Program program(terminal->display(), terminal->keyboard(), system);
    outcome = program.Run();
  } catch (const olma::TerminalEnded& ended) {
    endSignal = ended.signal;
  }
  terminal->Restore();
  terminal.reset();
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
