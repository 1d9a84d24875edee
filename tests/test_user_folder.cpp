// The folder the program works in: the program's own, or one of the user's set up with copies of
// the help file and the algorithm programs, and what the start-up makes of it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/program.h"
#include "platform/user_folder.h"
#include "support/harness.h"

namespace olma::test {
namespace {

namespace fs = std::filesystem;

// Every test's program works in its own temporary folder: a developer's OLMA_HOME must not send
// them, and the files they set up, into that folder. Done before any test of this binary runs.
[[maybe_unused]] const bool kNoNamedFolder = ::unsetenv("OLMA_HOME") == 0;

// One row of the table below: the inputs for ChooseFolder, then the folder it should return,
// whether that folder has to be filled with copies, and whether a message is expected. The
// message's wording is not compared.
struct ChoiceCase {
  const char* name;
  bool locked;
  Vars env;
  const char* folder;
  bool setUp;
  bool error;
};

// The rows fix the order of preference. A non-empty OLMA_HOME wins even when the program's folder
// is writable; otherwise an unlocked program folder is used as it is. A locked one gives way to an
// absolute XDG_DATA_HOME, then to HOME with .local/share added. With none of these the program's
// folder is returned together with an error.
TEST(UserFolderTest, ChoosesTheFolderFromTheSettingsAndTheProgramsFolder) {
  // Named folders are normalised before they are used. "mine/../ours" seen from /work/here becomes
  // /work/here/ours/, and "/opt//olma/." becomes /opt/olma/, which is the program's own folder and
  // so needs no setting up.
  const ChoiceCase cases[] = {
      {"writable program folder", false, {{"HOME", "/home/u"}}, "/opt/olma/", false, false},
      {"locked: home", true, {{"HOME", "/home/u"}}, "/home/u/.local/share/olma/", true, false},
      {"locked: home with slash",
       true,
       {{"HOME", "/home/u/"}},
       "/home/u/.local/share/olma/",
       true,
       false},
      {"locked: XDG data",
       true,
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d/x"}},
       "/d/x/olma/",
       true,
       false},
      {"locked: relative XDG ignored",
       true,
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "rel"}},
       "/h/.local/share/olma/",
       true,
       false},
      {"locked: empty XDG ignored",
       true,
       {{"HOME", "/h"}, {"XDG_DATA_HOME", ""}},
       "/h/.local/share/olma/",
       true,
       false},
      {"locked: no home", true, {}, "/opt/olma/", false, true},
      {"locked: empty home", true, {{"HOME", ""}}, "/opt/olma/", false, true},
      {"named, writable program folder",
       false,
       {{"OLMA_HOME", "/srv/mine"}},
       "/srv/mine/",
       true,
       false},
      {"named before XDG and home",
       true,
       {{"OLMA_HOME", "/srv/mine/"}, {"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}},
       "/srv/mine/",
       true,
       false},
      {"named relative to the current folder",
       true,
       {{"OLMA_HOME", "mine/../ours"}},
       "/work/here/ours/",
       true,
       false},
      {"named: the program's folder itself",
       true,
       {{"OLMA_HOME", "/opt//olma/."}},
       "/opt/olma/",
       false,
       false},
      {"named empty is not named",
       false,
       {{"OLMA_HOME", ""}, {"HOME", "/h"}},
       "/opt/olma/",
       false,
       false},
  };
  for (const ChoiceCase& c : cases) {
    // The choice works from these facts alone, so the made-up paths need not exist and the real
    // environment plays no part. A fresh object for each row keeps one case's settings out of the
    // next.
    FolderFacts facts;
    facts.programFolder = "/opt/olma/";
    facts.currentDirectory = "/work/here";
    facts.programFolderLocked = c.locked;
    facts.env = EnvOf(c.env);
    const FolderChoice choice = ChooseFolder(facts);
    EXPECT_EQ(choice.folder, c.folder) << c.name;
    EXPECT_EQ(choice.setUp, c.setUp) << c.name;
    EXPECT_EQ(!choice.error.empty(), c.error) << c.name << ": " << choice.error;
  }
}

// A program's folder as the build leaves it, with files that must not be copied beside those
// that must.
struct ProgramFolder {
  ProgramFolder() {
    dir.Write("olma", "the program");
    dir.Write("d505.hlp", "help v1");
    dir.Write("d505_000.exe", "#!/bin/sh\necho zero\n");
    dir.Write("d505_002.exe", "#!/usr/bin/env python3\n");
    dir.Write("olma_algorithm.py", "module");
    dir.Write("d505_201.0", "data");
    dir.Write("d505.wrk", " 201\r\n 211\r\n");
    dir.Write("notes.txt", "not ours to copy");
    // The execute bits are set explicitly because the test of the first use checks that copying
    // carries them over.
    fs::permissions(dir.path() / "d505_000.exe", fs::perms(0755));
    fs::permissions(dir.path() / "d505_002.exe", fs::perms(0755));
  }
  TempDir dir;
};

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory iterator returns entries in no specified order, so the names are sorted to be
  // comparable with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UserFolderTest, FirstUseCreatesTheFolderWithCopiesOfTheHelpAndThePrograms) {
  ProgramFolder program;
  TempDir home;
  // Neither .local nor share exists yet, so the set-up has to create the whole chain of folders.
  // An empty string returned from SetUpUserFolder means success; anything else is the message to
  // show.
  const fs::path user = home.path() / ".local/share/olma";
  ASSERT_EQ(SetUpUserFolder(program.dir.str(), user.string()), "");

