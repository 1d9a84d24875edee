#include "draw/drawing.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "console/console.h"
#include "console/png.h"
#include "draw/data_files.h"
#include "draw/field_reader.h"
#include "draw/horizon.h"
#include "platform/error_numbers.h"
#include "platform/system.h"
#include "state/program_state.h"
#include "ui/keys.h"
#include "ui/numbers.h"
#include "ui/text_output.h"
#include "ui/toolkit_state.h"
#include "ui/window_stack.h"

namespace olma {

double FieldDrawing::Divide(double a, double b, SourcePlace where) {
  if (b == 0.0) {
    errors_.Fail(err::kDivisionByZero, where);
    return 0.0;
  }
  return a / b;
}

namespace {
// Half-to-even rounding into 16 bits without a library call. False when the value does not fit.
inline bool FastRound16(double value, int& out) {
  if (!(value > -65536.0 && value < 65536.0)) return false;
  const double r = RoundHalfEvenFast(value);
  if (r < -32768.0 || r > 32767.0) return false;
  out = static_cast<int>(r);
  return true;
}
}  // namespace

int FieldDrawing::Round16(double value, SourcePlace where) {
  int out = 0;
  if (!FastRound16(value, out)) errors_.Fail(err::kOverflow, where);
  return out;
}

void FieldDrawing::DrawProgressBar(int current, int total, int width, int mode) {
  GraphicsScreen& gs = console_.graphics();
  if (mode == 1) {
    barColumn_ = gs.textColumn();
    filled_ = 0;
    percent_ = 0;
    gs.WriteTextAtCursor(std::string(static_cast<std::size_t>(width), '\xB1') + " ");
    percentColumn_ = gs.textColumn();
    gs.WriteTextAtCursor("0 %   ");
    return;
  }
  const double fraction = Divide(current, total);
  const int percent = Round16(100.0 * fraction);
  const int due = Round16(width * fraction);
  const int fresh = due - filled_;
  percent_ = percent;
  gs.MoveTextCursor(0, barColumn_ + filled_);
  if (fresh > 0) gs.WriteTextAtCursor(std::string(static_cast<std::size_t>(fresh), '\xDB'));
  filled_ += fresh;
  gs.MoveTextCursor(0, percentColumn_);
  gs.WriteTextAtCursor(NumberToText(static_cast<long long>(percent)) + " %");
}

bool FieldDrawing::RowDone(int current) {
  if (layout.framed) DrawProgressBar(current, 4 * data_.NodeCountY, kProgressBarWidth, 0);
  console_.FlushIfDue();
  KeyResult key;
  keys_.PollKey(key);
  return key.code != chr::kEsc;
}

void FieldDrawing::ClearStrip() {
  GraphicsScreen& gs = console_.graphics();
  gs.FillRectangle(0, 0, layout.width - 1, layout.stripBottom, StripColour);
  if (sixteenColours) gs.SetTextColour(TextColour);
}

void FieldDrawing::BeginGraphics(int slot, bool framed) {
  const DisplayModeTable& g = modes_;
  if (slot < 0 || slot > g.LastDisplayMode || slot >= kDisplaySlots) {
    errors_.Fail(err::kSubscriptOutOfRange);
    slot = 0;
  }
  const int mode = g.DisplayModeInfo[0][slot];
  const int width = g.DisplayModeInfo[1][slot];
  const int height = g.DisplayModeInfo[2][slot];
  sixteenColours = g.DisplayModeInfo[3][slot] != 2;
  layout = MakeLayout(width, height, g.DisplayModeInfo[4][slot], framed);
  Horizon.assign(static_cast<std::size_t>(width > 0 ? width : 0), 0);
  const int bright = sixteenColours ? 7 : 1;
  FrameColour = TextColour = LineColour = bright;
  AreaColour = StripColour = 0;
  errors_.Step([&] { return console_.EnterGraphics(mode) ? 0 : err::kIllegalFunctionCall; });
  console_.graphics().Clear();
}

void FieldDrawing::PrepareGrid() {
  DataFiles& d = data_;
  SpanX = 0;
  for (int k = 1; k <= d.NodeCountX - 1; ++k) SpanX += d.XSteps[k];
  SpanY = 0;
  for (int k = 1; k <= d.NodeCountY - 1; ++k) SpanY += d.YSteps[k];
  const std::uint64_t cells =
      static_cast<std::uint64_t>(d.NodeCountY + 1) * static_cast<std::uint64_t>(d.NodeCountX + 1);
  if (BaseX.size() != cells) {
    std::vector<std::int16_t>().swap(BaseX);
    std::vector<std::int16_t>().swap(BaseY);
    if (!d.CheckTableMemory(2 * cells * sizeof(std::int16_t))) return;
    BaseX.assign(cells, 0);
    BaseY.assign(cells, 0);
  }
}

bool FieldDrawing::ReadSet(FieldReader& file, const std::string& numberText) {
  DataFiles& d = data_;
  file.Open(d.SetFileName(numberText, 2));
  if (d.HeaderItems.size() < 11) d.HeaderItems.assign(11, std::string());
  for (int k = 1; k <= 10; ++k) d.HeaderItems[k] = file.ReadText();
  file.SkipLine();
  const int nx = d.NodeCountX, ny = d.NodeCountY;
  for (int i = 1; i <= ny; ++i) {
    double* row = d.FieldRow(i);
    for (int j = 1; j <= nx; ++j) row[j] = file.ReadNumber();
    file.SkipLine();
    if (file.cancelled() || !RowDone(i)) {
      file.Close();
      return false;
    }
  }
  file.Close();
  return true;
}

bool FieldDrawing::ScaleSet() {
  DataFiles& d = data_;
  const int nx = d.NodeCountX, ny = d.NodeCountY;
  zScale = Divide(geometry.hZ, d.FieldMax - d.FieldMin);
  const double low = d.FieldMin, scale = zScale;
  for (int i = 1; i <= ny; ++i) {
    double* row = d.FieldRow(i);
    for (int j = 1; j <= nx; ++j) row[j] = scale * (row[j] - low);
    if (!RowDone(ny + i)) return false;
  }
  return true;
}

bool FieldDrawing::ProjectSet() {
  DataFiles& d = data_;
  const DrawingGeometry& q = geometry;
  const int nx = d.NodeCountX, ny = d.NodeCountY;
  sx = Divide(q.wX, SpanX);
  sy = Divide(q.wY, SpanY);
  sk = Divide(q.dx - q.x0, SpanY);
  const std::size_t stride = static_cast<std::size_t>(nx) + 1;
  // Every row has the same columns before its slant: sx * cx + dx, worked out once.
  std::vector<double> columnX(stride);
  double cx = 0;
  for (int j = 1; j <= nx; ++j) {
    columnX[static_cast<std::size_t>(j)] = sx * cx + q.dx;
    cx += d.XSteps[j];
  }
  rowLowX_.assign(static_cast<std::size_t>(ny) + 1, 0);
  rowHighX_.assign(static_cast<std::size_t>(ny) + 1, -1);
  double cy = 0;
  for (int i = 1; i <= ny; ++i) {
    const double back = sk * cy;
    std::int16_t* bx = BaseX.data() + static_cast<std::size_t>(i) * stride;
    std::int16_t* by = BaseY.data() + static_cast<std::size_t>(i) * stride;
    // The base height is the same along the row; it is converted once, right after the first
    // node's x, which is where a failure of it would first show.
    bx[1] = static_cast<std::int16_t>(Round16(columnX[1] - back));
    const std::int16_t base = static_cast<std::int16_t>(Round16(q.dy - sy * cy));
    // One conversion per node, the row's range checked after it; a row that leaves 16 bits is
    // converted again node by node, so that the failure comes at its node.
    int low = bx[1], high = bx[1];
    for (int j = 2; j <= nx; ++j) {
      const int v = RoundToInt(columnX[static_cast<std::size_t>(j)] - back);
      bx[j] = static_cast<std::int16_t>(v);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    if (low < std::numeric_limits<std::int16_t>::min() ||
        high > std::numeric_limits<std::int16_t>::max()) {
      low = high = bx[1];
      for (int j = 2; j <= nx; ++j) {
        const double x = columnX[static_cast<std::size_t>(j)] - back;
        int v;
        if (!FastRound16(x, v)) v = Round16(x);
        bx[j] = static_cast<std::int16_t>(v);
        low = std::min(low, static_cast<int>(bx[j]));
        high = std::max(high, static_cast<int>(bx[j]));
      }
    }
    rowLowX_[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(low);
    rowHighX_[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(high);
    std::fill(by + 1, by + nx + 1, base);
    cy += d.YSteps[i];
    if (!RowDone(2 * ny + i)) return false;
  }
  return true;
}

bool FieldDrawing::DrawSet() {
  GraphicsScreen& gs = console_.graphics();
  const DrawingLayout& l = layout;
  gs.FillRectangle(l.areaLeft, l.areaTop, l.areaRight, l.areaBottom, AreaColour);
  if (l.framed) gs.Rectangle(l.areaLeft, l.areaTop, l.areaRight, l.areaBottom, FrameColour);
  // Only a display without pixels pays for the dots.
  const DotGrid grid = console_.display().SymbolDots();
  if (grid.columns > 0 && grid.rows > 0 && !recordedLines) {
    DataFiles& d = data_;
    dots.Begin(gs, grid, l, LineColour, d.NodeCountX, d.NodeCountY, BaseX.data(), BaseY.data(),
               d.FieldValues.data());
  } else {
    dots.Stop();
    gs.DropDots();
  }
  if (recordedLines) {
    RecordingCanvas canvas(gs, *recordedLines);
    return DrawLines(canvas);
  }
  return DrawLines(gs);
}

namespace {
// The segments of a row whose nodes all lie on the screen, clear of text: from each node to the
// same node of the row in front (when there is one), given from the front node, which is left
// of the other, as the checked drawing has them after its swap; then along the row. A function
// of its own with a const canvas, so that the segment's state stays in registers across the
// pixel stores.
template <bool kWide>
[[gnu::noinline]] void DrawRowDirectAs(const std::int16_t* frontX, const int* frontH,
                                       const std::int16_t* x, const int* h, int n, int bottom,
                                       int colour, std::int16_t* horizon, int columns,
                                       GraphicsScreen& screen) {
  const DirectCanvas canvas(screen, colour);
  if (frontX)
    for (int j = 1; j <= n; ++j)
      DrawVisibleSegment<kWide>(frontX[j], frontH[j], x[j], h[j], bottom, colour, horizon, columns,
                                canvas);
  for (int j = 2; j <= n; ++j)
    DrawVisibleSegment<kWide>(x[j - 1], h[j - 1], x[j], h[j], bottom, colour, horizon, columns,
                              canvas);
}
// `wide`: the row spans more columns than it has segments, so most segments are runs.
void DrawRowDirect(const std::int16_t* frontX, const int* frontH, const std::int16_t* x,
                   const int* h, int n, int bottom, int colour, std::int16_t* horizon, int columns,
                   GraphicsScreen& screen, bool wide) {
  if (wide)
    DrawRowDirectAs<true>(frontX, frontH, x, h, n, bottom, colour, horizon, columns, screen);
  else
    DrawRowDirectAs<false>(frontX, frontH, x, h, n, bottom, colour, horizon, columns, screen);
}
}  // namespace

template <class Canvas>
bool FieldDrawing::DrawLines(Canvas& canvas) {
  DataFiles& d = data_;
  GraphicsScreen& gs = console_.graphics();
  const DrawingLayout& l = layout;
  const int nx = d.NodeCountX, ny = d.NodeCountY;
  const int bottom = l.height - 1;
  const int columns = static_cast<int>(Horizon.size());
  const std::size_t stride = static_cast<std::size_t>(nx) + 1;
  std::int16_t* horizon = Horizon.data();
  // Heights of the row being drawn and of the row in front of it, as int, which the horizon's
  // 16-bit stores cannot alias.
  std::vector<int> front(stride), back(stride);
  auto height = [&](int i, int j) {
    const std::size_t at = static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(j);
    const double v = d.FieldValues[at] + BaseY[at];
    int h;
    if (!FastRound16(v, h)) h = Round16(v);
    return static_cast<std::int16_t>(h);
  };
  auto segment = [&](int xa, int ha, int xb, int hb) {
    if (!DrawVisibleSegment(xa, ha, xb, hb, bottom, LineColour, horizon, columns, canvas))
      errors_.Fail(err::kSubscriptOutOfRange);
  };

  // Rows whose nodes all lie on the screen, below any text, go straight into the pixels; the
  // others, and every row of a recorded drawing, through the canvas with its checks. Heights
  // never fall below what the horizon holds where they draw, so with a horizon of no negative
  // heights every pixel of such a row lies between its highest node and the bottom.
  bool direct = false;
  if constexpr (std::is_same_v<Canvas, GraphicsScreen>)
    direct = gs.active() && columns <= gs.width() && l.height == gs.height() &&
             std::all_of(Horizon.begin(), Horizon.end(), [](std::int16_t h) { return h >= 0; });
  // Row i's heights into h and whether they and the row's columns all lie on the screen, with
  // its highest height. False when a height needs the checked conversion: the row is then
  // drawn node by node, so that the failure comes at its node.
  auto measure = [&](int i, int* h, int& high, bool& inside) {
    const double* v = d.FieldValues.data() + static_cast<std::size_t>(i) * stride;
    // ProjectSet gives every node of a row the same base height.
    const double base = BaseY[static_cast<std::size_t>(i) * stride + 1];
    int lowH = bottom, highH = 0;
    for (int j = 1; j <= nx; ++j) {
      const int r = RoundToInt(v[j] + base);
      h[j] = r;
      lowH = std::min(lowH, r);
      highH = std::max(highH, r);
    }
    high = highH;
    // The row's columns as ProjectSet found them (an empty range when it did not reach it).
    const auto row = static_cast<std::size_t>(i);
    const bool columnsInside = row < rowLowX_.size() && row < rowHighX_.size() &&
                               rowLowX_[row] >= 0 && rowLowX_[row] <= rowHighX_[row] &&
                               rowHighX_[row] < columns;
    inside = lowH >= 0 && highH <= bottom && columnsInside;
    if (inside) return true;
    // Off the screen somewhere: the heights as the checked path converts them.
    for (int j = 1; j <= nx; ++j) {
      int r;
      if (!FastRound16(v[j] + base, r)) return false;
      h[j] = r;
    }
    return true;
  };
  auto wide = [&](int i) {
    const auto row = static_cast<std::size_t>(i);
    return rowHighX_[row] - rowLowX_[row] >= nx - 1;
  };

  const std::int16_t* bxFront = BaseX.data() + static_cast<std::size_t>(ny) * stride;
  int frontHigh = 0;
  bool frontInside = false;
  if (!measure(ny, front.data(), frontHigh, frontInside)) {
    // A height that needs the checked conversion fails at its node, after the segments before.
    front[1] = height(ny, 1);
    for (int j = 2; j <= nx; ++j) {
      front[j] = height(ny, j);
      segment(bxFront[j - 1], front[j - 1], bxFront[j], front[j]);
    }
  } else if (direct && frontInside && !gs.TextInRows(bottom - frontHigh, bottom)) {
    DrawRowDirect(nullptr, nullptr, bxFront, front.data(), nx, bottom, LineColour, horizon, columns,
                  gs, wide(ny));
  } else {
    for (int j = 2; j <= nx; ++j) segment(bxFront[j - 1], front[j - 1], bxFront[j], front[j]);
  }
  if (dots.active()) dots.Row(ny);
  for (int i = ny - 1; i >= 1; --i) {
    const std::int16_t* bx = BaseX.data() + static_cast<std::size_t>(i) * stride;
    int high = 0;
    bool inside = false;
    if (!measure(i, back.data(), high, inside)) {
      for (int j = 1; j <= nx; ++j) {
        back[j] = height(i, j);
        segment(bx[j], back[j], bxFront[j], front[j]);
      }
      for (int j = 2; j <= nx; ++j) segment(bx[j - 1], back[j - 1], bx[j], back[j]);
    } else if (direct && inside && frontInside &&
               !gs.TextInRows(bottom - std::max(high, frontHigh), bottom)) {
      DrawRowDirect(bxFront, front.data(), bx, back.data(), nx, bottom, LineColour, horizon,
                    columns, gs, wide(i));
    } else {
      for (int j = 1; j <= nx; ++j) segment(bx[j], back[j], bxFront[j], front[j]);
      for (int j = 2; j <= nx; ++j) segment(bx[j - 1], back[j - 1], bx[j], back[j]);
    }
    if (dots.active()) dots.Row(i);
    if (l.framed && sixteenColours) gs.SetTextColour(TextColour);
    if (!RowDone(4 * ny - i)) return false;
    front.swap(back);
    bxFront = bx;
    frontHigh = high;
    frontInside = inside;
  }
  if (dots.active()) dots.Finish();
  return true;
}

void FieldDrawing::StartDrawing(int slot, bool framed) {
  BeginGraphics(slot, framed);
  PrepareGrid();
  if (framed) {
    GraphicsScreen& gs = console_.graphics();
    gs.FillRectangle(layout.areaLeft, layout.areaTop, layout.areaRight, layout.areaBottom,
                     AreaColour);
    gs.Rectangle(layout.areaLeft, layout.areaTop, layout.areaRight, layout.areaBottom, FrameColour);
  }
  geometry = MakeGeometry(layout);
}

bool FieldDrawing::DrawNumberedSet(FieldReader& file, const std::string& numberText) {
  std::fill(Horizon.begin(), Horizon.end(), 0);
  if (layout.framed) {
    ClearStrip();
    console_.graphics().WriteText(1, 2, "<Esc> - Quit;   Drawing (" + numberText + ") ...   ");
    DrawProgressBar(0, 0, kProgressBarWidth, 1);
  }
  return ReadSet(file, numberText) && ScaleSet() && ProjectSet() && DrawSet();
}

void FieldDrawing::EndStep(int cursorRow, int cursorColumn) {
  try {
    KeyResult key;
    keys_.GetKey(key);
    ResetTextScreen(console_, out_);
    windows_.Restore();
  } catch (const DrawingFailure&) {
    // Nothing is left to report a failure on; the text screen comes back regardless.
    console_.LeaveGraphics();
  }
  console_.text().MoveCursor(cursorRow, cursorColumn);
  console_.text().ShowCursor(false);
  errors_.EndDrawing();
  state_.EnableHelp(true);
}

std::string FieldDrawing::LostPicturesText() const {
  if (picturesLost == 0) return "";
  std::string text = NumberToText(static_cast<long long>(picturesLost)).substr(1) + " of" +
                     NumberToText(static_cast<long long>(picturesTried)) + " pictures not saved";
  if (pictureError != 0) text += std::string(": ") + std::strerror(pictureError);
  // The Warning box holds at most this much on its one line.
  constexpr std::size_t kWidest = 74;
  if (text.size() > kWidest) text.resize(kWidest);
  return text;
}

void FieldDrawing::DrawFields() {
  DataFiles& d = data_;
  TextScreen& text = console_.text();
  const int cursorRow = text.cursorRow(), cursorColumn = text.cursorColumn();
  windows_.Save(1, 1, 80, 25);
  state_.EnableHelp(false);
  errors_.BeginDrawing();
  // Whatever leaves this function, the program must not stay in the drawing's state.
  struct Guard {
    FieldDrawing& d;
    ~Guard() {
      if (d.errors_.drawingActive()) {
        d.console_.LeaveGraphics();
        d.errors_.EndDrawing();
        d.state_.EnableHelp(true);
      }
    }
  } guard{*this};

  const char* pictures = std::getenv("OLMA_SAVE_PICTURES");
  const std::string pictureFolder = pictures ? pictures : "";
  int answer = 0;
  const bool framed = ToInt16(TextValue(working_.WindowAnswer), answer) && answer == 0;
  layout.framed = framed;
  failureNumber = failureLocation = 0;
  picturesTried = picturesLost = pictureError = 0;
  FieldReader file(errors_, sys_);
  // Esc and a request to end stay live inside a long file, not only between rows.
  file.SetInterrupt([this] {
    KeyResult key;
    keys_.PollKey(key);
    return key.code == chr::kEsc;
  });
  GraphicsScreen& gs = console_.graphics();
  try {
    int slot = 0;
    if (!ToInt16(TextValue(working_.DisplayChoice), slot)) errors_.Fail(err::kOverflow);
    StartDrawing(slot, framed);
    bool cancelled = false;
    for (int n = d.FirstNumber; n <= d.LastNumber && !cancelled; ++n) {
      const std::string numberText = FormatNumber(n, 3);
      cancelled = !DrawNumberedSet(file, numberText);
      if (cancelled) break;
      if (!pictureFolder.empty()) {
        ++picturesTried;
        int error = 0;
        if (!WritePng(gs, pictureFolder + "/" + files_.FileBaseName + "_" + numberText + ".png",
                      &error)) {
          if (picturesLost++ == 0) pictureError = error;
        }
      }
      console_.Flush();
      sys_.Sleep(kStepPause);
    }
    if (framed) {
      ClearStrip();
      gs.WriteText(1, 2, cancelled ? "Cancelled !" : "Field was drawn !             ");
    }
  } catch (const DrawingFailure& failure) {
    failureNumber = failure.number;
    failureLocation = failure.location;
    file.Release();
    keys_.Beep();
    if (framed) {
      ClearStrip();
      gs.WriteText(1, 2,
                   "There was error" + NumberToText(static_cast<long long>(failure.number)) +
                       " at address" + NumberToText(static_cast<long long>(failure.location)) +
                       " while drawing !");
    }
  }
  EndStep(cursorRow, cursorColumn);
}

}  // namespace olma
