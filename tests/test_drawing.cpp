// The graphics phase of the drawing: geometry, the horizon, progress, Esc, the error exit, the
// end step and the pictures (compared with committed golden images).

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "draw/drawing.h"
#include "draw/horizon.h"
#include "support/harness.h"
#include "ui/numbers.h"

namespace olma::test {
namespace {

// ---- data sets -----------------------------------------------------------------------------

std::string StepFile(const std::vector<std::string>& values) {
  // Writes the count, a title line and the values on one line, with CR LF ends: {"1", "0"} becomes
  // "2", "spacings" and "1 0". The values stay text, so a test can give negative or odd spacings
  // exactly as written.
  std::string f = std::to_string(values.size()) + "\r\nspacings\r\n";
  for (std::size_t k = 0; k < values.size(); ++k)
    f += values[k] + (k + 1 < values.size() ? " " : "\r\n");
  return f;
}

// Builds ten title lines, a heading, and then ny rows of nx numbers with an empty line after each
// row. The function is called with the row first and the column second, both counted from 1.
std::string FieldFile(int nx, int ny, const std::function<double(int, int)>& value) {
  std::string f;
  for (int k = 1; k <= 10; ++k) f += "Title\r\n";
  f += "values\r\n";
  char buf[40];
  for (int i = 1; i <= ny; ++i) {
    for (int j = 1; j <= nx; ++j) {
      // Seven significant digits reach the file, so the drawing works with the rounded value and
      // not with the exact result of the function.
      std::snprintf(buf, sizeof buf, "%.6E", value(i, j));
      f += buf;
      f += j < nx ? " " : "\r\n";
    }
    f += "\r\n";
  }
  return f;
}

// Spacings for n evenly placed nodes. There is one gap fewer than nodes, so the last value is 0:
// Ones(4) gives 1 1 1 0 and nodes at 0, 1, 2 and 3. n must be at least 1, because back() needs an
// element.
std::vector<std::string> Ones(int n) {
  std::vector<std::string> v(static_cast<std::size_t>(n), "1");
  v.back() = "0";
  return v;
}

// Takes a data set from files to a picture: WriteSet makes the files, Scan checks them as the
// command does, and DrawNow draws them. The key that ends the final wait has to be typed before
// drawing, and the picture can still be examined after the text screen is back.
class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Prepare();
    rig.p().state().SetHelpTopic(4, 1);
  }
  DataFiles& data() { return rig.p().data(); }
  FieldDrawing& drawing() { return rig.p().drawing(); }

  // The suffix .0 holds the spacings along x, .1 those along y, and .2 the field. The grid's size
  // comes from the lengths of the two lists, so the three files agree.
  void WriteSet(int n, const std::vector<std::string>& xs, const std::vector<std::string>& ys,
                const std::function<double(int, int)>& value) {
    const std::string name = "d505_" + FormatNumber(n, 3);
    rig.dir.Write(name + ".0", StepFile(xs));
    rig.dir.Write(name + ".1", StepFile(ys));
    rig.dir.Write(name + ".2",
                  FieldFile(static_cast<int>(xs.size()), static_cast<int>(ys.size()), value));
  }
  // Scans sets first..last (as the command does before it draws).
  void Scan(int first, int last) {
    rig.p().working().BeginNumber = std::to_string(first);
    rig.p().working().EndNumber = std::to_string(last);
    // The drawing relies on what these two steps leave in the data object, and the second works on
    // the files found by the first. A failed assertion leaves this helper only, not the test that
    // called it.
    ASSERT_TRUE(data().FindDataFiles());
    ASSERT_TRUE(data().ScanDataFiles());
  }
  // Draws the scanned sets in display slot `slot` (0 to 4 as probed).
  void DrawNow(int slot, bool framed) {
    // Stores the answers as the two questions would: 0 is a window and 1 the full screen. The
    // blank in front belongs to the stored form, and NumberToText makes it for the slot as well.
    rig.p().working().WindowAnswer = framed ? " 0" : " 1";
    rig.p().working().DisplayChoice = NumberToText(static_cast<long long>(slot));
    drawing().DrawFields();
  }
  void Draw(int first, int last, int slot, bool framed) {
    Scan(first, last);
    DrawNow(slot, framed);
  }
  // The picture shown while the drawing waited for its final key.
  const GraphicsScreen& Picture() { return rig.display.lastGraphics; }

  Rig rig;
};

// ---- geometry ------------------------------------------------------------------------------

struct GeometryRow {
  // The number of the graphics mode, not the display slot used by the drawing tests. Slot 4, for
  // example, is mode 12 when all five modes are there.
  int mode;
  bool framed;
  int top, y1, dx, dy, wX, wY, hZ;
};

