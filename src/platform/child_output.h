#pragma once
// A short-lived helper program whose output the program reads (tmux telling about its pane),
// started from an argument vector without a shell.

#include <chrono>
#include <string>
#include <vector>

namespace olma {

// Runs argv[0], found on PATH, with these arguments, its input empty and its errors dropped, and
// gives what it wrote on its standard output (at most `most` bytes). False when it could not be
// started, did not end within `limit` (it is then killed) or ended with a status other than 0.
bool RunForOutput(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                  std::string& output, std::size_t most = 1 << 20);

}  // namespace olma
