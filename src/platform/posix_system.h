#pragma once
// The operating system on Linux.

#include <map>
#include <set>
#include <string>

#include "platform/system.h"

namespace olma {

class PosixSystem : public System {
 public:
  std::string ExecutablePath() override;
  int OpenRead(const std::string& path, int& fd) override;
  int Read(int fd, char* buffer, std::size_t n, std::size_t& got) override;
  int Create(const std::string& path, int& fd) override;
  int Write(int fd, std::string_view bytes) override;
  int Close(int fd) override;
  void CloseAll() override;
  int Delete(const std::string& path) override;
  bool NameTaken(const std::string& path) override;
  int ChangeDirectory(const std::string& path) override;
  int RunChild(const std::string& path) override;
  int RunShell() override;
  int ReplaceProgram(const std::string& path) override;
  LocalTime Now() override;
  MemoryFigures Memory() override;
  void Sleep(std::chrono::milliseconds duration) override;

  std::size_t openFiles() const { return open_.size(); }

 private:
  // Starts argv[0] with the given arguments and waits for it; SIGINT and SIGQUIT go to the child.
  int SpawnAndWait(const std::string& path);
  // A file being created: written under `temporary`, renamed to `path` when closed whole.
  struct Creation {
    std::string temporary;
    std::string path;
    bool complete;
  };
  std::set<int> open_;
  std::map<int, Creation> created_;
};

}  // namespace olma
