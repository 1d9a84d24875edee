#pragma once
// OLMA_LAUNCHER: a command put before the algorithm program's path when it is started, such as
// `mpirun -n 4` or `srun --ntasks=64`, so that the algorithm runs on a cluster and its output
// and status are the launcher's.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace olma {

// Splits a command line into words as a POSIX shell does, without running one: blanks
// separate words; single quotes keep everything; double quotes keep everything but a
// backslash before $ ` " \ or a newline; a backslash outside quotes keeps the next character.
// Nothing is expanded. nullopt, with `error` saying why, for an unbalanced quote or a
// backslash at the end.
std::optional<std::vector<std::string>> SplitCommandWords(const std::string& text,
                                                          std::string& error);

// The file a command word names: itself when it holds a slash, else the first executable file
// of that name in the folders of `path` (an empty entry is the current folder). Empty when
// there is none.
std::string FindProgram(const std::string& word, const char* path);

struct Launcher {
  bool given = false;              // OLMA_LAUNCHER is set
  std::string text;                // its value
  std::vector<std::string> words;  // the value split into words
  std::string program;             // the file the first word names
  std::string error;               // why it cannot be used; empty when it can
};

// OLMA_LAUNCHER as the environment gives it (the terminal layer's GetEnv is this function
// type; named here so the operating system's folder does not include the terminal's), split
// and its program looked up on PATH.
Launcher ReadLauncher(const std::function<const char*(const char*)>& env);

// For --version and --diagnose: the launcher and the program it runs, or what is wrong.
std::string DescribeLauncher(const Launcher& launcher);

}  // namespace olma
