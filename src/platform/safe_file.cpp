/*
 * Builds a file beside its target, then swaps it in with a rename. WriteReplacing runs the whole
 * sequence: CreateBeside opens the temporary file, WriteAll fills it, and FinishBeside closes it
 * and renames or removes it. A caller that writes in pieces must hand FinishBeside the descriptor
 * and temporary name it got from CreateBeside.
 */
#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace olma {

namespace {

std::string TemporaryName(const std::string& target) {
  unsigned char random[8];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    const auto seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(getpid()) << 32);
    std::memcpy(random, &seed, sizeof random);
  }
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = target + ".";
  // The remainder picks one of 36 characters: byte 200 gives 200 % 36 = 20, which is 'k'.
  for (unsigned char c : random) name += kDigits[c % 36];
  return name + ".tmp";
}

}  // namespace

int CreateBeside(const std::string& target, mode_t mode, int& fd, std::string& temporary) {
  fd = -1;
  // A name already taken is tried again under another one; anything else is a real failure.
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = TemporaryName(target);
    // O_EXCL fails with EEXIST on an existing name, even a dangling link, and that leads to the
    // next attempt.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int FinishBeside(int fd, const std::string& temporary, const std::string& target, bool keep) {
  int error = 0;
  // Linux has released the descriptor even when close reports EINTR, so closing again could hit a
  // reused number.
  if (::close(fd) != 0 && errno != EINTR) error = errno;
  if (error == 0 && keep && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0 || !keep) ::unlink(temporary.c_str());
  return error;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write of nothing sets no errno and would repeat forever.
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int WriteReplacing(const std::string& target, std::string_view bytes,
                   std::optional<mode_t> permissions, bool* created) {
  int fd = -1;
  std::string temporary;
  int error = CreateBeside(target, permissions ? 0600 : 0666, fd, temporary);
  if (created) *created = error == 0;
  if (error != 0) return error;
  error = WriteAll(fd, bytes);
  // Given its bits only once written whole: an algorithm program copied here stays executable.
  if (error == 0 && permissions && fchmod(fd, *permissions) != 0) error = errno;
  const int finished = FinishBeside(fd, temporary, target, error == 0);
  // The first failure wins, because discarding the file can itself succeed and return 0.
  return error != 0 ? error : finished;
}

}  // namespace olma