// The numbers hang together, which helps when a row must change. Framed, the area starts at 10
// plus the text height. y1 is the area's last row less its top and a margin of 10: 479 - 24 - 10 =
// 445 for mode 12. wX is x1 - dx, 629 - 206 = 423; wY is dy - y0, 218 - 10 = 208; hZ is y1 - dy,
// 445 - 218 = 227.
TEST(DrawingGeometry, MatchesTheTableForAllModesAndBothLayouts) {
  const GeometryRow rows[] = {
      {2, true, 18, 171, 206, 80, 423, 70, 91},     {2, false, 0, 189, 206, 90, 423, 80, 99},
      {8, true, 18, 171, 206, 80, 423, 70, 91},     {8, false, 0, 189, 206, 90, 423, 80, 99},
      {9, true, 24, 315, 206, 152, 423, 142, 163},  {9, false, 0, 339, 206, 164, 423, 154, 175},
      {11, true, 24, 445, 206, 218, 423, 208, 227}, {11, false, 0, 469, 206, 230, 423, 220, 239},
      {12, true, 24, 445, 206, 218, 423, 208, 227}, {12, false, 0, 469, 206, 230, 423, 220, 239},
  };
  for (const auto& r : rows) {
    const GraphicsMode* m = FindGraphicsMode(r.mode);
    ASSERT_NE(m, nullptr);
    const DrawingLayout l = MakeLayout(m->width, m->height, m->textHeight, r.framed);
    const DrawingGeometry q = MakeGeometry(l);
    SCOPED_TRACE(std::to_string(r.mode) + (r.framed ? " framed" : " full"));
    EXPECT_EQ(l.areaTop, r.top);
    EXPECT_EQ(l.areaBottom, m->height - 1);
    EXPECT_EQ(q.x0, 10);
    EXPECT_EQ(q.x1, 629);
    EXPECT_EQ(q.y0, 10);
    EXPECT_EQ(q.y1, r.y1);
    EXPECT_EQ(q.dx, r.dx);
    EXPECT_EQ(q.dy, r.dy);
    EXPECT_EQ(q.wX, r.wX);
    EXPECT_EQ(q.wY, r.wY);
    EXPECT_EQ(q.hZ, r.hZ);
    // Only the framed layout has a status strip. With a text height of 14 it ends at row 16, above
    // the drawing area that starts at row 24.
    if (r.framed) {
      EXPECT_EQ(l.stripBottom, 2 + m->textHeight);
    }
  }
}

// The smallest grid, with one raised corner, so that the whole projection can be followed by hand
// from the layout's numbers.
TEST_F(DrawingTest, TwoByTwoGridProjectsToTheHandComputedPoints) {
  // 640 x 480 full screen: dx 206, dy 230, wX 423, wY 220, hZ 239; spans 1, so sx 423, sy 220,
  // sk 196 and zScale 239.
  WriteSet(201, {"1", "0"}, {"1", "0"}, [](int i, int j) { return i == 1 && j == 2 ? 1.0 : 0.0; });
  rig.keys.Text("x");
  Draw(201, 201, 4, false);
  const SurfaceRenderer& d = drawing().surface;
  // The arrays have one unused row and column, since nodes are counted from 1. With two columns a
  // row takes 3 places, so node (1, 2) is at 5.
  auto at = [](int i, int j) { return static_cast<std::size_t>(i * 3 + j); };
  // Row 1 is the back of the picture and starts at dx = 206. A step in x adds 423, giving 629; a
  // step to the front takes 196 off, giving 10; both together give 433.
  EXPECT_EQ(d.BaseX[at(1, 1)], 206);
  EXPECT_EQ(d.BaseX[at(1, 2)], 629);
  EXPECT_EQ(d.BaseX[at(2, 1)], 10);
  EXPECT_EQ(d.BaseX[at(2, 2)], 433);
  EXPECT_EQ(d.BaseY[at(1, 1)], 230);
  EXPECT_EQ(d.BaseY[at(2, 2)], 10);
  // The field runs from 0 to 1, so the full height of 239 is spread over a range of 1.
  EXPECT_DOUBLE_EQ(d.zScale, 239.0);
  const GraphicsScreen& s = Picture();
  // Front row along screen row 479 - 10, the back row from (206, 249) up to (629, 10).
  for (int x : {10, 200, 433}) EXPECT_EQ(s.Pixel(x, 469), 7) << x;
  EXPECT_EQ(s.Pixel(434, 469), 0);
  EXPECT_EQ(s.Pixel(206, 249), 7);
  // The raised corner: its base height of 230 plus 239 is 469, and 479 - 469 is screen row 10. The
  // flat corner beside it stays at 479 - 230 = 249.
  EXPECT_EQ(s.Pixel(629, 10), 7);
  EXPECT_EQ(s.Pixel(10, 10), 0);
  EXPECT_EQ(drawing().failureNumber, 0);
}