  // The comparison covers the complete listing, so it also proves that the main program, the data
  // file, the work file and notes.txt were left behind.
  EXPECT_EQ(Names(user), (std::vector<std::string>{"d505.hlp", "d505_000.exe", "d505_002.exe",
                                                   "olma_algorithm.py"}));
  for (const std::string name : {"d505.hlp", "d505_000.exe", "d505_002.exe", "olma_algorithm.py"}) {
    // Copies, not links: an algorithm program finds its folder from its own path, and a link
    // would lead it back into the program's folder.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(user / name))) << name;
    EXPECT_EQ(home.Read(".local/share/olma/" + name), program.dir.Read(name)) << name;
  }
  EXPECT_EQ(fs::status(user / "d505_000.exe").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(fs::status(user / "d505.hlp").permissions() & fs::perms::owner_exec, fs::perms::none);
  // The folders made are the user's alone.
  struct stat st {};
  ASSERT_EQ(::stat(user.c_str(), &st), 0);
  // The mask 077 picks out the group and other bits. Mode 0700 gives 0 here, while 0755 would give
  // 055 and fail.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(UserFolderTest, LaterUsesKeepTheUsersProgramsAndRenewTheHelp) {
  ProgramFolder program;
  TempDir user;
  ASSERT_EQ(SetUpUserFolder(program.dir.str(), user.str()), "");
  // Three states of the user's programs are prepared: one changed, one deleted and one added. The
  // second set-up must keep the first, copy the second again and leave the third alone.
  user.Write("d505_000.exe", "the user's own version");
  fs::remove(user.path() / "d505_002.exe");
  user.Write("d505_005.exe", "a program of the user's");
  // The help file is a hard link to a file of the user's: renewing it must not write into it.
  fs::remove(user.path() / "d505.hlp");
  // The old help file was removed first because a hard link can't be created at a name already
  // taken. Both names now share one file, so writing into d505.hlp would change victim too. That
  // victim still reads "help v0" afterwards shows that the name was given a new file instead.
  const std::string victim = user.Write("victim", "help v0");
  fs::create_hard_link(victim, user.path() / "d505.hlp");
  program.dir.Write("d505.hlp", "help v2");

  ASSERT_EQ(SetUpUserFolder(program.dir.str(), user.str()), "");
  EXPECT_EQ(user.Read("d505_000.exe"), "the user's own version");
  EXPECT_EQ(user.Read("d505_002.exe"), program.dir.Read("d505_002.exe"));  // a fresh copy
  EXPECT_EQ(user.Read("d505_005.exe"), "a program of the user's");
  EXPECT_EQ(user.Read("d505.hlp"), "help v2");
  EXPECT_EQ(user.Read("victim"), "help v0");
  // A renewed file may pass through a temporary name, and none of those may remain once the set-up
  // has returned.
  for (const auto& name : Names(user.path()))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(UserFolderTest, LinksAtTheNamesAreTheUsersAndNeverWrittenThrough) {
  ProgramFolder program;
  TempDir user;
  const std::string victim = user.Write("victim", "keep");
  // An ordinary help file is renewed at each set-up, but a link in its place is left as it is.
  // Following it would overwrite victim.
  fs::create_symlink(victim, user.path() / "d505.hlp");
  fs::create_symlink(victim, user.path() / "d505_000.exe");
  // This link points to nothing, so a check that follows links would report the name as free.
  // Copying to it would then create "nowhere", which is why the link itself has to be looked at.
  fs::create_symlink(user.path() / "nowhere", user.path() / "d505_002.exe");
  ASSERT_EQ(SetUpUserFolder(program.dir.str(), user.str()), "");
  EXPECT_EQ(user.Read("victim"), "keep");
  EXPECT_TRUE(fs::is_symlink(user.path() / "d505.hlp"));
  EXPECT_TRUE(fs::is_symlink(user.path() / "d505_000.exe"));
  EXPECT_TRUE(fs::is_symlink(user.path() / "d505_002.exe"));
  EXPECT_FALSE(fs::exists(user.path() / "nowhere"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(user.path() / "olma_algorithm.py")));
}

TEST(UserFolderTest, TheProgramsOwnFolderReachedAnotherWayGetsNoCopies) {
  ProgramFolder program;
  TempDir other;
  // The two paths differ as text but lead to the same directory. Comparing strings would not
  // notice this, and the program's files would be copied onto themselves.
  fs::create_directory_symlink(program.dir.path(), other.path() / "same");
  const auto before = Names(program.dir.path());
  ASSERT_EQ(SetUpUserFolder(program.dir.str(), (other.path() / "same").string()), "");
  EXPECT_EQ(Names(program.dir.path()), before);
}

TEST(UserFolderTest, AFolderThatCannotBeMadeSaysWhereAndWhy) {
  ProgramFolder program;
  TempDir home;
  home.Write("file", "in the way");
  // The plain file stands once as a parent of the wanted folder and once as the folder itself.
  // Both must name the file as the obstacle, not the full path asked for.
  for (const std::string& folder : {home.str() + "file/olma", home.str() + "file"}) {
    const std::string error = SetUpUserFolder(program.dir.str(), folder);
    EXPECT_NE(error.find(home.str() + "file is not a folder"), std::string::npos) << error;
  }
  // One the system refuses: the reason is the system's own.
  const std::string tooLong = home.str() + std::string(300, 'x');
  // A name of 300 characters is over the usual limit of 255 bytes for one path component. The
  // message names the first folder that could not be made, without the "/olma" below it.
  const std::string error = SetUpUserFolder(program.dir.str(), tooLong + "/olma");
  EXPECT_EQ(error, "Can't create the folder " + tooLong + ": File name too long");
  EXPECT_EQ(Names(home.path()), std::vector<std::string>{"file"});
}

TEST(UserFolderTest, LongLinesLoseTheirMiddle) {
  EXPECT_EQ(ElideMiddle("short", 76), "short");
  // The line has 25 + 100 + 17 = 142 characters. Cutting it to 76 must keep the start, which says
  // what failed, and the end, which gives the reason, so the loss falls on the path.
  const std::string line =
      "Can't create the folder /" + std::string(100, 'x') + ": Not a directory";
  const std::string cut = ElideMiddle(line, 76);
  EXPECT_EQ(cut.size(), 76u);
  EXPECT_EQ(cut.substr(0, 24), "Can't create the folder ");
  EXPECT_EQ(cut.substr(cut.size() - 15), "Not a directory");
  EXPECT_NE(cut.find("..."), std::string::npos);
}

// Sets (or, without a value, removes) a variable of the real environment for one test and puts
// it back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied into a string before the variable changes, because the pointer from
    // getenv may no longer be valid after setenv or unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // Runs at the end of the scope, also when an ASSERT leaves the test early, so later tests find
  // the environment as it was.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object. The tests pass string
  // literals.
  const char* name_;
  // No value means the variable was not set, which differs from being set to an empty string. The
  // destructor needs this to choose between unsetenv and setenv.
  std::optional<std::string> old_;
};

TEST(UserFolderTest, AnInstalledProgramsFolderIsNobodysToWorkInRootIncluded) {
  TempDir home;
  Rig rig;
  rig.dir.Write("d505.hlp", "help");
  rig.dir.Write("d505_001.exe", "program");
  // The mark counts by its presence, not its content. Permissions alone would not keep root out of
  // the folder, whereas the mark sends every user to a folder of their own.
  rig.dir.Write(kInstalledMarkName, "");
  // With OLMA_HOME and XDG_DATA_HOME removed, HOME decides the folder. All three must be set
  // before Prepare, since the start-up reads them there.
  ScopedEnv named("OLMA_HOME", std::nullopt);
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  ScopedEnv homeVar("HOME", home.path().string());
  rig.Prepare();
  const std::string mine = home.str() + ".local/share/olma/";
  EXPECT_EQ(rig.p().files().ProgramDirectory, mine);
  EXPECT_EQ(rig.p().files().WorkFileName, mine + "d505.wrk");
  EXPECT_EQ(home.Read(".local/share/olma/d505_001.exe"), "program");
  // The mark stays behind when the programs are copied, as it describes the program's folder and
  // not the user's.
  EXPECT_FALSE(home.Exists(std::string(".local/share/olma/") + kInstalledMarkName));
}

TEST(UserFolderTest, StartUpWorksInTheNamedFolderWithItsFileNames) {
  TempDir mine;
  Rig rig;
  rig.dir.Write("d505.hlp", "help");
  rig.dir.Write("d505_000.exe", "program");
  // The folder does not exist yet, so the start-up has to create and fill it before the help file
  // can be found there.
  const std::string named = mine.str() + "olma/";
  ScopedEnv env("OLMA_HOME", named);
  rig.Prepare();
  EXPECT_EQ(rig.p().files().ProgramDirectory, named);
  EXPECT_EQ(rig.p().files().HelpFileName, named + "d505.hlp");
  EXPECT_EQ(rig.p().files().WorkFileName, named + "d505.wrk");
  EXPECT_EQ(rig.p().files().NumberedFilePrefix, named + "d505_");
  EXPECT_EQ(rig.p().state().helpFileFound(), 1);
  EXPECT_EQ(mine.Read("olma/d505_000.exe"), "program");
}

TEST(UserFolderTest, StartUpTellsWhyNoFolderOfOnesOwnAndWorksInTheProgramsFolder) {
  TempDir mine;
  mine.Write("file", "in the way");
  Rig rig;
  rig.dir.Write("d505.hlp", "help");
  ScopedEnv env("OLMA_HOME", mine.str() + "file/olma");
  // The key is queued before Prepare because the message box waits for one during the start-up. An
  // empty queue afterwards shows that the box took it.
  rig.keys.Text("x");
  rig.Prepare();
  EXPECT_TRUE(rig.keys.empty()) << "the message waits for a key";
  EXPECT_EQ(rig.p().files().ProgramDirectory, rig.dir.str());
  EXPECT_EQ(rig.p().state().helpFileFound(), 1);
  // The search goes through all recorded frames, since the box need not be on the screen any more
  // when Prepare returns.
  bool shown = false;
  for (const TextScreen& frame : rig.display.textFrames)
    for (int row = 1; row <= kScreenRows; ++row)
      shown = shown || RowText(frame, row).find("file is not a folder") != std::string::npos;
  EXPECT_TRUE(shown) << Dump(rig.screen());
}

TEST(UserFolderTest, TheBatchCommandsNameTheFolderButNeitherMakeNorFillIt) {
  // The folder --check and --render read from is the one the interactive run would set up, and
  // they leave the disk as it was: a named folder that is missing stays missing, and an
  // installed program's user gets no copies.
  TempDir mine, program;
  program.Write("d505.hlp", "help");
  program.Write("d505_000.exe", "program");
  const std::string named = mine.str() + "not/there/";
  {
    // The inner block ends this setting before the second half begins, which needs OLMA_HOME to be
    // absent.
    ScopedEnv env("OLMA_HOME", named);
    std::string error;
    // Passing false asks for the names only. Checking for "not", the topmost missing folder, shows
    // that not even a parent was created.
    const FileNames files = LocateFiles(program.str() + "olma", error, false);
    EXPECT_EQ(error, "");
    EXPECT_EQ(files.NumberedFilePrefix, named + "d505_");
    EXPECT_FALSE(mine.Exists("not"));
  }
  // Written only now, so that the second half runs as an installed program whose folder choice
  // falls to HOME.
  program.Write(kInstalledMarkName, "");
  TempDir home;
  ScopedEnv named2("OLMA_HOME", std::nullopt);
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  ScopedEnv homeVar("HOME", home.path().string());
  std::string error;
  const FileNames files = LocateFiles(program.str() + "olma", error, false);
  EXPECT_EQ(files.ProgramDirectory, home.str() + ".local/share/olma/");
  EXPECT_FALSE(home.Exists(".local"));
  // The interactive run's own call still sets the folder up.
  LocateFiles(program.str() + "olma", error);
  EXPECT_EQ(home.Read(".local/share/olma/d505_000.exe"), "program");
}

// ---- folders others could plant programs in ----------------------------------------------------

constexpr uid_t kNobody = 65534;

// The environment with only OLMA_TRUSTED_FOLDER, as given.
std::function<const char*(const char*)> Trusting(const char* value) {
  // The lambda holds the pointer and not a copy of the text, so the string must live as long as
  // the function is used. A null pointer stands for an unset variable, which the tests keep apart
  // from an empty one.
  return [value](const char* name) -> const char* {
    return std::string(name) == "OLMA_TRUSTED_FOLDER" ? value : nullptr;
  };
}

TEST(PlantedPrograms, FoldersAndFilesOthersCanChangeAreRefusedUnlessTrusted) {
  // Only root may hand files to another user, so without that right the test is skipped rather
  // than failed.
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  TempDir root;
  const std::string own = root.str() + "own", theirs = root.str() + "theirs",
                    open = root.str() + "open", link = root.str() + "link";
  for (const std::string& f : {own, theirs, open}) ASSERT_EQ(mkdir(f.c_str(), 0755), 0);
  ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
  // The mode given to mkdir is reduced by the umask, which usually removes write permission for
  // others. A separate chmod sets exactly 0777.
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  // A link of one's own into another user's folder is judged by that folder.
  ASSERT_EQ(symlink(theirs.c_str(), link.c_str()), 0);
  // The folder "own" belongs to the test's user, so only the file's owner can cause the refusal.
  // The next file keeps its owner and differs by its mode alone.
  const std::string theirFile = root.Write("own/d505_000.exe", "#!/bin/sh\n");
  ASSERT_EQ(chown(theirFile.c_str(), kNobody, kNobody), 0);
  const std::string openFile = root.Write("own/d505_001.exe", "#!/bin/sh\n");
  ASSERT_EQ(chmod(openFile.c_str(), 0777), 0);
  const std::string ownFile = root.Write("own/d505_002.exe", "#!/bin/sh\n");
  struct Case {
    std::string path;
    bool folder;
    const char* trusted;  // OLMA_TRUSTED_FOLDER, or none
    std::string why;
  };
  const std::string nobodys = "it is user 65534's, not yours";
  const std::string everyones = "every user can write in it";
  // An empty reason means the path is accepted. A link is judged by its target, with or without a
  // final slash, and an empty OLMA_TRUSTED_FOLDER trusts nothing.
  const Case cases[] = {
      {own, true, nullptr, ""},
      {"/", true, nullptr, ""},  // root's
      {theirs, true, nullptr, nobodys},
      {open, true, nullptr, everyones},
      {link, true, nullptr, nobodys},
      {link + "/", true, nullptr, nobodys},
      {theirFile, false, nullptr, nobodys},
      {openFile, false, nullptr, everyones},
      {ownFile, false, nullptr, ""},
      {theirs, true, "/elsewhere", nobodys},
      {theirs, true, "", nobodys},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlantableReason(c.path, c.folder, Trusting(c.trusted)), c.why)
        << c.path << " trusted " << (c.trusted ? c.trusted : "-");
  // The variable holds folders separated by colons. Trusting one of them must not extend to the
  // folder "open", which only "*" lets through.
  const std::string list = "/elsewhere:" + theirs + ":/more";
  const std::string spelled = root.str() + "own/../theirs/";
  // Named as trusted: exactly, in a list, spelled otherwise, through the link, or all folders.
  for (const std::string& trusted : {theirs, list, spelled, std::string("*"), link}) {
    EXPECT_EQ(PlantableReason(theirs, true, Trusting(trusted.c_str())), "") << trusted;
    EXPECT_EQ(PlantableReason(open, true, Trusting(trusted.c_str())),
              trusted == "*" ? "" : everyones)
        << trusted;
  }
  // Trusting the folder trusts the files in it.
  EXPECT_EQ(PlantableReason(theirFile, false, Trusting(own.c_str())), "");
}

TEST(PlantedPrograms, TheLinesSayWhereWhyAndTheWayOutWithinTheBox) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  TempDir root;
  // Ninety characters make the first line longer than the 76 allowed, so the name has to be
  // shortened while the reason stays readable.
  const std::string theirs = root.str() + std::string(90, 'n');
  ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
  std::vector<std::string> lines = UnsafeFolderLines(theirs, Trusting(nullptr));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("No program is run from /", 0), 0u) << lines[0];
  // The folder's name loses its middle; the reason stays whole.
  EXPECT_NE(lines[0].find("..."), std::string::npos) << lines[0];
  // The last 31 characters are the final "nnn" of the name, the colon and blank, and the 26
  // characters of the reason.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 31), "nnn: every user can write in it") << lines[0];
  EXPECT_EQ(lines[1], "Close it to others (chmod o-w) or name it in OLMA_TRUSTED_FOLDER");
  // Closing the folder to others before giving it away leaves ownership as the only reason, so the
  // advice changes from chmod to chown.
  ASSERT_EQ(chmod(theirs.c_str(), 0755), 0);
  ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
  lines = UnsafeFolderLines(theirs, Trusting(nullptr));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(": it is user 65534's, not yours"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "Make it yours (chown) or name it in OLMA_TRUSTED_FOLDER");
  for (const std::string& line : lines) EXPECT_LE(line.size(), 76u) << line;
  EXPECT_TRUE(UnsafeFolderLines(theirs, Trusting(theirs.c_str())).empty());
}

