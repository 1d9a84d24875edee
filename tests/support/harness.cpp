/*
 * Builds a whole program on headless devices around a temporary folder, and supplies what tests
 * need to feed it and look at the result. A Rig ties folder, devices and program together, and
 * Prepare then brings the program's state to where start-up leaves it. The free functions write
 * sample data, turn screens into comparable text or pixels, and run code in a child process or in
 * Python.
 */
#include "support/harness.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "screen/cp437.h"
#include "ui/numbers.h"

namespace olma::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "olma-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // A test may have taken away its own rights to the folder, which would stop the removal, so they
  // are given back first. Errors go to `ec` and are ignored, because a destructor must not throw.
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  auto p = path_ / name;
  std::ofstream out(p, std::ios::binary);
  out << bytes;
  return p.string();
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

Rig::Rig() : system(dir.str() + "olma") {
  program = std::make_unique<Program>(display, keys, system);
}

Rig::Rig(std::set<int> modes) : display(std::move(modes)), system(dir.str() + "olma") {
  program = std::make_unique<Program>(display, keys, system);
}

void Rig::Prepare() {
  Program& pr = *program;
  pr.SetStartState();
  pr.ProbeDisplayModes();
  pr.ResetTextScreen();
  pr.LocateProgram();
  pr.BuildFileNames();
  // The flag is set once here, so a help file has to exist before Prepare is called.
  pr.state().SetHelpFileFound(pr.out().FileExists(pr.files().HelpFileName));
}

// The leading counts 4 and 3 must match the loops below. With n = 1 the rows are 1 2 3 4, 5 6 0 1
// and 2 3 4 5; n and n + 7 give the same values.
void WriteSmallDataSet(const TempDir& dir, int n) {
  const std::string base = "d505_" + FormatNumber(n, 3);
  dir.Write(base + ".0", "4\r\nx steps\r\n1 1 2 0\r\n");
  dir.Write(base + ".1", "3\r\ny steps\r\n0.5 0.5 0\r\n");
  std::string field;
  for (int k = 1; k <= 10; ++k) field += "header " + std::to_string(k) + "\r\n";
  field += "values\r\n";
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) field += std::to_string((i * 4 + j + n) % 7) + " ";
    field += "\r\n\r\n";
  }
  dir.Write(base + ".2", field);
}

// Draws the text on a second screen in the same mode and compares every pixel of the strip, so
// stray pixels fail as well as missing ones. `shown` must have a mode set.
bool StripShows(const GraphicsScreen& shown, const std::string& text) {
  GraphicsScreen ref;
  ref.SetMode(shown.mode()->number);
  if (shown.mode()->colours == 16) ref.SetTextColour(7);
  ref.WriteText(1, 2, text);
  const int stripBottom = 2 + shown.mode()->textHeight;
  for (int y = 0; y <= stripBottom; ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.Pixel(x, y) != ref.Pixel(x, y)) return false;
  return true;
}

GetEnv EnvOf(const Vars& vars) {
  // The map is captured by value, so the returned pointers do not depend on the caller's map
  // staying alive.
  return [vars](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

char32_t NextCodePoint(const std::string& bytes, std::size_t& i) {
  const unsigned char b = bytes[i];
  char32_t cp = b;
  std::size_t n = 1;
  if (b >= 0xF0) {
    n = 4;
    cp = b & 7;
  } else if (b >= 0xE0) {
    n = 3;
    cp = b & 15;
  } else if (b >= 0xC0) {
    n = 2;
    cp = b & 31;
  }
  // Each following byte adds six bits: E2 94 80 starts as 2, becomes 0x94, then 0x2500. The
  // sequence must be complete.
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (bytes[i + k] & 63);
  i += n;
  return cp;
}

std::string RowText(const TextScreen& s, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(s.At(row, c).ch);
  return out;
}

int AttrAt(const TextScreen& s, int row, int column) {
  return s.At(row, column).attr;
}

std::string Dump(const TextScreen& s) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    out += cp437::TextToUtf8(RowText(s, r));
    out += '\n';
  }
  return out;
}

// The current size is measured before the fork, since the child starts with the same address
// space. A body that throws gives 98, and one stopped by the alarm gives 128 + 14 = 142.
int RunBounded(const std::function<int()>& body, std::uint64_t room, unsigned seconds) {
  std::uint64_t size = 0;
  {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) size = std::stoull(line.substr(7)) * 1024;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{size + room, size + room};
    setrlimit(RLIMIT_AS, &limit);
    alarm(seconds);
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    // _exit skips the exit handlers and stream flushing inherited from the parent, which would
    // otherwise run twice.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

std::string RunPython(const TempDir& dir, const std::string& script) {
  // The build folder must be on the path before the import. These three lines shift the line
  // numbers in Python's error messages by three.
  dir.Write("driver.py", "import sys\nsys.path.insert(0, '" + std::string(OLMA_BUILD_DIR) +
                             "')\nimport olma_algorithm as olma\n" + script);
  const std::string command = "python3 " + dir.str() + "driver.py";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "no python3";
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != 0) out += "exit " + std::to_string(status);
  return out;
}

}  // namespace olma::test
