#include "platform/posix_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error_numbers.h"
#include "platform/launcher.h"
#include "platform/safe_file.h"

extern char** environ;

namespace olma {

std::string PosixSystem::ExecutablePath() {
  std::vector<char> buf(4096);
  while (true) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

int PosixSystem::OpenRead(const std::string& path, int& fd) {
  fd = -1;
  // Without blocking: a named pipe or a device would otherwise hold the open until a writer or
  // the device answers, beyond the reach of any key. Only a regular file is read.
  int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (f < 0) return err::FromErrno(errno);
  struct stat st {};
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(f);
    return S_ISDIR(st.st_mode) ? err::kPathFileAccess : err::kFileNotFound;
  }
  fd = f;
  open_.insert(f);
  return 0;
}

int PosixSystem::Read(int fd, char* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  while (true) {
    ssize_t r = ::read(fd, buffer, n);
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      return 0;
    }
    if (errno != EINTR) return err::FromErrno(errno);
  }
}

int PosixSystem::Create(const std::string& path, int& fd) {
  fd = -1;
  // The file is made new under a name of its own and renamed over `path` when it is closed,
  // so a link or a pipe planted at either name is replaced, never written through.
  int f = -1;
  std::string temporary;
  if (const int error = CreateBeside(path, 0666, f, temporary); error != 0)
    return err::FromErrno(error);
  fd = f;
  open_.insert(f);
  created_[f] = Creation{temporary, path, true};
  return 0;
}

int PosixSystem::Write(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      const auto created = created_.find(fd);
      if (created != created_.end()) created->second.complete = false;
      return err::FromErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return 0;
}

int PosixSystem::Close(int fd) {
  if (open_.erase(fd) == 0) return err::kIllegalFunctionCall;
  const auto created = created_.find(fd);
  std::optional<Creation> creation;
  if (created != created_.end()) {
    creation = created->second;
    created_.erase(created);
  }
  if (creation) {
    const int error = FinishBeside(fd, creation->temporary, creation->path, creation->complete);
    return error != 0 ? err::FromErrno(error) : 0;
  }
  if (::close(fd) != 0 && errno != EINTR) return err::FromErrno(errno);
  return 0;
}

void PosixSystem::CloseAll() {
  // A file still being written when everything is closed was not finished: it never takes the
  // place of the old one.
  for (int fd : open_) ::close(fd);
  for (const auto& [fd, creation] : created_) ::unlink(creation.temporary.c_str());
  open_.clear();
  created_.clear();
}

int PosixSystem::Delete(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return err::FromErrno(errno);
  return 0;
}

bool PosixSystem::NameTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

int PosixSystem::ChangeDirectory(const std::string& path) {
  if (path.empty()) return err::kPathNotFound;
  if (::chdir(path.c_str()) != 0) {
    return errno == ENOENT ? err::kPathNotFound : err::FromErrno(errno);
  }
  return 0;
}

namespace {

// The child being waited for. A request to end (SIGTERM, SIGHUP) that reaches us meanwhile goes
// on to the child as well, so the wait ends and the request is acted on at once, not whenever
// the child happens to finish.
volatile sig_atomic_t gWaitedChild = 0;
// Set when a request to end was passed on to the child: from then on it has a few seconds.
volatile sig_atomic_t gEndPassedOn = 0;
// What the child is sent for a request to end: 0 for the request itself. A launcher gets
// SIGTERM for each, the one signal that srun and mpirun both take as "end the whole job" (srun
// takes a single SIGINT as a question for the tasks' state).
volatile sig_atomic_t gPassAs = 0;
constexpr auto kChildGrace = std::chrono::seconds(3);
constexpr int kEndRequests[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction gEndActions[NSIG];

void PassOnToChild(int sig) {
  const int saved = errno;
  const pid_t child = gWaitedChild;
  if (child > 0) {
    kill(child, gPassAs ? gPassAs : sig);
    gEndPassedOn = 1;
  }
  if (gEndActions[sig].sa_handler != SIG_IGN) gEndActions[sig].sa_handler(sig);
  errno = saved;
}

// Puts PassOnToChild in front of the handlers in place; a signal with its default action ends
// us anyway, and an ignored one stays ignored. An interrupt is a plain child's own (it shares
// our terminal, as under system(3)); for a launcher it ends the job, and only the job.
void ForwardEndRequests(bool job) {
  for (int sig : kEndRequests) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (sig == SIGINT) {
      if (!job || (old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO))) continue;
      old.sa_flags &= ~SA_SIGINFO;
      old.sa_handler = SIG_IGN;
    } else if (old.sa_handler == SIG_DFL || old.sa_handler == SIG_IGN ||
               (old.sa_flags & SA_SIGINFO)) {
      continue;
    }
    gEndActions[sig] = old;
    struct sigaction action = old;
    action.sa_handler = PassOnToChild;
    // The wait must notice the request, to start the child's grace time.
    action.sa_flags &= ~SA_RESTART;
    sigaction(sig, &action, nullptr);
  }
}

