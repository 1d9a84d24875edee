#pragma once
// The drawing core: one set drawn on a graphics screen as a slanted grid with hidden parts of
// lines removed, in the framed layout with its status strip and progress bar, or full screen.
// It needs the set, the layout, the screen and a call after each row; keys, boxes, the error
// line and files are the business of whoever runs it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draw/dot_drawing.h"
#include "draw/field_set.h"
#include "draw/geometry.h"
#include "draw/horizon.h"
#include "errors/error_handler.h"
#include "screen/graphics_screen.h"

namespace olma {

class FieldReader;

class SurfaceRenderer {
 public:
  explicit SurfaceRenderer(GraphicsScreen& screen) : screen_(screen) {}

  // Asked after every row of every step; false stops the drawing (Esc, a request to end).
  std::function<bool()> rowDone = [] { return true; };
  // Whether tables of this many bytes may be held; a refusal fails the drawing (out of memory).
  std::function<bool(std::uint64_t)> tablesFit;
  // Where the display shows dots rather than pixels, the dot grid the set is also drawn at.
  DotGrid dotGrid;

  // Layout, colours and the horizon for the mode the screen is in; clears the screen.
  void Begin(const GraphicsMode& mode, bool framed);
  // SpanX, SpanY and the BaseX/BaseY tables for the set's grid.
  void PrepareGrid(const FieldSet& set);
  // Begin, PrepareGrid, the empty frame (framed layout) and the geometry.
  void Start(const GraphicsMode& mode, bool framed, const FieldSet& set);

  // One set from a clean horizon: the strip with its progress bar (framed layout); the steps
  // then follow. Each step that goes row by row returns false when rowDone stopped it.
  void BeginSet(const std::string& numberText);
  // The reading step: the set's field file read again as the scan passed it, into its values.
  bool ReadSet(FieldReader& file, const std::string& path, FieldSet& set);
  // Its progress, for values that are already there.
  bool SkipRead(const FieldSet& set) { return RowDone(set.nodesY, set.nodesY); }
  // The values scaled in place to heights over the range.
  bool ScaleSet(FieldSet& set, const ValueRange& range);
  bool ProjectSet(const FieldSet& set);
  // Clears the drawing area and draws the set's lines.
  bool DrawSet(const FieldSet& set);
  // The three steps after the reading.
  bool Finish(FieldSet& set, const ValueRange& range) {
    return ScaleSet(set, range) && ProjectSet(set) && DrawSet(set);
  }

  // Clears the status strip (framed layout).
  void ClearStrip();
  // mode 1 starts a bar of `width` cells at the graphics text cursor; mode 0 shows current out
  // of total.
  void DrawProgressBar(int current, int total, int width, int mode);

  // When set, DrawSet also keeps every line it draws here (appended), for vector pictures.
  std::vector<VectorLine>* recordedLines = nullptr;
  DotDrawing dots;

  DrawingLayout layout;
  DrawingGeometry geometry;
  int FrameColour = 7, AreaColour = 0, TextColour = 7, LineColour = 7, StripColour = 0;
  bool sixteenColours = true;
  // Highest height drawn in each pixel column.
  std::vector<std::int16_t> Horizon;
  // Screen x and base height of every grid node, (ny + 1) x (nx + 1) with node (i, j) of the set
  // at (i + 1) * (nx + 1) + j + 1; written by ProjectSet, which also notes each row's range of x
  // for DrawSet.
  std::vector<std::int16_t> BaseX, BaseY;
  double SpanX = 0, SpanY = 0;
  double zScale = 0, sx = 0, sy = 0, sk = 0;

  // What the last drawing showed: filled bar cells and percentage.
  int barCells() const { return filled_; }
  int barPercent() const { return percent_; }
  int barColumn() const { return barColumn_; }
  int percentColumn() const { return percentColumn_; }

 private:
  // Progress after one row (framed layout), then rowDone.
  bool RowDone(int current, int ny);
  // Checked arithmetic; a failure ends the drawing at the calling place.
  double Divide(double a, double b, SourcePlace where = SourcePlace::Current());
  int Round16(double value, SourcePlace where = SourcePlace::Current());
  [[noreturn]] static void Fail(int number, SourcePlace where);
  template <class Canvas>
  bool DrawLines(Canvas& canvas, const FieldSet& set);

  GraphicsScreen& screen_;
  int barColumn_ = 1, percentColumn_ = 1, filled_ = 0, percent_ = 0;
  // Lowest and highest screen x of each row as ProjectSet wrote them into BaseX, so that the
  // drawing knows which rows stay on the screen without going over them again.
  std::vector<std::int16_t> rowLowX_, rowHighX_;
};

}  // namespace olma