// ---- the horizon ---------------------------------------------------------------------------

class HorizonTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.SetMode(12); }
  // Sets the horizon for both end columns and those between, without drawing, so that a test can
  // place a hill that leaves no pixels.
  void Horizon(int from, int to, int h) {
    for (int x = from; x <= to; ++x)
      horizon[static_cast<std::size_t>(x)] = static_cast<std::int16_t>(h);
  }
  // Heights count upwards from the bottom row, unlike screen rows. Lit turns them over in the same
  // way: height 50 is row 479 - 50 = 429.
  bool Draw(int xa, int ha, int xb, int hb) {
    return DrawVisibleSegment(xa, ha, xb, hb, kBottom, 7, horizon.data(), 640, screen);
  }
  bool Lit(int x, int h) const { return screen.Pixel(x, kBottom - h) != 0; }
  int LitInColumn(int x) const {
    int n = 0;
    for (int y = 0; y < 480; ++y) n += screen.Pixel(x, y) != 0;
    return n;
  }
  static constexpr int kBottom = 479;
  GraphicsScreen screen;
  // The greatest height drawn so far in each column. Zero marks a column where nothing has been
  // drawn, and that changes how a hidden line reappears.
  std::vector<std::int16_t> horizon = std::vector<std::int16_t>(640, 0);
};

TEST_F(HorizonTest, ALineOverNothingIsDrawnAndRaisesTheHorizon) {
  ASSERT_TRUE(Draw(20, 60, 10, 50));  // given right to left
  for (int x = 10; x <= 20; ++x) {
    EXPECT_TRUE(Lit(x, 50 + (x - 10))) << x;
    EXPECT_EQ(horizon[x], 50 + (x - 10));
  }
  // A slope of 1/2 rounds half to even: column 11 is at 50.5 -> 50, column 13 at 51.5 -> 52.
  std::fill(horizon.begin(), horizon.end(), 0);
  ASSERT_TRUE(Draw(100, 50, 104, 52));
  EXPECT_EQ(horizon[101], 50);
  EXPECT_EQ(horizon[103], 52);
}

TEST_F(HorizonTest, ALineBehindTheHorizonIsNotDrawn) {
  Horizon(10, 20, 100);
  ASSERT_TRUE(Draw(10, 50, 20, 60));
  for (int x = 10; x <= 20; ++x) EXPECT_EQ(LitInColumn(x), 0) << x;
  // A hidden line must not pull the horizon down to its own height.
  EXPECT_EQ(horizon[15], 100);
}

TEST_F(HorizonTest, AReappearingLineRestartsOnTheHorizonOfACoveredColumn) {
  Horizon(0, 30, 40);
  // Has to follow the wider call above, whose value it replaces in columns 10 to 20.
  Horizon(10, 20, 80);
  ASSERT_TRUE(Draw(5, 50, 25, 50));
  for (int x = 5; x <= 9; ++x) EXPECT_TRUE(Lit(x, 50)) << x;
  for (int x = 10; x <= 20; ++x) EXPECT_EQ(LitInColumn(x), 0) << x;
  // Column 21: from the horizon at 40 up to the line at 50, nothing joining it to column 9.
  for (int h = 40; h <= 50; ++h) EXPECT_TRUE(Lit(21, h)) << h;
  for (int x = 21; x <= 25; ++x) EXPECT_EQ(horizon[x], 50);
  EXPECT_EQ(horizon[15], 80);
}

TEST_F(HorizonTest, OverAColumnNeverDrawnItContinuesFromTheLastDrawnPoint) {
  Horizon(5, 9, 40);
  Horizon(10, 20, 80);
  ASSERT_TRUE(Draw(5, 50, 25, 50));
  // Hidden over 10..20; column 21 was never drawn, so the pen joins column 9 to column 21 and the
  // joining line crosses the covered columns.
  for (int x = 9; x <= 25; ++x) EXPECT_TRUE(Lit(x, 50)) << x;
  // The joining line at height 50 crosses these columns without changing their horizon. It is only
  // the pen's way to column 21 and does not count as a visible part of the segment.
  EXPECT_EQ(horizon[15], 80);
  EXPECT_EQ(horizon[21], 50);
}

