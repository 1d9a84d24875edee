// The "Drawing lines" command: the order of its steps, the remembered answers and every way it
// ends.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "draw/draw_lines.h"
#include "support/harness.h"

namespace olma::test {
namespace {

const Key kEnter = Key::Char(13);
const Key kEsc = Key::Char(27);
const Key kUp = Key::Extended(scan::kUp);

class DrawLinesTest : public ::testing::Test {
 protected:
  explicit DrawLinesTest(std::set<int> modes = {2, 8, 9, 11, 12}) : rig(std::move(modes)) {}
  void SetUp() override {
    rig.Prepare();
    rig.p().working().BeginNumber = rig.p().working().EndNumber = "201";
    rig.dir.Write("d505_201.0", "3\r\nx\r\n1 2 0\r\n");
    rig.dir.Write("d505_201.1", "2\r\ny\r\n1 0\r\n");
    std::string field;
    for (int k = 0; k < 10; ++k) field += "Title\r\n";
    field += "text\r\n1 2 3\r\n\r\n4 9 6\r\n\r\n";
    rig.dir.Write("d505_201.2", field);
  }
  // Runs the command as the Output menu does.
  void Run() {
    rig.p().state().SetHelpTopic(4, 1);
    rig.p().state().ClearAbort();
    rig.p().drawCommand().DrawLines();
  }
  bool Shown(const std::string& text) {
    for (const auto& f : rig.display.textFrames)
      for (int r = 1; r <= 25; ++r)
        if (RowText(f, r).find(text) != std::string::npos) return true;
    return false;
  }
  Rig rig;
};

TEST_F(DrawLinesTest, FirstRunPreselectsYesAndTheLastModeAndDraws) {
  EXPECT_EQ(rig.p().working().WindowAnswer, " 0");
  EXPECT_EQ(rig.p().working().DisplayChoice, " 4");
  rig.keys.Type({kEnter, kEnter}).Text("xx");
  Run();
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_TRUE(Shown("Will you set window ?"));
  EXPECT_TRUE(Shown("Choose type of display:"));
  EXPECT_TRUE(Shown("Press any key to draw lines !"));
  EXPECT_EQ(rig.display.lastGraphics.mode()->number, 12);
  // Framed: the outline of the drawing area from row 10 + 14.
  EXPECT_EQ(rig.display.lastGraphics.Pixel(0, 24), 7);
  EXPECT_EQ(rig.p().state().helpTopic(), "0401006");
  EXPECT_EQ(rig.p().working().WindowAnswer, " 0");
  EXPECT_EQ(rig.p().working().DisplayChoice, " 4");
}

TEST_F(DrawLinesTest, AnswersAreRememberedForTheNextRun) {
  // No, and "EGA [640 x 350 x 16]" two entries up.
  rig.keys.Text("n").Type({kUp, kUp, kEnter}).Text("xx");
  Run();
  EXPECT_EQ(rig.p().working().WindowAnswer, " 1");
  EXPECT_EQ(rig.p().working().DisplayChoice, " 2");
  EXPECT_EQ(rig.display.lastGraphics.mode()->number, 9);
  // The second run takes both preselections with Enter: full screen in the same mode.
  rig.keys.Type({kEnter, kEnter}).Text("xx");
  rig.display.lastGraphics = GraphicsScreen();
  Run();
  EXPECT_TRUE(rig.keys.empty());
  ASSERT_NE(rig.display.lastGraphics.mode(), nullptr);
  EXPECT_EQ(rig.display.lastGraphics.mode()->number, 9);
  EXPECT_EQ(rig.display.lastGraphics.Pixel(0, 24), 0);  // no frame
  EXPECT_EQ(rig.p().working().WindowAnswer, " 1");
  EXPECT_EQ(rig.p().working().DisplayChoice, " 2");
}

TEST_F(DrawLinesTest, EscInTheListKeepsTheWindowAnswerOnly) {
  rig.keys.Text("n").Type({kUp, kEsc});
  Run();
  EXPECT_EQ(rig.p().working().WindowAnswer, " 1");
  EXPECT_EQ(rig.p().working().DisplayChoice, " 4");
  EXPECT_EQ(rig.p().state().helpTopic(), "0401005");
  EXPECT_EQ(rig.display.graphicsFramesShown, 0u);
}

TEST_F(DrawLinesTest, EscAtTheKeyRequestEndsWithBothAnswersStored) {
  rig.keys.Text("n").Type({kUp, kEnter, kEsc});
  Run();
  EXPECT_EQ(rig.p().working().WindowAnswer, " 1");
  EXPECT_EQ(rig.p().working().DisplayChoice, " 3");
  EXPECT_EQ(rig.display.graphicsFramesShown, 0u);
  EXPECT_TRUE(rig.keys.empty());
}

TEST_F(DrawLinesTest, EscAtTheWindowQuestionStoresNothing) {
  rig.keys.Type({Key::Char(9), kEsc});  // No highlighted, then Esc
  Run();
  EXPECT_EQ(rig.p().working().WindowAnswer, " 0");
  EXPECT_EQ(rig.p().state().helpTopic(), "0401004");
}

TEST_F(DrawLinesTest, AHotKeyAtTheWindowQuestionEndsTheCommandForTheLoop) {
  rig.keys.Type({Key::Char(9), Key::Extended(scan::kAltO)});
  Run();
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingMenu(), 4);
  EXPECT_EQ(rig.p().working().WindowAnswer, " 0");
  EXPECT_FALSE(Shown("Choose type of display:"));
}

TEST_F(DrawLinesTest, AHotKeyAtTheKeyRequestEndsWithoutDrawing) {
  rig.keys.Type({kEnter, kEnter, Key::Extended(scan::kAltS)});
  Run();
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.display.graphicsFramesShown, 0u);
}

