/*
 * Runs a helper program and collects what it prints through a pipe. The child holds the write end
 * as its standard output, while the loop polls the read end until end of file or the deadline. The
 * child is then reaped, after a kill if time ran out, and its exit status decides the result.
 */
#include "platform/child_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace olma {

bool RunForOutput(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                  std::string& output, std::size_t most) {
  using Clock = std::chrono::steady_clock;
  output.clear();
  if (argv.empty()) return false;
  int pipe[2];
  // Both ends close on exec, so the child keeps only the copy that dup2 makes as its descriptor 1.
  if (pipe2(pipe, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child starts with the signals as a new program expects them, whatever ours are.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Our copy of the write end has to go, or read would never report end of file.
  close(pipe[1]);
  if (rc != 0) {
    close(pipe[0]);
    return false;
  }
  const auto deadline = Clock::now() + limit;
  bool ended = false, timedOut = false;
  while (!ended) {
    // Rounded up: with 0.4 ms left, rounding down would give 0 and end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{pipe[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
    } else if (output.size() < most) {
      // Bytes past `most` are still read but dropped, so the child does not block on a full pipe.
      // With `most` 5000, two full reads keep 4096 and then 904 bytes.
      output.append(buffer, std::min(static_cast<std::size_t>(n), most - output.size()));
    }
  }
  close(pipe[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace olma
