#pragma once
// The operating system on Linux.

#include <map>
#include <set>
#include <string>
#include <vector>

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
  // Behind the launcher OLMA_LAUNCHER names, where it is set (platform/launcher.h).
  int RunChild(const std::string& path) override;
  int RunShell() override;
  int ReplaceProgram(const std::string& path) override;
  LocalTime Now() override;
  MemoryFigures Memory() override;
  void Sleep(std::chrono::milliseconds duration) override;

  std::size_t openFiles() const { return open_.size(); }

 private:
  // Starts `file` with the argument vector `args` and waits for it; SIGINT and SIGQUIT go to the
  // child. A job (an algorithm behind a launcher) is ended by an interrupt sent to us as well.
  int SpawnAndWait(const std::string& file, const std::vector<std::string>& args, bool job);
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