TEST_F(DrawLinesTest, MissingFilesEndTheCommandBeforeTheQuestions) {
  std::filesystem::remove(rig.dir.path() / "d505_201.2");
  rig.keys.Text("x");
  Run();
  EXPECT_TRUE(Shown("File(s) with number 201 not found !"));
  EXPECT_EQ(rig.p().state().helpTopic(), "0401002");
  EXPECT_FALSE(Shown("Will you set window ?"));
}

TEST_F(DrawLinesTest, IncorrectFilesEndTheCommandBeforeTheQuestions) {
  rig.dir.Write("d505_201.0", "1\r\nx\r\n0\r\n");
  rig.keys.Text("x");
  Run();
  EXPECT_TRUE(Shown("Data files are incorrect !"));
  EXPECT_EQ(rig.p().state().helpTopic(), "0401003");
  EXPECT_FALSE(Shown("Will you set window ?"));
}

// Sets 201 to 211, all like the one SetUp writes.
void CopySets(const TempDir& dir) {
  for (int n = 202; n <= 211; ++n)
    for (const char* e : {".0", ".1", ".2"})
      dir.Write("d505_" + std::to_string(n) + e, dir.Read(std::string("d505_201") + e));
}

// Pictures that could not be saved are said once, after the drawing, in a Warning box with how
// many and why; the screens of the drawing itself stay as they are.
TEST_F(DrawLinesTest, PicturesNotSavedAreSaidOnceAfterTheDrawing) {
  CopySets(rig.dir);
  rig.p().working().EndNumber = "211";
  const std::string gone = rig.dir.str() + "gone";
  rig.p().drawing().pictureFolder = gone;
  rig.keys.Type({kEnter, kEnter}).Text("xx").Type(Key::Extended(scan::kAltO));
  Run();
  EXPECT_TRUE(rig.keys.empty());
  const std::string text = "11 of 11 pictures not saved: " + std::string(std::strerror(ENOENT));
  int boxes = 0;
  for (const auto& f : rig.display.textFrames)
    for (int r = 1; r <= 25; ++r)
      if (RowText(f, r).find(" " + text + " ") != std::string::npos) ++boxes;
  EXPECT_EQ(boxes, 1) << "the message, once";
  EXPECT_TRUE(Shown("Warning"));
  EXPECT_EQ(rig.p().drawing().picturesLost, 11);
  // The box's own key, a hot key, goes to the command loop as any hot key in a box does.
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingMenu(), 4);
}

TEST_F(DrawLinesTest, SavedPicturesSayNothing) {
  TempDir pictures;
  rig.p().drawing().pictureFolder = pictures.path().string();
  rig.keys.Type({kEnter, kEnter}).Text("xx");
  Run();
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_TRUE(pictures.Exists("d505_201.png"));
  EXPECT_FALSE(Shown("pictures not saved"));
}

// A file system that fills up part of the way: the count is of the pictures that are missing.
TEST_F(DrawLinesTest, AFullFileSystemCountsThePicturesLost) {
  TempDir pictures;
  if (mount("tmpfs", pictures.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no tmpfs to mount here: " << std::strerror(errno);
  rig.p().drawing().pictureFolder = pictures.path().string();
  CopySets(rig.dir);
  rig.p().working().EndNumber = "211";
  // Most of the room is taken already.
  pictures.Write("filler", std::string(40 * 1024, 'x'));
  rig.keys.Type({kEnter, kEnter}).Text("xxx");
  Run();
  int saved = 0;
  for (int n = 201; n <= 211; ++n) saved += pictures.Exists("d505_" + std::to_string(n) + ".png");
  int temporaries = 0;
  for (const auto& e : std::filesystem::directory_iterator(pictures.path()))
    temporaries += e.path().extension() == ".tmp";
  umount(pictures.path().c_str());
  ASSERT_GT(saved, 0);
  ASSERT_LT(saved, 11);
  EXPECT_EQ(temporaries, 0);
  EXPECT_TRUE(
      Shown(std::to_string(11 - saved) + " of 11 pictures not saved: " + std::strerror(ENOSPC)));
}

class NoGraphicsTest : public DrawLinesTest {
 protected:
  NoGraphicsTest() : DrawLinesTest(std::set<int>{}) {}
};

TEST_F(NoGraphicsTest, NoGraphicsDisplayIsReportedWhateverTheFiles) {
  std::filesystem::remove(rig.dir.path() / "d505_201.1");
  ASSERT_EQ(rig.p().modes().LastDisplayMode, -1);
  rig.keys.Text("x");
  Run();
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_TRUE(Shown("You have no graphics display !"));
  EXPECT_FALSE(Shown("not found"));
  EXPECT_EQ(rig.p().state().helpTopic(), "0401001");
}

// The folder the drawing saves pictures in is the one OLMA_SAVE_PICTURES names as the program
// starts; without it the drawing saves none.
TEST(SavedPictureFolder, IsTakenFromTheEnvironmentWhenTheProgramIsBuilt) {
  setenv("OLMA_SAVE_PICTURES", "/some/folder", 1);
  Rig named;
  unsetenv("OLMA_SAVE_PICTURES");
  Rig unnamed;
  EXPECT_EQ(named.p().drawing().pictureFolder, "/some/folder");
  EXPECT_EQ(unnamed.p().drawing().pictureFolder, "");
}

}  // namespace
}  // namespace olma::test
