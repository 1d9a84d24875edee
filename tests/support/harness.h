#pragma once
// A whole program on headless devices, with its own folder of real files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/posix_system.h"
#include "screen/headless.h"
#include "terminal/environment.h"

namespace olma::test {

// A temporary folder that is removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string() + "/"; }
  // Writes a file (bytes as given) and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Runs python3 on a script in `dir` with the built Python module imported as `olma`; the
// script's standard output, with "exit N" added when it failed.
std::string RunPython(const TempDir& dir, const std::string& script);

// The real system, with the program's own path in the test's folder and no real waiting.
class TestSystem : public PosixSystem {
 public:
  explicit TestSystem(std::string executable) : executable_(std::move(executable)) {}
  std::string ExecutablePath() override { return executable_; }
  void Sleep(std::chrono::milliseconds d) override { slept.push_back(d); }
  LocalTime Now() override { return now; }
  MemoryFigures Memory() override { return memory ? *memory : PosixSystem::Memory(); }
  int RunShell() override {
    ++shells;
    return shellResult;
  }
  int ReplaceProgram(const std::string& path) override {
    replaced.push_back(path);
    return 53;
  }

  std::vector<std::chrono::milliseconds> slept;
  LocalTime now{2026, 12, 22, 14, 5, 9};
  std::optional<MemoryFigures> memory;
  int shells = 0;
  int shellResult = 0;
  std::vector<std::string> replaced;

 private:
  std::string executable_;
};

// A program whose executable sits in a fresh temporary folder.
struct Rig {
  Rig();
  explicit Rig(std::set<int> modes);

  // Fills the global state as start-up does, without drawing or waiting for keys.
  void Prepare();

  TempDir dir;
  HeadlessDisplay display;
  ScriptKeyboard keys;
  TestSystem system;
  std::unique_ptr<Program> program;
  Program& p() { return *program; }
  TextScreen& screen() { return program->console().text(); }
};

// A small but valid data set numbered n in the folder: 4 x 3 nodes whose values move with n.
void WriteSmallDataSet(const TempDir& dir, int n);

// Whether the graphics status strip shows exactly `text` written at row 1, column 2.
bool StripShows(const GraphicsScreen& shown, const std::string& text);

// The characters of one screen row (1-based), as code page 437 bytes.
std::string RowText(const TextScreen& s, int row, int from = 1, int to = kScreenColumns);
// The attribute of one cell.
int AttrAt(const TextScreen& s, int row, int column);
// The whole screen as UTF-8 text, for failure messages.
std::string Dump(const TextScreen& s);
// An environment of exactly these variables, as the program's start-up reads it.
using Vars = std::map<std::string, std::string>;
GetEnv EnvOf(const Vars& vars);
// The code point of the UTF-8 sequence at bytes[i], moving i past it (the bytes are trusted: a
// terminal's output as the program wrote it).
char32_t NextCodePoint(const std::string& bytes, std::size_t& i);

// Runs `body` in a child process whose address space may grow by only `room` bytes beyond what
// it holds now, and which is killed after `seconds`; its exit status, or 128 + the signal.
int RunBounded(const std::function<int()>& body, std::uint64_t room, unsigned seconds);
// Whether this build runs under AddressSanitizer, whose shadow memory defeats address limits.
bool UnderAddressSanitizer();

}  // namespace olma::test
