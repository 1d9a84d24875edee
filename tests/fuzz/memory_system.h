/*
 * Serves reads from strings held in a map, so a reader under test goes through the usual open,
 * read and close calls. OpenRead looks the path up in files and gives out a descriptor, which Read
 * and Close then use to find the data and its position. Calls that would create, delete, change
 * folder or start a program return an error number.
 */
#pragma once
// A System whose files live in memory, for fuzzing readers without touching the disk.

#include <map>
#include <string>

#include "platform/posix_system.h"

namespace olma::fuzz {

class MemorySystem : public PosixSystem {
 public:
  std::map<std::string, std::string> files;

  std::string ExecutablePath() override { return "/mem/olma"; }
  int OpenRead(const std::string& path, int& fd) override {
    auto it = files.find(path);
    if (it == files.end()) return 53;
    fd = next_++;
    // The entry gets its own copy of the bytes, so later changes to files do not reach an open
    // descriptor.
    open_[fd] = {it->second, 0};
    return 0;
  }
  int Read(int fd, char* buffer, std::size_t n, std::size_t& got) override {
    auto it = open_.find(fd);
    if (it == open_.end()) return 5;
    auto& [data, pos] = it->second;
    // Reading at the end succeeds with got 0: ten bytes read four at a time give 4, 4, 2, 0.
    got = std::min(n, data.size() - pos);
    std::copy(data.data() + pos, data.data() + pos + got, buffer);
    pos += got;
    return 0;
  }
  int Close(int fd) override { return open_.erase(fd) ? 0 : 5; }
  void CloseAll() override { open_.clear(); }
  int Create(const std::string&, int&) override { return 70; }
  int Delete(const std::string&) override { return 70; }
  int ChangeDirectory(const std::string&) override { return 76; }
  int RunChild(const std::string&) override { return 53; }
  int RunShell() override { return 53; }
  int ReplaceProgram(const std::string&) override { return 53; }
  void Sleep(std::chrono::milliseconds) override {}
  std::size_t openCount() const { return open_.size(); }

 private:
  int next_ = 100;
  std::map<int, std::pair<std::string, std::size_t>> open_;
};

}  // namespace olma::fuzz