TEST_F(HorizonTest, VerticalSegmentsInAllThreeCases) {
  Horizon(100, 102, 50);
  // Above the horizon: drawn whole.
  ASSERT_TRUE(Draw(100, 70, 100, 60));
  // Both ends are drawn, so heights 60 to 70 make 11 pixels.
  EXPECT_EQ(LitInColumn(100), 11);
  EXPECT_EQ(horizon[100], 70);
  // Across the horizon: drawn from the top down to the horizon.
  ASSERT_TRUE(Draw(101, 40, 101, 60));
  EXPECT_EQ(LitInColumn(101), 11);
  // The pixel on the horizon itself is drawn again and the one below it is not, so heights 50 to
  // 60 make 11 pixels here too.
  EXPECT_TRUE(Lit(101, 50));
  EXPECT_FALSE(Lit(101, 49));
  EXPECT_EQ(horizon[101], 60);
  // Below it: nothing.
  ASSERT_TRUE(Draw(102, 30, 102, 45));
  EXPECT_EQ(LitInColumn(102), 0);
  EXPECT_EQ(horizon[102], 50);
}

// Columns are handled from left to right and the work stops at the first one outside. From 635 the
// five columns up to 639 are finished before 640 fails; from -3 the first column fails already, so
// column 0 stays untouched. A vertical segment at 640 must fail as well.
TEST_F(HorizonTest, AColumnOutsideTheScreenIsAFailureAfterTheColumnsBeforeIt) {
  EXPECT_FALSE(Draw(635, 10, 645, 10));
  for (int x = 635; x <= 639; ++x) EXPECT_EQ(horizon[x], 10);
  EXPECT_FALSE(Draw(-3, 10, 5, 10));
  EXPECT_EQ(horizon[0], 0);
  EXPECT_FALSE(Draw(640, 10, 640, 20));
}

TEST_F(HorizonTest, OneColumnSegmentsDrawAsTheGeneralRunDoes) {
  // The shortcut for segments one column wide against the column-by-column algorithm.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> height(0, 40), column(0, 60);
  GraphicsScreen other;
  other.SetMode(12);
  std::vector<std::int16_t> otherHorizon(640, 0);
  for (int k = 0; k < 20000; ++k) {
    const int x = column(random), ha = height(random), hb = height(random);
    // Horizons only rise, so after enough segments nearly everything would be hidden. Starting
    // again with heights of 0 to 20, against segments of 0 to 40, keeps hidden, crossing and
    // visible ones in the mixture.
    if (k % 500 == 0) {
      for (int c = 0; c < 64; ++c)
        horizon[c] = otherHorizon[c] = static_cast<std::int16_t>(height(random) / 2);
    }
    // The ends are given right to left here and left to right to the reference below, so the
    // shortcut's handling of the order is tested too.
    const bool a = Draw(x + 1, ha, x, hb);
    const bool b = DrawVisibleRun(x, hb, x + 1, ha, kBottom, 7, otherHorizon.data(), 640, other);
    ASSERT_EQ(a, b);
    // The horizons are compared after each segment, because one wrong column would change what
    // later segments show. The pixels add up on both screens and are compared once at the end.
    ASSERT_EQ(horizon, otherHorizon) << k;
  }
  EXPECT_EQ(screen.pixels(), other.pixels());
}

TEST(DirectCanvas, DrawsTheScreensOwnPixelsForEveryShortLine) {
  // Lines into the next column (split between the two columns), vertical ones and wider ones,
  // both ways up, against the screen's own Line.
  for (int mode : {12, 2}) {
    GraphicsScreen direct, own;
    direct.SetMode(mode);
    own.SetMode(mode);
    // The canvas draws on the direct screen only; the other screen goes through its own Line and
    // serves as the reference.
    const DirectCanvas canvas(direct, 7);
    int x = 2;
    for (int width : {1, 0, 3}) {
      // Moving 5 columns on keeps the lines apart, since the widest takes 4. The 93 lines begin at
      // columns 2 to 462 and so fit the 640 columns.
      for (int rise = -15; rise <= 15; ++rise, x += 5) {
        // Falling lines start 20 rows lower, so that both directions stay within rows 40 to 60.
        const int y = 40 + (rise < 0 ? 20 : 0);
        if (width == 0)
          canvas.VerticalLine(x, y, y + rise, 7);
        else
          canvas.Line(x, y, x + width, y + rise, 7);
        own.Line(x, y, x + width, y + rise, 7);
      }
    }
    // Counts the differences instead of comparing the vectors, so a failure prints one number and
    // not the whole screen.
    int differing = 0;
    for (std::size_t k = 0; k < own.pixels().size(); ++k)
      differing += direct.pixels()[k] != own.pixels()[k];
    EXPECT_EQ(differing, 0) << mode;
  }
}

