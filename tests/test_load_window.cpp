// Where the program finds the window display's module, and what it says when it is missing.

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/load_window.h"
#include "support/harness.h"

namespace olma::test {
namespace {

// Checks, in temporary folders, how the window module is found beside the program or in its window
// folder, and what text LoadWindow leaves when it returns null. Empty files are enough for the
// path tests, because WindowModulePath goes by presence and not by content.
TEST(LoadWindow, TheModuleIsBesideTheProgramOrInItsOwnFolder) {
  TempDir build, installed, both;
  build.Write("olma-window.so", "");
  std::filesystem::create_directory(installed.path() / "window");
  installed.Write("window/olma-window.so", "");
  both.Write("olma-window.so", "");
  std::filesystem::create_directory(both.path() / "window");
  both.Write("window/olma-window.so", "");
  const std::string b = build.path().string(), i = installed.path().string(),
                    o = both.path().string();
  EXPECT_EQ(WindowModulePath(b), b + "/olma-window.so");
  EXPECT_EQ(WindowModulePath(i), i + "/window/olma-window.so");
  // A build tree's own module comes first.
  EXPECT_EQ(WindowModulePath(o), o + "/olma-window.so");
}

TEST(LoadWindow, WithoutTheModuleItNamesThePackageToInstall) {
  TempDir bare;
  std::string error;
  // A failed load returns null and puts the whole message, with the remedy, in error.
  EXPECT_EQ(LoadWindow(bare.path().string(), error), nullptr);
  EXPECT_EQ(error,
            "the window display is not installed: install the package olma-window "
            "(apt-get install olma-window)");
}

TEST(LoadWindow, AModuleThatIsNoLibrarySaysWhy) {
  TempDir broken;
  broken.Write("olma-window.so", "not a shared object");
  std::string error;
  EXPECT_EQ(LoadWindow(broken.path().string(), error), nullptr);
  // Only the start is fixed, rfind from position 0 being a prefix test; the rest is left open
  // apart from the file's name.
  EXPECT_EQ(error.rfind("the window display cannot be loaded: ", 0), 0u) << error;
  EXPECT_NE(error.find("olma-window.so"), std::string::npos) << error;
}

}  // namespace
}  // namespace olma::test
