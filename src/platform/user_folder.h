#pragma once
// The folder the program works in. Algorithm programs write their data files into their own
// folder, so an installed program, whose folder a normal user cannot write, works in a folder
// of the user's own instead, set up with copies of the help file and the sample programs.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace olma {

// The names the user's folder is set up with, taken from the program's own folder.
inline constexpr const char* kHelpFileName = "d505.hlp";
inline constexpr const char* kPythonModuleName = "olma_algorithm.py";
// Installed beside the program: the folder is everyone's, so nobody works in it, root included.
inline constexpr const char* kInstalledMarkName = "olma.installed";

// What the choice depends on, given by the caller so that tests can state it.
struct FolderFacts {
  // The executable's folder, ending in "/"; empty for the current directory.
  std::string programFolder;
  // The absolute current directory, against which a relative OLMA_HOME is taken.
  std::string currentDirectory;
  // The program's folder is not this user's to work in: it exists and refuses writing, or it is
  // an installed program's folder.
  bool programFolderLocked = false;
  std::function<const char*(const char*)> env;
};

struct FolderChoice {
  // The folder to work in, ending in "/" (or empty for the current directory).
  std::string folder;
  // The folder is not the program's own and gets the copies before use.
  bool setUp = false;
  // Why no folder of the user's own could be named; `folder` is then the program's.
  std::string error;
};

// OLMA_HOME when it is set; else the program's folder unless it is locked; else
// $XDG_DATA_HOME/olma (an absolute XDG_DATA_HOME only), else $HOME/.local/share/olma.
FolderChoice ChooseFolder(const FolderFacts& facts);

// Creates `userFolder` (and the folders above it) where missing and copies into it what it
// lacks of the help file, the algorithm programs d505_*.exe and the Python module; a help file
// that differs from the program's is renewed, the programs are the user's to change and stay.
// Every file is written under a name of its own and renamed into place, so nothing is written
// through a link. Returns an empty text, or what failed in one line.
std::string SetUpUserFolder(const std::string& programFolder, const std::string& userFolder);

// Programs are run only from a folder (and only program files) that belong to this user or to
// root and that not every user can write: anyone else could plant a program there, or swap
// one, and have it run as us. Empty when `path` is fine, else why not, in a few words ("is
// user 65534's, not yours", "every user can write in it"). A link is judged by what it
// names. A folder named in OLMA_TRUSTED_FOLDER (several separated by ":", or "*" for every
// folder) is taken as it is, with the files in it.
std::string PlantableReason(const std::string& path, bool folder,
                            const std::function<const char*(const char*)>& env);

// Two lines that say programs are not run from `folder` and why, then the way out; none when
// they are run. Each fits in `width` characters (npos: any): a long folder name is shortened in
// its middle.
std::vector<std::string> UnsafeFolderLines(const std::string& folder,
                                           const std::function<const char*(const char*)>& env,
                                           std::size_t width = 76);

struct WorkFolder {
  std::string folder;
  // Empty, or the line to show the user; `folder` is then the program's own.
  std::string error;
  // None, or the lines that say programs are not run from `folder` (UnsafeFolderLines, of any
  // width).
  std::vector<std::string> unsafe;
};

// A line cut to `width` characters by leaving out the middle, where a long path is the least
// missed: the start says what failed, the end why.
std::string ElideMiddle(const std::string& line, std::size_t width);

// The choice and the set-up for the running program, from its real environment and files: the
// program's folder is locked when it cannot be written or holds kInstalledMarkName. Without
// `setUp` the folder is only named, never made or filled: the batch commands write nothing but
// their output.
WorkFolder FindWorkFolder(const std::string& programFolder, bool setUp = true);

}  // namespace olma
