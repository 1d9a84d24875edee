// OLMA_LAUNCHER: its words as a shell splits them, its program found on PATH, the algorithm
// program started behind it, requests to end passed on to it, and the reports naming it.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/launcher.h"
#include "platform/posix_system.h"
#include "support/harness.h"
#include "terminal/diagnose.h"

namespace olma::test {
namespace {

namespace fs = std::filesystem;

// The words /bin/sh makes of `text` as the arguments of a command: the oracle for the splitter.
std::vector<std::string> ShellWords(const TempDir& dir, const std::string& text) {
  const std::string script =
      dir.Write("words.sh", "set -- " + text + "\nfor a; do printf '%s\\0' \"$a\"; done\n");
  const std::string out = dir.str() + "words.out";
  const int status = std::system(("/bin/sh '" + script + "' > '" + out + "'").c_str());
  EXPECT_EQ(status, 0) << text;
  std::vector<std::string> words;
  const std::string bytes = dir.Read("words.out");
  for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
       start = end + 1)
    words.push_back(bytes.substr(start, end - start));
  return words;
}

TEST(Launcher, WordsAreSplitAsTheShellSplitsThem) {
  TempDir dir;
  const char* const kAccepted[] = {
      "mpirun -n 4",
      "  srun\t--nodes=2   --ntasks=64  ",
      "srun --job-name='my job' -n 2",
      R"(a "b c" 'd"e' f\ g)",
      R"(x "a\"b\\c\$d\e" 'back\slash')",
      "x '' \"\" y",
      R"(x 'a'"b"c\'d)",
      "x \\\ny",
      "x \\\n y",
      "",
      "   ",
  };
  for (const char* text : kAccepted) {
    std::string error;
    const auto words = SplitCommandWords(text, error);
    ASSERT_TRUE(words) << text << ": " << error;
    EXPECT_EQ(*words, ShellWords(dir, text)) << text;
  }
  const struct {
    const char* text;
    const char* error;
  } kRefused[] = {
      {"srun --job-name='open", "single quote that is not closed"},
      {"srun \"open", "double quote that is not closed"},
      {R"(srun "a\")", "double quote that is not closed"},
      {"srun \\", "backslash that escapes nothing"},
  };
  for (const auto& c : kRefused) {
    std::string error;
    EXPECT_FALSE(SplitCommandWords(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

TEST(Launcher, TheProgramIsTheFirstExecutableFileOnThePath) {
  TempDir dir;
  for (const char* folder : {"plain", "runs", "later", "folder"})
    fs::create_directory(dir.path() / folder);
  const auto place = [&](const std::string& name, mode_t mode) {
    const std::string path = dir.Write(name, "#!/bin/sh\n");
    chmod(path.c_str(), mode);
    return path;
  };
  place("plain/tool", 0644);
  const std::string runs = place("runs/tool", 0755);
  place("later/tool", 0755);
  fs::create_directory(dir.path() / "folder" / "tool");
  const std::string d = dir.str();
  const std::string path = d + "folder:" + d + "plain:" + d + "runs:" + d + "later";
  EXPECT_EQ(FindProgram("tool", path.c_str()), runs);
  EXPECT_EQ(FindProgram("tool", (d + "plain:" + d + "folder").c_str()), "");
  // A word with a slash is a file of its own, never looked for on PATH.
  EXPECT_EQ(FindProgram(runs, (d + "later").c_str()), runs);
  EXPECT_EQ(FindProgram(d + "plain/tool", (d + "runs").c_str()), "");
  EXPECT_EQ(FindProgram("runs/tool", (d + "later").c_str()), "");
}

// A launcher and an algorithm program as shell scripts in a folder of their own.
class LaunchedRun : public ::testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = dir.Write(name, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  void TearDown() override { unsetenv("OLMA_LAUNCHER"); }

  TempDir dir;
  PosixSystem sys;
};

TEST_F(LaunchedRun, TheLauncherStartsTheProgramWithItsOwnWordsBeforeThePath) {
  const std::string d = dir.str();
  const std::string launcher = Script(
      "launch", "printf '%s\\n' \"$@\" > '" + d + "args'\nfor last; do :; done\nexec \"$last\"");
  const std::string program = Script("d505_003.exe", "echo ran > '" + d + "ran'");
  setenv("OLMA_LAUNCHER", (launcher + " -n 2 'two words' \"it's\"").c_str(), 1);
  EXPECT_EQ(sys.RunChild(program), 0);
  EXPECT_EQ(dir.Read("args"), "-n\n2\ntwo words\nit's\n" + program + "\n");
  EXPECT_EQ(dir.Read("ran"), "ran\n");

  // Without the setting the program is started itself, as always.
  unsetenv("OLMA_LAUNCHER");
  fs::remove(dir.path() / "args");
  fs::remove(dir.path() / "ran");
  EXPECT_EQ(sys.RunChild(program), 0);
  EXPECT_TRUE(dir.Exists("ran"));
  EXPECT_FALSE(dir.Exists("args"));

  // A launcher that went away after start-up is a program that cannot be started.
  setenv("OLMA_LAUNCHER", (d + "gone -n 2").c_str(), 1);
  EXPECT_NE(sys.RunChild(program), 0);
}

volatile sig_atomic_t gNoted = 0;

TEST_F(LaunchedRun, ARequestToEndEndsTheWholeJob) {
  // The launcher hears of SIGTERM, SIGHUP and SIGINT alike as SIGTERM, which srun and mpirun
  // take as "end the job"; a plain child still gets the signal itself.
  alarm(60);
  struct sigaction note {
  }, oldTerm{}, oldHup{};
  note.sa_handler = [](int) { gNoted = 1; };
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &note, &oldTerm);
  sigaction(SIGHUP, &note, &oldHup);
  const std::string d = dir.str();
  const std::string job = Script("job", "for s in TERM HUP INT; do trap \"echo $s > '" + d +
                                            "got'; exit 0\" $s; done\necho $$ > '" + d +
                                            "pid'\nwhile :; do sleep 0.05; done");
  const struct {
    int sig;
    bool launched;
    const char* got;
  } cases[] = {
      {SIGTERM, true, "TERM\n"}, {SIGHUP, true, "TERM\n"},   {SIGINT, true, "TERM\n"},
      {SIGHUP, false, "HUP\n"},  {SIGTERM, false, "TERM\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.launched ? " to a job" : " to a child"));
    fs::remove(dir.path() / "pid");
    fs::remove(dir.path() / "got");
    if (c.launched) {
      setenv("OLMA_LAUNCHER", Script("launch", "exec \"$1\"").c_str(), 1);
    } else {
      unsetenv("OLMA_LAUNCHER");
    }
    gNoted = 0;
    std::thread requester([&] {
      // The request must reach the waiting thread, as it reaches the program's only thread.
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      while (!dir.Exists("pid")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(getpid(), c.sig);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sys.RunChild(job), 0);
    requester.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3))
        << "the wait ended by the request, not by the kill after the grace time";
    EXPECT_EQ(dir.Read("got"), c.got);
    if (c.sig != SIGINT) {
      EXPECT_EQ(gNoted, 1) << "the program's own handler heard it too";
    }
  }
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  alarm(0);
}

TEST(Launcher, TheReportsNameTheLauncherOnlyWhenOneIsSet) {
  const std::string sh = FindProgram("sh", "/usr/bin:/bin");
  ASSERT_FALSE(sh.empty());
  const auto report = [](const Vars& vars) {
    return FormatDiagnosis(Diagnose(EnvOf(vars), false, {0, 0, 0, 0}, false, -1, {}));
  };
  const std::string with =
      report({{"OLMA_LAUNCHER", "sh -c 'exec \"$0\"'"}, {"PATH", "/usr/bin:/bin"}});
  EXPECT_NE(with.find("\nLauncher:           sh -c 'exec \"$0\"' (" + sh + ")"), std::string::npos)
      << with;
  EXPECT_EQ(report({{"PATH", "/usr/bin:/bin"}}).find("Launcher"), std::string::npos);
  const std::string bad =
      report({{"OLMA_LAUNCHER", "no-such-launcher -n 2"}, {"PATH", "/usr/bin"}});
  EXPECT_NE(bad.find("Launcher:           OLMA_LAUNCHER='no-such-launcher -n 2' names "
                     "no-such-launcher, which is no program on PATH"),
            std::string::npos)
      << bad;
}

}  // namespace
}  // namespace olma::test
