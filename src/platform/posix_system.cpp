#include "platform/posix_system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/error_numbers.h"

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
  int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f < 0) return err::FromErrno(errno);
  struct stat st;
  if (fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(f);
    return err::kPathFileAccess;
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
  int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (f < 0) return err::FromErrno(errno);
  fd = f;
  open_.insert(f);
  return 0;
}

int PosixSystem::Write(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return err::FromErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return 0;
}

int PosixSystem::Close(int fd) {
  if (open_.erase(fd) == 0) return err::kIllegalFunctionCall;
  if (::close(fd) != 0 && errno != EINTR) return err::FromErrno(errno);
  return 0;
}

void PosixSystem::CloseAll() {
  for (int fd : open_) ::close(fd);
  open_.clear();
}

int PosixSystem::Delete(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return err::FromErrno(errno);
  return 0;
}

int PosixSystem::ChangeDirectory(const std::string& path) {
  if (path.empty()) return err::kPathNotFound;
  if (::chdir(path.c_str()) != 0) {
    return errno == ENOENT ? err::kPathNotFound : err::FromErrno(errno);
  }
  return 0;
}

std::string PosixSystem::CurrentDirectory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

int PosixSystem::SpawnAndWait(const std::string& path) {
  // Like system(3): while the child runs, Ctrl+C and Ctrl+\ are the child's, not ours.
  struct sigaction ignore {}, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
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

  std::vector<char> arg0(path.begin(), path.end());
  arg0.push_back('\0');
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);

  int result = 0;
  if (rc != 0) {
    result = err::FromErrno(rc);
  } else {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) break;
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

int PosixSystem::RunChild(const std::string& path) { return SpawnAndWait(path); }

int PosixSystem::RunShell() {
  const char* shell = std::getenv("SHELL");
  std::string path = (shell && *shell) ? shell : "/bin/sh";
  return SpawnAndWait(path);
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

std::uint64_t ReadMeminfo(const char* key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  std::uint64_t kb = 0;
  std::string unit;
  while (in >> name >> kb) {
    std::getline(in, unit);
    if (name == key) return kb * 1024;
  }
  return 0;
}

// Fields of /proc/self/stat: the values after the command name, 1-based as in proc(5).
std::vector<std::uint64_t> ReadStat() {
  std::ifstream in("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint64_t> fields;
  auto close = all.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream rest(all.substr(close + 2));
  std::string f;
  fields.push_back(0);  // pid
  fields.push_back(0);  // comm
  while (rest >> f) fields.push_back(std::strtoull(f.c_str(), nullptr, 10));
  return fields;
}

std::uint64_t Remaining(rlim_t limit, std::uint64_t used) {
  if (limit == RLIM_INFINITY) return std::numeric_limits<std::uint64_t>::max();
  return limit > used ? limit - used : 0;
}

}  // namespace

MemoryFigures PosixSystem::Memory() {
  std::uint64_t available = ReadMeminfo("MemAvailable:");
  auto stat = ReadStat();
  // proc(5): 23 vsize, 28 startstack; the data segment comes from statm.
  std::uint64_t vsize = stat.size() > 23 ? stat[23] : 0;
  std::uint64_t startStack = stat.size() > 28 ? stat[28] : 0;
  std::uint64_t dataBytes = 0;
  {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size, resident, shared, text, lib, data;
    if (statm >> size >> resident >> shared >> text >> lib >> data)
      dataBytes = data * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  }
  struct rlimit as{}, data{}, stack{};
  getrlimit(RLIMIT_AS, &as);
  getrlimit(RLIMIT_DATA, &data);
  getrlimit(RLIMIT_STACK, &stack);
  std::uint64_t heap = available;
  heap = std::min(heap, Remaining(as.rlim_cur, vsize));
  heap = std::min(heap, Remaining(data.rlim_cur, dataBytes));

  int marker = 0;
  auto here = reinterpret_cast<std::uintptr_t>(&marker);
  std::uint64_t used = startStack > here ? startStack - here : 0;
  std::uint64_t stackLimit = stack.rlim_cur == RLIM_INFINITY ? std::uint64_t{8} << 20 : stack.rlim_cur;
  std::uint64_t stackLeft = stackLimit > used ? stackLimit - used : 0;
  return {heap, heap, stackLeft};
}

void PosixSystem::Sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace olma
