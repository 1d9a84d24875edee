// OLMA: reads the command line, builds the real devices, runs the program and turns its end
// into an exit status.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/batch_render.h"
#include "app/command_line.h"
#include "app/program.h"
#include "app/settings.h"
#include "desktop/load_window.h"
#include "draw/data_check.h"
#include "platform/launcher.h"
#include "platform/posix_system.h"
#include "platform/user_folder.h"
#include "terminal/diagnose.h"
#include "terminal/terminal.h"
#include "terminal/versions.h"

namespace {

// Creating a file in a folder needs search permission besides write permission, so both are asked
// for; a link to a folder passes.
bool WritableFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

// The files a batch command reads: where the interactive run would find them. The user's folder
// is named, not made or filled: --check and --render write nothing but their output.
olma::FileNames BatchFiles(olma::System& system) {
  std::string error;
  std::vector<std::string> unsafe;
  olma::FileNames files = olma::LocateFiles(system.ExecutablePath(), error, false, &unsafe);
  if (!error.empty()) std::fprintf(stderr, "olma: %s\n", error.c_str());
  if (unsafe.size() == 2)
    std::fprintf(stderr, "olma: %s. %s.\n", unsafe[0].c_str(), unsafe[1].c_str());
  return files;
}

// OLMA_TIMINGS=1: where --render's time went, on standard error, for the benchmark report.
int Render(const olma::CommandLine& line, std::chrono::steady_clock::time_point mainStart) {
  olma::PosixSystem system;
  olma::RenderOptions options;
  options.begin = line.begin;
  options.end = line.end;
  if (line.scaleOfGiven) options.scaleOf = std::make_pair(line.scaleBegin, line.scaleEnd);
  options.mode = line.mode;
  options.framed = line.framed;
  options.out = line.out;
  using Format = olma::RenderOptions::Format;
  options.format = line.format == "svg"     ? Format::kSvg
                   : line.format == "sixel" ? Format::kSixel
                   : line.format == "gif"   ? Format::kGif
                                            : Format::kPng;
  options.jobs = line.jobs;
  options.delay = line.delay;
  // A bar where a person watches; a script or a log gets only the problems, and so do pictures
  // sent to the terminal itself, which the bar would break into.
  options.progressBar =
      !line.quiet && isatty(STDERR_FILENO) == 1 && !(line.out == "-" && isatty(STDOUT_FILENO) == 1);
  const char* wanted = std::getenv("OLMA_TIMINGS");
  olma::RenderTimings timings;
  if (wanted && std::string(wanted) == "1") options.timings = &timings;
  const olma::FileNames files = BatchFiles(system);
  const auto renderStart = std::chrono::steady_clock::now();
  const int status = olma::RenderSets(options, files, std::cerr);
  if (options.timings) {
    auto ms = [](double seconds) { return std::to_string(seconds * 1e3); };
    std::cerr << "olma: timings (ms): before="
              << ms(std::chrono::duration<double>(renderStart - mainStart).count())
              << " set-up=" << ms(timings.setUp) << " first-pass=" << ms(timings.firstPass)
              << " second-pass=" << ms(timings.secondPass) << " encode=" << ms(timings.encode)
              << " write=" << ms(timings.write) << "\n";
  }
  return status;
}

int Interactive(bool inWindow) {
  std::string error;
  std::unique_ptr<olma::Terminal> terminal;
  std::unique_ptr<olma::Window> window;
  olma::PosixSystem system;
  if (inWindow) {
    const std::string executable = system.ExecutablePath();
    window = olma::LoadWindow(executable.substr(0, executable.rfind('/')), error);
  } else {
    terminal = olma::Terminal::Open(error);
  }
  if (!terminal && !window) {
    std::fprintf(stderr, "olma: %s\n", error.c_str());
    return 1;
  }
  olma::Display& display = window ? window->display() : terminal->display();
  olma::Keyboard& keyboard = window ? window->keyboard() : terminal->keyboard();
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

  // Begin on the error line: the program file in the current directory takes our place,
  // unless others could have planted it there.
  system.CloseAll();
  const auto env = [](const char* name) -> const char* { return std::getenv(name); };
  std::string why = olma::PlantableReason(".", true, env);
  if (why.empty()) why = olma::PlantableReason(outcome.replacement, false, env);
  if (!why.empty()) {
    std::fprintf(stderr, "olma: %s is not started from this folder: %s\n",
                 outcome.replacement.c_str(), why.c_str());
    return 126;
  }
  system.ReplaceProgram(outcome.replacement);
  std::fprintf(stderr, "olma: cannot start %s: %s\n", outcome.replacement.c_str(),
               std::strerror(errno));
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  const auto mainStart = std::chrono::steady_clock::now();
  // A reader that went away (a pipe, a closed terminal) is a failed write, never our end.
  std::signal(SIGPIPE, SIG_IGN);
  std::string error;
  const olma::CommandLine line =
      olma::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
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
      std::printf("olma %s\n%s\n%s", olma::kProgramVersion, olma::CopyrightText().c_str(),
                  olma::LibraryVersions().c_str());
      if (const auto launcher = olma::ReadLauncher(std::getenv); launcher.given)
        std::printf("Launcher: %s\n", olma::DescribeLauncher(launcher).c_str());
      return std::fflush(stdout) == 0 ? 0 : 1;
    case Action::kDiagnose:
      return olma::RunDiagnose();
    default:
      break;
  }
  const std::string bad = olma::CheckSettings(std::getenv, WritableFolder);
  if (!bad.empty()) {
    std::fprintf(stderr, "olma: %s\n", bad.c_str());
    return 2;
  }
  if (line.action == Action::kRender) return Render(line, mainStart);
  if (line.action == Action::kCheck) {
    olma::PosixSystem system;
    std::vector<olma::CheckView> views;
    if (line.viewGiven)
      for (const olma::CheckView& view : olma::AllViews())
        if (view.mode == line.mode && view.framed == line.framed) views.push_back(view);
    const int status =
        olma::CheckSets(line.begin, line.end, BatchFiles(system), system, std::cout, views);
    std::cout.flush();
    return std::cout ? status : 1;
  }
  const char* display = std::getenv("OLMA_DISPLAY");
  return Interactive(line.window || (display && std::string(display) == "window"));
}