void StopForwardingEndRequests() {
  for (int sig : kEndRequests) {
    if (sig == SIGINT) continue;  // put back with SIGQUIT when the child is done
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    if (now.sa_handler == PassOnToChild) sigaction(sig, &gEndActions[sig], nullptr);
  }
}

// Waits for the child, called with the requests to end blocked; `waiting` is the signal mask to
// wait under. One still there a few seconds after a request to end was passed on to it (it
// ignores or blocks the signal) is killed, so that the request is honoured.
void WaitForChild(pid_t pid, const sigset_t& waiting) {
  int status = 0;
  // The mask is given up only inside the wait itself, so a request that arrives just before it
  // begins still interrupts it.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    while (!gEndPassedOn) {
      pollfd ready{pidfd, POLLIN, 0};
      const int r = ppoll(&ready, 1, nullptr, &waiting);
      if (r > 0 || (r < 0 && errno != EINTR)) break;
    }
    close(pidfd);
    sigprocmask(SIG_SETMASK, &waiting, nullptr);
  } else {
    sigprocmask(SIG_SETMASK, &waiting, nullptr);
    while (!gEndPassedOn) {
      if (waitpid(pid, &status, 0) >= 0 || errno != EINTR) return;
    }
  }
  if (!gEndPassedOn) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kChildGrace;
  while (true) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int PosixSystem::SpawnAndWait(const std::string& file, const std::vector<std::string>& args,
                              bool job) {
  // Like system(3): while a plain child runs, Ctrl+C and Ctrl+\ are the child's, not ours; a
  // job's Ctrl+C is passed on as its end (see ForwardEndRequests).
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, nullptr, &oldInt);
  if (!job) sigaction(SIGINT, &ignore, nullptr);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGWINCH);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::vector<char>> words;
  std::vector<char*> argv;
  for (const std::string& arg : args) words.emplace_back(arg.c_str(), arg.c_str() + arg.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Held back until the child's id is known, so that none is missed between spawn and wait.
  sigset_t endRequests, before;
  sigemptyset(&endRequests);
  for (int sig : kEndRequests) sigaddset(&endRequests, sig);
  sigprocmask(SIG_BLOCK, &endRequests, &before);
  gPassAs = job ? SIGTERM : 0;
  ForwardEndRequests(job);
  int rc = posix_spawn(&pid, file.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  gEndPassedOn = 0;
  if (rc == 0) gWaitedChild = pid;

  int result = 0;
  if (rc != 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    result = err::FromErrno(rc);
  } else {
    WaitForChild(pid, before);
  }
  sigprocmask(SIG_BLOCK, &endRequests, &before);
  gWaitedChild = 0;
  StopForwardingEndRequests();
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

int PosixSystem::RunChild(const std::string& path) {
  // Start-up refused a launcher that cannot be used; one whose program went away since then
  // cannot be started, as a missing program file cannot.
  const Launcher launcher =
      ReadLauncher([](const char* name) -> const char* { return std::getenv(name); });
  if (!launcher.given) return SpawnAndWait(path, {path}, false);
  if (!launcher.error.empty()) return err::kFileNotFound;
  std::vector<std::string> args = launcher.words;
  args.push_back(path);
  return SpawnAndWait(launcher.program, args, true);
}

int PosixSystem::RunShell() {
  const char* shell = std::getenv("SHELL");
  std::string path = (shell && *shell) ? shell : "/bin/sh";
  return SpawnAndWait(path, {path}, false);
}

int PosixSystem::ReplaceProgram(const std::string& path) {
  std::vector<char> arg0(path.begin(), path.end());
  arg0.push_back('\0');
  char* argv[] = {arg0.data(), nullptr};
  ::execv(path.c_str(), argv);
  return err::FromErrno(errno);
}

LocalTime PosixSystem::Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

namespace {

// The whole of a small file such as those of /proc, read with plain system calls: the
// figures are asked for on every pass of a drawing, where a stream's set-up would cost more
// than the reading. Empty when the file cannot be read.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  std::size_t used = 0;
  while (true) {
    // A /proc file comes a page at most per read, and a read with less room than its next line
    // may end it early: room for a whole page each time.
    if (text.size() - used < 4096) text.resize(used + 8192);
    const ssize_t got = ::read(fd, text.data() + used, text.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(used);
  return text;
}

// Calls `each` with every line of the text, without its line end.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    each(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The first word of a file's text, as a stream's >> reads it.
std::string_view FirstWord(std::string_view text) {
  const std::size_t from = text.find_first_not_of(" \t\r\n\v\f");
  if (from == std::string_view::npos) return {};
  const std::size_t to = text.find_first_of(" \t\r\n\v\f", from);
  return text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
}

// The "Key:   123 kB" figures of a /proc file, in bytes, read in one pass; nullopt for a key
// that is missing.
template <std::size_t N>
std::array<std::optional<std::uint64_t>, N> ReadKiloBytes(
    const char* file, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<std::uint64_t>, N> figures;
  const std::string text = ReadSmallFile(file);
  std::size_t found = 0;
  ForEachLine(text, [&](std::string_view line) {
    if (found == N) return;
    for (std::size_t k = 0; k < N; ++k) {
      if (figures[k] || line.compare(0, keys[k].size(), keys[k]) != 0) continue;
      const std::string figure(line.substr(keys[k].size()));
      figures[k] = std::strtoull(figure.c_str(), nullptr, 10) * 1024;
      ++found;
    }
  });
  return figures;
}

std::uint64_t Remaining(rlim_t limit, std::uint64_t used) {
  if (limit == RLIM_INFINITY) return std::numeric_limits<std::uint64_t>::max();
  return limit > used ? limit - used : 0;
}

// Limits from here up stand for none.
constexpr std::uint64_t kNoCgroupLimit = std::uint64_t{1} << 62;

// Room left under a memory controller's limit, for each of a cgroup and its parents.
std::uint64_t CgroupRoomUnder(const std::string& root, std::string path, const char* limitName,
                              const char* usageName) {
  std::uint64_t room = std::numeric_limits<std::uint64_t>::max();
  while (true) {
    const std::string dir = root + (path == "/" ? std::string() : path);
    const std::string limitText(FirstWord(ReadSmallFile(dir + "/" + limitName)));
    // No limit is "max" (version 2) or, for version 1, a figure near 2^63: beyond any memory
    // there is, so the usage under it need not be read.
    if (!limitText.empty() && limitText != "max" &&
        std::strtoull(limitText.c_str(), nullptr, 10) < kNoCgroupLimit) {
      const std::string usageText(FirstWord(ReadSmallFile(dir + "/" + usageName)));
      if (!usageText.empty() && usageText[0] >= '0' && usageText[0] <= '9') {
        const std::uint64_t usage = std::strtoull(usageText.c_str(), nullptr, 10);
        const std::uint64_t limit = std::strtoull(limitText.c_str(), nullptr, 10);
        room = std::min(room, limit > usage ? limit - usage : 0);
      }
    }
    if (path.empty() || path == "/") break;
    const auto slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return room;
}

// What the memory controller of this process's cgroup (v2 or v1) still allows.
std::uint64_t CgroupRoom() {
  std::uint64_t room = std::numeric_limits<std::uint64_t>::max();
  ForEachLine(ReadSmallFile("/proc/self/cgroup"), [&](std::string_view line) {
    if (line.rfind("0::", 0) == 0) {
      room = std::min(room, CgroupRoomUnder("/sys/fs/cgroup", std::string(line.substr(3)),
                                            "memory.max", "memory.current"));
    }
    const auto memory = line.find(":memory:");
    if (memory != std::string_view::npos) {
      room = std::min(room,
                      CgroupRoomUnder("/sys/fs/cgroup/memory", std::string(line.substr(memory + 8)),
                                      "memory.limit_in_bytes", "memory.usage_in_bytes"));
    }
  });
  return room;
}

// The highest address of the main thread's stack mapping, 0 when it cannot be found. Linux
// puts the executable's name last on the new stack, one pointer below its top: from there
// the top is known without generating the whole of /proc/self/maps.
std::uintptr_t FindStackTop() {
  if (const auto name = getauxval(AT_EXECFN)) {
    const char* text = reinterpret_cast<const char*>(name);
    return static_cast<std::uintptr_t>(name) + std::strlen(text) + 1 + sizeof(void*);
  }
  std::uintptr_t top = 0;
  bool found = false;
  ForEachLine(ReadSmallFile("/proc/self/maps"), [&](std::string_view line) {
    if (found || line.find("[stack]") == std::string_view::npos) return;
    found = true;
    const auto dash = line.find('-');
    if (dash == std::string_view::npos) return;
    const std::string rest(line.substr(dash + 1));
    top = static_cast<std::uintptr_t>(std::strtoull(rest.c_str(), nullptr, 16));
  });
  return top;
}

// The stack grows down from a top that stays where it is, so the mappings are read once.
std::uintptr_t StackTop() {
  static const std::uintptr_t top = FindStackTop();
  return top;
}

}  // namespace

MemoryFigures PosixSystem::Memory() {
  // What the system can still give: available memory, within this process's cgroup.
  const auto meminfo = ReadKiloBytes<2>("/proc/meminfo", {"MemAvailable:", "MemFree:"});
  std::uint64_t available = meminfo[0].value_or(meminfo[1].value_or(0));
  available = std::min(available, CgroupRoom());
  struct rlimit as {
  }, data{}, stack{};
  getrlimit(RLIMIT_AS, &as);
  getrlimit(RLIMIT_DATA, &data);
  getrlimit(RLIMIT_STACK, &stack);
  // VmSize is what RLIMIT_AS counts, VmData what RLIMIT_DATA counts; under no limit neither
  // matters, and the file is not read.
  std::array<std::optional<std::uint64_t>, 2> status;
  if (as.rlim_cur != RLIM_INFINITY || data.rlim_cur != RLIM_INFINITY)
    status = ReadKiloBytes<2>("/proc/self/status", {"VmSize:", "VmData:"});
  const std::uint64_t vmSize = status[0].value_or(0);
  const std::uint64_t vmData = status[1].value_or(0);
  const std::uint64_t addressRoom = Remaining(as.rlim_cur, vmSize);
  std::uint64_t heap = std::min({available, addressRoom, Remaining(data.rlim_cur, vmData)});

  // The stack limit counts the whole stack mapping, arguments and environment included.
  volatile int marker = 0;
  const auto here = reinterpret_cast<std::uintptr_t>(&marker);
  const std::uintptr_t top = StackTop();
  const std::uint64_t used = top > here ? top - here : 0;
  std::uint64_t stackLeft = 0;
  if (stack.rlim_cur == RLIM_INFINITY) {
    // An unlimited stack grows as far as memory and address space allow.
    stackLeft = std::min(available, addressRoom);
  } else {
    stackLeft = stack.rlim_cur > used ? stack.rlim_cur - used : 0;
  }
  return {heap, heap, stackLeft};
}

void PosixSystem::Sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace olma
