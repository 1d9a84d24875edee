// Preloaded into the program by the tests (LD_PRELOAD) to make writes fail as a full or broken
// disk makes them fail. OLMA_FAULT_PATH: a part of the path of the files to hit (their
// temporary names included); OLMA_FAULT_ERRNO: the error (28, ENOSPC, when unset);
// OLMA_FAULT_AFTER: how many writes to those files succeed before every later one fails.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

bool Hit(int fd) {
  const char* part = getenv("OLMA_FAULT_PATH");
  if (!part || !*part) return false;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return std::strstr(path, part) != nullptr;
}

std::atomic<int> gSeen{0};  // writes to the files hit so far

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  if (Hit(fd)) {
    const char* after = std::getenv("OLMA_FAULT_AFTER");
    if (gSeen++ >= (after ? std::atoi(after) : 0)) {
      const char* e = std::getenv("OLMA_FAULT_ERRNO");
      errno = e ? std::atoi(e) : ENOSPC;
      return -1;
    }
  }
  return real(fd, data, size);
}
