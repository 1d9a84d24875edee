// The one way files are made: new beside the target, renamed into place, never written through a
// link, and nothing left behind when it fails.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/safe_file.h"
#include "support/harness.h"

namespace olma::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t Permissions(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(SafeFile, ReplacesTheTargetAndWhatALinkThereNames) {
  TempDir dir;
  // A plain old file, and a link planted at the name that points at someone else's file.
  const std::string plain = dir.Write("plain.txt", "old");
  const std::string victim = dir.Write("victim.txt", "theirs");
  const std::string linked = dir.str() + "linked.txt";
  fs::create_symlink(victim, linked);
  for (const std::string& target : {plain, linked}) {
    bool created = false;
    EXPECT_EQ(WriteReplacing(target, "new bytes", std::nullopt, &created), 0) << target;
    EXPECT_TRUE(created);
    EXPECT_FALSE(fs::is_symlink(target)) << target;
    EXPECT_EQ(dir.Read(fs::path(target).filename().string()), "new bytes");
  }
  EXPECT_EQ(dir.Read("victim.txt"), "theirs");
  // No temporary name is left beside them.
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"linked.txt", "plain.txt", "victim.txt"}));
}

TEST(SafeFile, GivesExactPermissionsOnlyWhenAskedElseTheUmasks) {
  TempDir dir;
  const mode_t umask = ::umask(022);
  EXPECT_EQ(WriteReplacing(dir.str() + "program.exe", "#!", mode_t{0751}), 0);
  EXPECT_EQ(WriteReplacing(dir.str() + "picture.png", "png"), 0);
  ::umask(umask);
  EXPECT_EQ(Permissions(dir.str() + "program.exe"), 0751u);
  EXPECT_EQ(Permissions(dir.str() + "picture.png"), 0644u);
}

TEST(SafeFile, AFailureLeavesTheTargetAsItWasAndNothingBeside) {
  TempDir dir;
  // A folder at the target's name cannot be replaced by a file: the rename fails.
  fs::create_directory(dir.path() / "taken");
  bool created = false;
  EXPECT_EQ(WriteReplacing(dir.str() + "taken", "bytes", std::nullopt, &created), EISDIR);
  EXPECT_TRUE(created);
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken"));
  // A folder that is not there: not even the new file can be made.
  EXPECT_EQ(WriteReplacing(dir.str() + "missing/x", "bytes", std::nullopt, &created), ENOENT);
  EXPECT_FALSE(created);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"taken"});
}

TEST(SafeFile, AFileBeingMadeTakesThePlaceOnlyWhenKept) {
  TempDir dir;
  const std::string target = dir.Write("data.dat", "old");
  for (bool keep : {false, true}) {
    int fd = -1;
    std::string temporary;
    ASSERT_EQ(CreateBeside(target, 0666, fd, temporary), 0);
    // Its own name beside the target, unlike the one made before it.
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(target).parent_path());
    EXPECT_NE(temporary, target);
    EXPECT_EQ(WriteAll(fd, "written"), 0);
    EXPECT_EQ(dir.Read("data.dat"), "old") << "the target changed before it was finished";
    EXPECT_EQ(FinishBeside(fd, temporary, target, keep), 0);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(dir.Read("data.dat"), keep ? "written" : "old");
  }
  // Two files made for one target at once get names of their own.
  int first = -1, second = -1;
  std::string one, two;
  ASSERT_EQ(CreateBeside(target, 0666, first, one), 0);
  ASSERT_EQ(CreateBeside(target, 0666, second, two), 0);
  EXPECT_NE(one, two);
  EXPECT_EQ(FinishBeside(first, one, target, false), 0);
  EXPECT_EQ(FinishBeside(second, two, target, false), 0);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"data.dat"});
}

}  // namespace
}  // namespace olma::test