// ---- dense grids: the pixels written directly against the checked lines -------------------

struct DenseCase {
  // Becomes part of the test's name, where only letters, digits and underscores may stand.
  const char* name;
  int nx, ny;
  int slot;
  bool framed;
  // Spikes this many times the surface's range, left out of the minimum and maximum, so that
  // rows reach the status strip's text or leave the screen and take the checked path.
  double spikes;
};

class DenseDrawing : public DrawingTest, public ::testing::WithParamInterface<DenseCase> {};

// Rows on the screen are drawn straight into the pixels, the rest (and every row of a recorded
// drawing) through the screen's checked lines; a recorded drawing is the reference.
TEST_P(DenseDrawing, DrawsTheSamePixelsHorizonAndTextAsTheCheckedLines) {
  // Fills the data set in memory instead of writing files, so the grid can be large and its values
  // need not pass through the rounding of FieldFile.
  const DenseCase& c = GetParam();
  DataFiles& d = data();
  FieldSet& set = d.set;
  set.nodesX = c.nx;
  set.nodesY = c.ny;
  // The seed comes from the grid's size, so each case gets its own surface and the same one again
  // in a later run.
  std::mt19937 random(static_cast<unsigned>(c.nx * 7919 + c.ny));
  std::uniform_real_distribution<double> step(0.3, 2.0), noise(-0.05, 0.05);
  // One value per node, with the last left at 0 because there is no gap after the last node. The
  // loops below therefore stop one short.
  set.stepsX.assign(static_cast<std::size_t>(c.nx), 0.0);
  set.stepsY.assign(static_cast<std::size_t>(c.ny), 0.0);
  for (int k = 0; k < c.nx - 1; ++k) set.stepsX[k] = step(random);
  for (int k = 0; k < c.ny - 1; ++k) set.stepsY[k] = step(random);
  set.values.assign(set.cells(), 0.0);
  double low = 1e300, high = -1e300;
  for (int i = 1; i <= c.ny; ++i)
    for (int j = 1; j <= c.nx; ++j) {
      // Waves in both directions make rows hide one another, and the noise keeps neighbouring
      // nodes from lying on a smooth line.
      const double v = std::sin(9.0 * j / c.nx) * std::cos(7.0 * i / c.ny) +
                       0.4 * std::sin(37.0 * i / c.ny) + noise(random);
      low = std::min(low, v);
      high = std::max(high, v);
      set.at(i - 1, j - 1) = v;
    }
  // Set before the spikes are added, so they go beyond the range that the height scale is made
  // for. That is what carries them above the drawing area.
  d.range = {low, high};
  if (c.spikes > 0)
    for (int i = 1; i <= c.ny; i += 3)
      for (int j = 1 + i % 5; j <= c.nx; j += 17)
        set.at(i - 1, j - 1) = high + c.spikes * (high - low) * (j % 2 ? 1 : 0.3);
  // Each drawing starts from this copy, so the second one has the same input whatever the first
  // did to the values.
  const std::vector<double> values = set.values;

  FieldDrawing& f = drawing();
  SurfaceRenderer& s = f.surface;
  struct Result {
    std::vector<std::uint8_t> pixels;
    std::vector<std::int16_t> horizon;
    std::vector<GraphicsTextCell> text;
  };
  // Draws the surface once and keeps the pixels, the horizon and the text cells. A recorded
  // drawing takes the checked path for all its rows and is the reference for the direct one.
  auto draw = [&](bool recorded) {
    set.values = values;
    f.StartDrawing(c.slot, c.framed);
    GraphicsScreen& gs = rig.p().console().graphics();
    // Fills the status strip with solid blocks, so that spikes reaching it meet text. Both ways of
    // drawing must leave the same text cells and pixels there.
    if (c.framed) gs.WriteText(1, 2, std::string(78, '\xDB'));
    std::vector<VectorLine> lines;
    s.recordedLines = recorded ? &lines : nullptr;
    const bool done = s.Finish(set, d.range);
    // The list lives in this lambda only, so the renderer must not keep a pointer to it after the
    // drawing.
    s.recordedLines = nullptr;
    EXPECT_TRUE(done);
    Result r{gs.pixels(), s.Horizon, {}};
    for (int row = 1; row <= gs.textRows(); ++row)
      for (int column = 1; column <= GraphicsScreen::kTextColumns; ++column)
        r.text.push_back(gs.TextCell(row, column));
    return r;
  };
  // The two share one screen and one renderer, so the results are copied out before the next
  // drawing starts.
  const Result checked = draw(true), direct = draw(false);
  ASSERT_EQ(f.failureNumber, 0);
  EXPECT_EQ(direct.horizon, checked.horizon);
  EXPECT_EQ(direct.text, checked.text);
  int differing = 0, lit = 0;
  for (std::size_t k = 0; k < checked.pixels.size(); ++k) {
    differing += direct.pixels[k] != checked.pixels[k];
    lit += checked.pixels[k] != 0;
  }
  EXPECT_EQ(differing, 0);
  // Two empty pictures would agree as well, so this makes sure that there was something to
  // compare.
  EXPECT_GT(lit, 1000);  // the case really drew a surface
}