TEST(PlantedPrograms, StartUpSaysSoInTwoBoxesAndTheBatchLineNamesBoth) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  TempDir mine;
  const std::string named = mine.str() + "olma/";
  ASSERT_EQ(mkdir(named.c_str(), 0755), 0);
  ASSERT_EQ(chown(named.c_str(), kNobody, kNobody), 0);
  Rig rig;
  rig.dir.Write("d505.hlp", "help");
  ScopedEnv env("OLMA_HOME", named);
  // Two keys are queued, one for each box. A single box would leave a key over, and the check on
  // the queue would fail.
  rig.keys.Text("xy");
  rig.Prepare();
  EXPECT_TRUE(rig.keys.empty()) << "each box waits for a key";
  int boxes = 0;
  for (const TextScreen& frame : rig.display.textFrames)
    for (int row = 1; row <= kScreenRows; ++row) {
      const std::string text = RowText(frame, row);
      // Each comparison adds 0 or 1. A total of 2 over all frames and rows fits the reason and the
      // advice each being shown once.
      boxes += text.find("it is user 65534's, not yours") != std::string::npos;
      boxes += text.find("Make it yours (chown)") != std::string::npos;
    }
  EXPECT_EQ(boxes, 2) << Dump(rig.screen());
  std::string error;
  std::vector<std::string> unsafe;
  // With a list passed in, the two lines are handed back to the caller, as a batch command needs
  // them, and false again keeps the folder from being set up.
  LocateFiles(rig.dir.str() + "olma", error, false, &unsafe);
  EXPECT_EQ(unsafe.size(), 2u);
}

}  // namespace
}  // namespace olma::test
