#include "draw/surface.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "draw/field_file.h"
#include "draw/field_reader.h"
#include "platform/error_numbers.h"
#include "ui/numbers.h"

namespace olma {

void SurfaceRenderer::Fail(int number, SourcePlace where) {
  // The drawing's error exit, as the error handler takes every failure while the drawing runs.
  throw DrawingFailure{number, ErrorHandler::Location(where)};
}

double SurfaceRenderer::Divide(double a, double b, SourcePlace where) {
  if (b == 0.0) Fail(err::kDivisionByZero, where);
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

int SurfaceRenderer::Round16(double value, SourcePlace where) {
  int out = 0;
  if (!FastRound16(value, out)) Fail(err::kOverflow, where);
  return out;
}

void SurfaceRenderer::DrawProgressBar(int current, int total, int width, int mode) {
  GraphicsScreen& gs = screen_;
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

bool SurfaceRenderer::RowDone(int current, int ny) {
  if (layout.framed) DrawProgressBar(current, 4 * ny, kProgressBarWidth, 0);
  return rowDone();
}

void SurfaceRenderer::ClearStrip() {
  screen_.FillRectangle(0, 0, layout.width - 1, layout.stripBottom, StripColour);
  if (sixteenColours) screen_.SetTextColour(TextColour);
}

void SurfaceRenderer::Begin(const GraphicsMode& mode, bool framed) {
  sixteenColours = mode.colours != 2;
  layout = MakeLayout(mode.width, mode.height, mode.textHeight, framed);
  Horizon.assign(static_cast<std::size_t>(mode.width > 0 ? mode.width : 0), 0);
  const int bright = sixteenColours ? 7 : 1;
  FrameColour = TextColour = LineColour = bright;
  AreaColour = StripColour = 0;
  screen_.Clear();
}

void SurfaceRenderer::PrepareGrid(const FieldSet& set) {
  SpanX = 0;
  for (int k = 0; k < set.nodesX - 1; ++k) SpanX += set.stepsX[static_cast<std::size_t>(k)];
  SpanY = 0;
  for (int k = 0; k < set.nodesY - 1; ++k) SpanY += set.stepsY[static_cast<std::size_t>(k)];
  const std::uint64_t cells =
      static_cast<std::uint64_t>(set.nodesY + 1) * static_cast<std::uint64_t>(set.nodesX + 1);
  if (BaseX.size() != cells) {
    std::vector<std::int16_t>().swap(BaseX);
    std::vector<std::int16_t>().swap(BaseY);
    const std::uint64_t bytes = 2 * cells * sizeof(std::int16_t);
    if (tablesFit ? !tablesFit(bytes) : bytes > kMaxTableBytes)
      Fail(err::kOutOfMemory, SourcePlace::Current());
    BaseX.assign(cells, 0);
    BaseY.assign(cells, 0);
  }
}

void SurfaceRenderer::Start(const GraphicsMode& mode, bool framed, const FieldSet& set) {
  Begin(mode, framed);
  PrepareGrid(set);
  if (framed) {
    screen_.FillRectangle(layout.areaLeft, layout.areaTop, layout.areaRight, layout.areaBottom,
                          AreaColour);
    screen_.Rectangle(layout.areaLeft, layout.areaTop, layout.areaRight, layout.areaBottom,
                      FrameColour);
  }
  geometry = MakeGeometry(layout);
}

void SurfaceRenderer::BeginSet(const std::string& numberText) {
  std::fill(Horizon.begin(), Horizon.end(), 0);
  if (layout.framed) {
    ClearStrip();
    screen_.WriteText(1, 2, "<Esc> - Quit;   Drawing (" + numberText + ") ...   ");
    DrawProgressBar(0, 0, kProgressBarWidth, 1);
  }
}

bool SurfaceRenderer::ReadSet(FieldReader& file, const std::string& path, FieldSet& set) {
  const SetReading read = ReadFieldFile(
      file, path, set.nodesX, set.nodesY, set.header, [&](int i) { return set.row(i); },
      [&](int i) { return !file.cancelled() && RowDone(i + 1, set.nodesY); }, nullptr,
      FieldRead::kTrusted);
  file.Close();
  return read.fault == SetFault::kNone;
}

bool SurfaceRenderer::ScaleSet(FieldSet& set, const ValueRange& range) {
  const int nx = set.nodesX, ny = set.nodesY;
  zScale = Divide(geometry.hZ, range.high - range.low);
  const double low = range.low, scale = zScale;
  for (int i = 0; i < ny; ++i) {
    double* row = set.row(i);
    for (int j = 0; j < nx; ++j) row[j] = scale * (row[j] - low);
    if (!RowDone(ny + i + 1, ny)) return false;
  }
  return true;
}

bool SurfaceRenderer::ProjectSet(const FieldSet& set) {
  const DrawingGeometry& q = geometry;
  const int nx = set.nodesX, ny = set.nodesY;
  sx = Divide(q.wX, SpanX);
  sy = Divide(q.wY, SpanY);
  sk = Divide(q.dx - q.x0, SpanY);
  const std::size_t stride = static_cast<std::size_t>(nx) + 1;
  // Every row has the same columns before its slant: sx * cx + dx, worked out once.
  std::vector<double> columnX(stride);
  double cx = 0;
  for (int j = 1; j <= nx; ++j) {
    columnX[static_cast<std::size_t>(j)] = sx * cx + q.dx;
    cx += set.stepsX[static_cast<std::size_t>(j) - 1];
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
    cy += set.stepsY[static_cast<std::size_t>(i) - 1];
    if (!RowDone(2 * ny + i, ny)) return false;
  }
  return true;
}

bool SurfaceRenderer::DrawSet(const FieldSet& set) {
  GraphicsScreen& gs = screen_;
  const DrawingLayout& l = layout;
  gs.FillRectangle(l.areaLeft, l.areaTop, l.areaRight, l.areaBottom, AreaColour);
  if (l.framed) gs.Rectangle(l.areaLeft, l.areaTop, l.areaRight, l.areaBottom, FrameColour);
  // Only a display without pixels pays for the dots.
  const DotGrid grid = dotGrid;
  if (grid.columns > 0 && grid.rows > 0 && !recordedLines) {
    dots.Begin(gs, grid, l, LineColour, set.nodesX, set.nodesY, BaseX.data(), BaseY.data(),
               set.values.data());
  } else {
    dots.Stop();
    gs.DropDots();
  }
  if (recordedLines) {
    RecordingCanvas canvas(gs, *recordedLines);
    return DrawLines(canvas, set);
  }
  return DrawLines(gs, set);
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
bool SurfaceRenderer::DrawLines(Canvas& canvas, const FieldSet& set) {
  GraphicsScreen& gs = screen_;
  const DrawingLayout& l = layout;
  const int nx = set.nodesX, ny = set.nodesY;
  const int bottom = l.height - 1;
  const int columns = static_cast<int>(Horizon.size());
  const std::size_t stride = static_cast<std::size_t>(nx) + 1;
  std::int16_t* horizon = Horizon.data();
  // Heights of the row being drawn and of the row in front of it, as int, which the horizon's
  // 16-bit stores cannot alias.
  std::vector<int> front(stride), back(stride);
  auto height = [&](int i, int j) {
    const std::size_t at = static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(j);
    const double v = set.at(i - 1, j - 1) + BaseY[at];
    int h;
    if (!FastRound16(v, h)) h = Round16(v);
    return static_cast<std::int16_t>(h);
  };
  auto segment = [&](int xa, int ha, int xb, int hb) {
    if (!DrawVisibleSegment(xa, ha, xb, hb, bottom, LineColour, horizon, columns, canvas))
      Fail(err::kSubscriptOutOfRange, SourcePlace::Current());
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
    const double* v = set.row(i - 1);
    // ProjectSet gives every node of a row the same base height.
    const double base = BaseY[static_cast<std::size_t>(i) * stride + 1];
    int lowH = bottom, highH = 0;
    for (int j = 1; j <= nx; ++j) {
      const int r = RoundToInt(v[j - 1] + base);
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
      if (!FastRound16(v[j - 1] + base, r)) return false;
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
    if (!RowDone(4 * ny - i, ny)) return false;
    front.swap(back);
    bxFront = bx;
    frontHigh = high;
    frontInside = inside;
  }
  if (dots.active()) dots.Finish();
  return true;
}

}  // namespace olma