INSTANTIATE_TEST_SUITE_P(Grids, DenseDrawing,
                         ::testing::Values(DenseCase{"Sparse", 9, 7, 4, false, 0},
                                           DenseCase{"AboutAColumnPerNode", 120, 90, 4, false, 0},
                                           DenseCase{"SeveralNodesPerColumn", 700, 400, 4, true, 0},
                                           DenseCase{"TwoColours", 300, 300, 0, false, 0},
                                           DenseCase{"SpikesIntoTheStrip", 250, 200, 4, true, 0.15},
                                           DenseCase{"SpikesOffTheScreen", 250, 200, 4, false, 3},
                                           DenseCase{"SpikesOffTheSmallScreen", 400, 150, 0, true,
                                                     2}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// ---- the phase as a whole ------------------------------------------------------------------

TEST_F(DrawingTest, TwoByTwoGridStopsTheBarAtEightyEightPerCent) {
  WriteSet(201, {"1", "0"}, {"1", "0"}, [](int i, int j) { return i + j; });
  rig.keys.Text("x");
  Draw(201, 201, 4, true);
  // The bar has 20 cells, and 88 per cent of them is 17.6, shown as 18.
  EXPECT_EQ(drawing().surface.barCells(), 18);
  EXPECT_EQ(drawing().surface.barPercent(), 88);
  // After "<Esc> - Quit;   Drawing (201) ...   " from column 2: the bar from column 38, a blank,
  // and the percentage from column 59.
  EXPECT_EQ(drawing().surface.barColumn(), 38);
  // The 20 cells from column 38 end at 57; column 58 is the blank.
  EXPECT_EQ(drawing().surface.percentColumn(), 59);
  EXPECT_TRUE(StripShows(Picture(), "Field was drawn !             "));
  // The scan's two waits, then the pause after the set.
  ASSERT_EQ(rig.system.slept.size(), 3u);
  // The first two entries belong to the scan, so the pause after the drawn set is the third.
  EXPECT_EQ(rig.system.slept[2].count(), 250);
}

TEST_F(DrawingTest, AFourDigitNumberShiftsTheBarOneColumn) {
  WriteSet(1234, {"1", "0"}, {"1", "0"}, [](int i, int j) { return i + j; });
  rig.keys.Text("x");
  // The one extra digit in "Drawing (1234)" moves the bar to 39, and the percentage moves with it
  // to 39 + 20 + 1 = 60.
  Draw(1234, 1234, 1, true);
  EXPECT_EQ(drawing().surface.barColumn(), 39);
  EXPECT_EQ(drawing().surface.percentColumn(), 60);
}

TEST_F(DrawingTest, TheEndStepGivesBackTheTextScreenExactly) {
  WriteSet(201, Ones(4), Ones(3), [](int i, int j) { return i * j; });
  // Scans before the screen is prepared, since the scan shows its own messages. The copy taken
  // below is then exactly what the drawing finds.
  Scan(201, 201);
  rig.p().out().FillRect(1, 2, 80, 24, 29, "\xB0");
  rig.p().out().PrintAt(10, 5, 4, "under the picture");
  // A cursor position away from the corner, so that a cursor merely reset to the start would be
  // noticed.
  rig.screen().MoveCursor(7, 33);
  const auto before = rig.screen().cells();
  rig.keys.Type(Key::Extended(scan::kF1));  // no help while drawing: F1 just ends the wait
  drawing().DrawFields();
  EXPECT_TRUE(rig.keys.empty());
  EXPECT_EQ(rig.screen().cells(), before);
  EXPECT_EQ(rig.screen().cursorRow(), 7);
  EXPECT_EQ(rig.screen().cursorColumn(), 33);
  EXPECT_FALSE(rig.screen().cursorVisible());
  EXPECT_FALSE(rig.p().console().inGraphics());
  // Besides the screen, the state of the drawing must be undone: error handling leaves its drawing
  // mode, help works again and no window stays open.
  EXPECT_EQ(rig.p().errors().drawingActive(), 0);
  EXPECT_EQ(rig.p().state().helpEnabled(), 1);
  EXPECT_EQ(rig.p().windows().WindowDepth, 0);
}

TEST_F(DrawingTest, EscCancelsAtTheNextRowAndAHotKeyAtTheEndIsPassedOn) {
  WriteSet(201, Ones(4), Ones(5), [](int i, int j) { return i * j; });
  Scan(201, 201);
  // Esc is waiting before the drawing begins and is found at the first check for keys. The hot key
  // is for the final wait, which still comes after a cancelled drawing.
  rig.keys.TypeAhead(Key::Char(27)).Type(Key::Extended(scan::kAltO));
  DrawNow(2, true);  // 640 x 350
  EXPECT_TRUE(StripShows(Picture(), "Cancelled !"));
  // Cancelled while the file was read: no pause, and nothing of the field drawn.
  EXPECT_EQ(rig.system.slept.size(), 2u);
  EXPECT_EQ(drawing().surface.barCells(), 1);  // 1 of 20 rows
  EXPECT_EQ(rig.p().state().abortCode(), Abort::kHotKey);
  EXPECT_EQ(rig.p().state().pendingMenu(), 4);
  EXPECT_EQ(rig.p().errors().drawingActive(), 0);
}

TEST_F(DrawingTest, EachCompleteSetIsSavedAsAPicture) {
  TempDir pictures;
  rig.p().drawing().pictureFolder = pictures.path().string();
  WriteSet(201, Ones(5), Ones(4), [](int i, int j) { return i * j; });
  WriteSet(202, Ones(5), Ones(4), [](int i, int j) { return i + j; });
  rig.keys.Text("x");
  Draw(201, 202, 4, true);
  for (const char* name : {"d505_201.png", "d505_202.png"}) {
    ASSERT_TRUE(pictures.Exists(name)) << name;
    // A PNG file starts with a byte that is not text, followed by the letters PNG, so the
    // comparison begins at the second byte.
    EXPECT_EQ(pictures.Read(name).substr(1, 3), "PNG");
  }
  // The two fields differ, so equal files would mean that one picture had been saved twice.
  EXPECT_NE(pictures.Read("d505_201.png"), pictures.Read("d505_202.png"));
}

struct FailureCase {
  const char* name;
  // The sum of the spacings is the span that the width of 423 is divided by. 1 and -1 give 0. 1
  // and -2 give -1, which puts the back row's second node at 206 - 423 = -217, left of the screen.
  // 1 and -0.999 give 0.001, which puts it near 423000, too large for 16 bits.
  std::vector<std::string> xs;
  double constant;  // a constant field when not 0
  bool truncate;    // the field file loses its last rows after the scan
  int number;
};

class DrawingFailures : public DrawingTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DrawingFailures, EndAtTheErrorExit) {
  const FailureCase& c = GetParam();
  // A constant field has no range to scale the heights by; the other cases use i * j, so that only
  // the spacings or the cut file can fail.
  WriteSet(201, c.xs, Ones(4), [&](int i, int j) { return c.constant != 0 ? c.constant : i * j; });
  rig.p().working().BeginNumber = rig.p().working().EndNumber = "201";
  ASSERT_TRUE(data().FindDataFiles() && data().ScanDataFiles());
  // The file is cut after the scan has accepted it. The drawing reads it a second time and meets
  // the end too early.
  if (c.truncate) {
    const std::string f = rig.dir.Read("d505_201.2");
    rig.dir.Write("d505_201.2", f.substr(0, f.size() / 2));
  }
  // Draws the same data twice from one scan, so the second pass also shows that a failed drawing
  // leaves the program able to start another.
  for (bool framed : {true, false}) {
    SCOPED_TRACE(framed ? "framed" : "full screen");
    // Beeps are not reset between the layouts, so the count before the drawing is kept and exactly
    // one more is expected.
    const int beeps = rig.display.beeps;
    rig.keys.Text("x");
    rig.p().working().WindowAnswer = framed ? " 0" : " 1";
    rig.p().working().DisplayChoice = " 4";
    drawing().DrawFields();
    EXPECT_EQ(drawing().failureNumber, c.number);
    EXPECT_EQ(rig.display.beeps, beeps + 1);
    // NumberToText puts a blank before the number, which is why the words before it end without
    // one.
    const std::string message =
        "There was error" + NumberToText(static_cast<long long>(c.number)) + " at address" +
        NumberToText(static_cast<long long>(drawing().failureLocation)) + " while drawing !";
    // The message goes to the status strip. The full screen has none, so there the message must be
    // absent, although the beep and the failure number are the same.
    EXPECT_EQ(StripShows(Picture(), message), framed);
    EXPECT_EQ(rig.p().errors().drawingActive(), 0);
    EXPECT_FALSE(rig.p().console().inGraphics());
    EXPECT_EQ(RowText(rig.screen(), 25, 1, 6), std::string(6, ' '));  // no error line
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawingFailures,
    ::testing::Values(FailureCase{"ConstantField", Ones(3), 5.0, false, 11},
                      FailureCase{"ZeroSpanX", {"1", "-1", "0"}, 0, false, 11},
                      FailureCase{"NodeLeftOfTheScreen", {"1", "-2", "0"}, 0, false, 9},
                      FailureCase{"NodeTooFarForSixteenBits", {"1", "-0.999", "0"}, 0, false, 6},
                      FailureCase{"FieldFileEndsEarlyOnTheSecondReading", Ones(3), 0, true, 62}),
    [](const auto& instance) { return std::string(instance.param.name); });

// ---- golden pictures -----------------------------------------------------------------------

bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  png_image image{};
  // libpng wants the structure zeroed and the version set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set between the two calls: the first reads the file's header, and the second converts the
  // pixels to this format. The buffer size below depends on it, so it has to be chosen first.
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

std::vector<std::uint8_t> Rgb(const GraphicsScreen& s) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(s.width()) * s.height() * 3);
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      // A pixel holds a colour number, and the screen turns it into red, green and blue. The
      // namespace is needed because this function has the same name as the type.
      const olma::Rgb c = s.ColourOf(s.Pixel(x, y));
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  }
  return rgb;
}

