#include "platform/user_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/safe_file.h"

namespace olma {

namespace {

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// The same folder written two ways ("a/b/", "a//b/.", "a/c/../b") compares equal.
std::string Normal(const std::string& path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string Reason(int error) {
  return std::strerror(error);
}

// Creates the folder and every missing folder above it; private to the user, as data folders
// of one's own are.
std::string MakeFolders(const std::string& folder) {
  std::string done;
  std::size_t from = 0;
  while (from < folder.size()) {
    std::size_t slash = folder.find('/', from);
    if (slash == std::string::npos) slash = folder.size();
    done = folder.substr(0, slash);
    from = slash + 1;
    if (done.empty() || done == "." || done == "..") continue;
    if (::mkdir(done.c_str(), 0700) == 0) continue;
    const int error = errno;
    struct stat st {};
    if (::stat(done.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (error == EEXIST) return "Can't set up " + folder + ": " + done + " is not a folder";
    return "Can't create the folder " + done + ": " + Reason(error);
  }
  return {};
}

bool ReadWhole(const std::string& path, std::string& bytes, mode_t& mode, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return false;
  }
  mode = st.st_mode & 0777;
  bytes.clear();
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Copies `bytes` over `path` as a new file renamed into place, so that a link at `path` is
// replaced, never written through. The copy gets the source's permissions: an algorithm program
// stays executable.
std::string CopyReplacing(const std::string& path, const std::string& bytes, mode_t mode) {
  bool created = false;
  const int error = WriteReplacing(path, bytes, mode, &created);
  if (!created) return "Can't create a file beside " + path + ": " + Reason(error);
  if (error != 0) return "Can't write " + path + ": " + Reason(error);
  return {};
}

bool IsAlgorithmProgram(const std::string& name) {
  return name.size() > 9 && name.compare(0, 5, "d505_") == 0 &&
         name.compare(name.size() - 4, 4, ".exe") == 0;
}

// The files the user's folder is set up with, as they are in the program's folder.
std::vector<std::string> FilesToCopy(const std::string& programFolder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(programFolder.empty() ? "." : programFolder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == kHelpFileName || name == kPythonModuleName || IsAlgorithmProgram(name))
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.empty() ? "." : a.c_str(), &sa) != 0) return false;
  if (::stat(b.empty() ? "." : b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

FolderChoice ChooseFolder(const FolderFacts& facts) {
  auto env = [&](const char* name) -> std::string {
    const char* value = facts.env ? facts.env(name) : nullptr;
    return value != nullptr ? value : "";
  };
  FolderChoice choice;
  choice.folder = facts.programFolder;
  auto choose = [&](std::string folder) {
    if (folder.front() != '/') folder = WithSlash(facts.currentDirectory) + folder;
    folder = WithSlash(Normal(folder));
    choice.folder = folder;
    choice.setUp = Normal(folder) != Normal(facts.programFolder);
    return choice;
  };
  const std::string named = env("OLMA_HOME");
  if (!named.empty()) return choose(named);
  if (!facts.programFolderLocked) return choice;
  // Data of one's own, by the XDG rules: a relative XDG_DATA_HOME is to be ignored.
  const std::string data = env("XDG_DATA_HOME");
  if (!data.empty() && data.front() == '/') return choose(WithSlash(data) + "olma");
  const std::string home = env("HOME");
  if (!home.empty()) return choose(WithSlash(home) + ".local/share/olma");
  choice.error = "Can't find a folder of your own: HOME is not set (OLMA_HOME names one)";
  return choice;
}

std::string SetUpUserFolder(const std::string& programFolder, const std::string& userFolder) {
  const std::string folder = WithSlash(userFolder);
  if (std::string error = MakeFolders(Normal(folder)); !error.empty()) return error;
  if (SameFolder(programFolder, folder)) return {};
  for (const std::string& name : FilesToCopy(programFolder)) {
    const std::string target = folder + name;
    struct stat st {};
    const bool present = ::lstat(target.c_str(), &st) == 0;
    // Whatever the user put at a program's name (their own version, a link) is theirs.
    if (present && name != kHelpFileName) continue;
    std::string bytes;
    mode_t mode = 0;
    int error = 0;
    // A file that went away or is no regular file is not worth stopping for.
    if (!ReadWhole(programFolder + name, bytes, mode, error)) continue;
    if (present) {
      // The help belongs to this version of the program; a link put there is left alone.
      std::string old;
      mode_t oldMode = 0;
      if (!S_ISREG(st.st_mode) || (ReadWhole(target, old, oldMode, error) && old == bytes))
        continue;
    }
    if (std::string failed = CopyReplacing(target, bytes, mode); !failed.empty()) return failed;
  }
  return {};
}

namespace {

bool Trusted(const std::string& path, const std::function<const char*(const char*)>& env) {
  const char* value = env ? env("OLMA_TRUSTED_FOLDER") : nullptr;
  if (value == nullptr) return false;
  const std::string list = value;
  std::size_t from = 0;
  while (from <= list.size()) {
    std::size_t colon = list.find(':', from);
    if (colon == std::string::npos) colon = list.size();
    const std::string one = list.substr(from, colon - from);
    from = colon + 1;
    if (one == "*") return true;
    if (!one.empty() && (Normal(one) == Normal(path) || SameFolder(one, path))) return true;
  }
  return false;
}

}  // namespace

std::string PlantableReason(const std::string& path, bool folder,
                            const std::function<const char*(const char*)>& env) {
  const std::string where = path.empty() ? "." : path;
  // A file is judged with its folder: trusting the folder trusts what is in it.
  if (Trusted(folder ? where : std::filesystem::path(where).parent_path().string(), env)) return {};
  struct stat st {};
  if (::stat(where.c_str(), &st) != 0) return {};  // nothing there to run
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return "it is user " + std::to_string(st.st_uid) + "'s, not yours";
  if ((st.st_mode & S_IWOTH) != 0) return "every user can write in it";
  return {};
}

std::vector<std::string> UnsafeFolderLines(const std::string& folder,
                                           const std::function<const char*(const char*)>& env,
                                           std::size_t width) {
  const std::string why = PlantableReason(folder, true, env);
  if (why.empty()) return {};
  const std::string head = "No program is run from ", tail = ": " + why;
  std::string name = Normal(folder.empty() ? "." : folder);
  const std::size_t fixed = head.size() + tail.size();
  if (width != std::string::npos) name = ElideMiddle(name, width > fixed + 8 ? width - fixed : 8);
  const bool owner = why.rfind("it is user", 0) == 0;
  return {head + name + tail,
          std::string(owner ? "Make it yours (chown)" : "Close it to others (chmod o-w)") +
              " or name it in OLMA_TRUSTED_FOLDER"};
}

std::string ElideMiddle(const std::string& line, std::size_t width) {
  if (line.size() <= width) return line;
  if (width < 5) return line.substr(0, width);
  const std::size_t tail = (width - 3) / 2;
  return line.substr(0, width - 3 - tail) + "..." + line.substr(line.size() - tail);
}

WorkFolder FindWorkFolder(const std::string& programFolder, bool setUp) {
  FolderFacts facts;
  facts.programFolder = programFolder;
  std::error_code ec;
  facts.currentDirectory = std::filesystem::current_path(ec).string();
  // Only a folder that is there and refuses us counts as locked: a path that names no folder
  // here (one from elsewhere, or none) is kept as it is.
  const char* probe = programFolder.empty() ? "." : programFolder.c_str();
  const bool refused =
      ::access(probe, W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
  struct stat mark {};
  const bool installed = ::stat((programFolder + kInstalledMarkName).c_str(), &mark) == 0;
  facts.programFolderLocked = refused || installed;
  facts.env = [](const char* name) -> const char* { return std::getenv(name); };
  const FolderChoice choice = ChooseFolder(facts);
  WorkFolder result{choice.folder, choice.error, {}};
  if (choice.setUp && setUp) {
    result.error = SetUpUserFolder(programFolder, choice.folder);
    if (!result.error.empty()) result.folder = programFolder;
  }
  result.unsafe = UnsafeFolderLines(result.folder, facts.env, std::string::npos);
  return result;
}

}  // namespace olma
