#pragma once
// The operating system as the program sees it: files, child programs, directories, the clock,
// memory figures. Every operation that can fail returns a run-time error number (0 = success).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace olma {

struct LocalTime {
  int year, month, day, hour, minute, second;
};

struct MemoryFigures {
  std::uint64_t dynamicData;  // bytes the heap can still grow by
  std::uint64_t strings;      // the same pool, as text sees it
  std::uint64_t stack;        // stack bytes left
};

class System {
 public:
  virtual ~System() = default;

  // Real path of the running program's executable.
  virtual std::string ExecutablePath() = 0;

  // Files are addressed by file-system bytes; descriptors are small integers.
  // Only a regular file opens, and never waits; anything else (a pipe, a device) is not found.
  virtual int OpenRead(const std::string& path, int& fd) = 0;
  // Reads up to n bytes; got = 0 at the end of the file.
  virtual int Read(int fd, char* buffer, std::size_t n, std::size_t& got) = 0;
  // A new file: written under a name of its own and put in the place of `path` by Close, so
  // whatever stood at `path` (a link included) is replaced whole; CloseAll drops it unfinished.
  virtual int Create(const std::string& path, int& fd) = 0;
  virtual int Write(int fd, std::string_view bytes) = 0;
  virtual int Close(int fd) = 0;
  // Closes every file this program opened and has not closed.
  virtual void CloseAll() = 0;
  virtual int Delete(const std::string& path) = 0;
  // Whether anything at all (a file, a folder, a link, a pipe) stands at this name.
  virtual bool NameTaken(const std::string& path) = 0;

  virtual int ChangeDirectory(const std::string& path) = 0;

  // Runs a program file with itself as the only argument, in the current directory, and waits.
  virtual int RunChild(const std::string& path) = 0;
  // Runs the user's interactive shell and waits until it ends.
  virtual int RunShell() = 0;
  // Replaces the running program by another program file; returns only on failure.
  virtual int ReplaceProgram(const std::string& path) = 0;

  virtual LocalTime Now() = 0;
  virtual MemoryFigures Memory() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

}  // namespace olma