bool WritePngFile(const GraphicsScreen& s, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(s.width());
  image.height = static_cast<png_uint_32>(s.height());
  image.format = PNG_FORMAT_RGB;
  const auto rgb = Rgb(s);
  // A row stride of 0 means rows packed without gaps, as Rgb makes them. The call returns 0 on
  // failure.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

struct GoldenCase {
  // Used both for the test's name and for the file, so "full_cga2" is compared with
  // drawing_full_cga2.png.
  const char* name;
  int slot;  // 0: 640 x 200 x 2, 4: 640 x 480 x 16
  bool framed;
};

class DrawingGolden : public DrawingTest, public ::testing::WithParamInterface<GoldenCase> {};

// A small uneven grid with a ridge and a dip, so that lines hide and reappear.
TEST_P(DrawingGolden, MatchesTheCommittedPicture) {
  const GoldenCase& c = GetParam();
  // Seven nodes in x and six in y, with uneven gaps, so that a mix-up of the two directions would
  // change the picture.
  WriteSet(201, {"1", "1.5", "0.5", "1", "2", "1", "0"}, {"1", "0.5", "1", "1.5", "1", "0"},
           [](int i, int j) { return 10 * std::sin(j * 0.9) * std::cos(i * 0.7) + i; });
  rig.keys.Text("x");
  Draw(201, 201, c.slot, c.framed);
  ASSERT_EQ(drawing().failureNumber, 0);
  const GraphicsScreen& shown = Picture();
  const std::string path =
      std::string(OLMA_SOURCE_DIR) + "/tests/golden/drawing_" + c.name + ".png";
  // With this variable set, the picture just drawn replaces the committed one and is then read
  // back. Such a run therefore compares the drawing with itself and shows only that writing and
  // reading work.
  if (std::getenv("OLMA_UPDATE_GOLDENS")) {
    ASSERT_TRUE(WritePngFile(shown, path));
  }
  int w = 0, h = 0;
  std::vector<std::uint8_t> golden;
  ASSERT_TRUE(ReadPng(path, w, h, golden)) << path;
  // The sizes must agree before the pixels are compared, because the loop uses one index for both
  // buffers.
  ASSERT_EQ(w, shown.width());
  ASSERT_EQ(h, shown.height());
  const auto rgb = Rgb(shown);
  // Outside the status strip, whose text depends on the font.
  const int firstRow = c.framed ? 3 + shown.mode()->textHeight : 0;
  int differing = 0;
  for (int y = firstRow; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Three bytes per pixel, row by row: in a picture 640 wide, the pixel at x = 2, y = 1 starts
      // at (640 + 2) * 3 = 1926.
      const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 3;
      // A pixel counts once, however many of its three colour bytes differ.
      if (!std::equal(&rgb[at], &rgb[at] + 3, &golden[at])) ++differing;
    }
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, DrawingGolden,
                         ::testing::Values(GoldenCase{"framed_vga16", 4, true},
                                           GoldenCase{"full_vga16", 4, false},
                                           GoldenCase{"framed_cga2", 0, true},
                                           GoldenCase{"full_cga2", 0, false}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace olma::test
