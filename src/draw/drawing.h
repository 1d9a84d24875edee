#pragma once
// The second pass of the drawing: every set drawn in graphics as a slanted grid with hidden
// parts of lines removed, with the status strip, progress bar, Esc and the error exit.

#include <cstdint>
#include <string>
#include <vector>

#include "draw/dot_drawing.h"
#include "draw/geometry.h"
#include "draw/horizon.h"
#include "errors/error_handler.h"

namespace olma {

class Console;
class DataFiles;
class FieldReader;
class Keys;
class System;
class TextOutput;
class WindowStack;
struct DisplayModeTable;
struct FileNames;
class ToolkitState;
struct WorkingValues;

class FieldDrawing {
 public:
  FieldDrawing(Console& console, System& sys, ErrorHandler& errors, TextOutput& out,
               WindowStack& windows, Keys& keys, ToolkitState& state, DataFiles& data,
               const DisplayModeTable& modes, const WorkingValues& working, const FileNames& files)
      : console_(console),
        sys_(sys),
        errors_(errors),
        out_(out),
        windows_(windows),
        keys_(keys),
        state_(state),
        data_(data),
        modes_(modes),
        working_(working),
        files_(files) {}
  void DrawFields();

  // mode 1 starts a bar of `width` cells at the graphics text cursor; mode 0 shows current out
  // of total.
  void DrawProgressBar(int current, int total, int width, int mode);

  // The steps of the graphics phase, each usable on its own (benchmarks and tests). The steps
  // that go row by row return false when Esc cancelled the drawing.
  // Layout, colours and the horizon for display-mode slot `slot`; switches to graphics.
  void BeginGraphics(int slot, bool framed);
  // SpanX, SpanY and the BaseX/BaseY tables for the current grid.
  void PrepareGrid();
  bool ReadSet(FieldReader& file, const std::string& numberText);
  bool ScaleSet();
  bool ProjectSet();
  // Clears the drawing area and draws the set's lines.
  bool DrawSet();

  // The graphics phase as DrawFields runs it, for drawing sets without the command around it.
  // The start: BeginGraphics, PrepareGrid, the first frame and the geometry.
  void StartDrawing(int slot, bool framed);
  // One set from a clean horizon: the strip with its progress bar (framed layout), then read,
  // scale, project and draw. False when Esc cancelled it.
  bool DrawNumberedSet(FieldReader& file, const std::string& numberText);
  // When set, DrawSet also keeps every line it draws here (appended), for vector pictures.
  std::vector<VectorLine>* recordedLines = nullptr;
  // Where the display shows dots rather than pixels, DrawSet draws the set at its dot grid too.
  DotDrawing dots;

  DrawingLayout layout;
  DrawingGeometry geometry;
  int FrameColour = 7, AreaColour = 0, TextColour = 7, LineColour = 7, StripColour = 0;
  bool sixteenColours = true;
  // Highest height drawn in each pixel column.
  std::vector<std::int16_t> Horizon;
  // Screen x and base height of every grid node, laid out like FieldValues; written by
  // ProjectSet, which also notes each row's range of x for DrawSet.
  std::vector<std::int16_t> BaseX, BaseY;
  double SpanX = 0, SpanY = 0;
  double zScale = 0, sx = 0, sy = 0, sk = 0;

  // What the last drawing showed: filled bar cells and percentage, and the failure that ended it
  // (number 0 when none did).
  int barCells() const { return filled_; }
  int barPercent() const { return percent_; }
  int barColumn() const { return barColumn_; }
  int percentColumn() const { return percentColumn_; }
  int failureNumber = 0, failureLocation = 0;
  // Of the pictures the last drawing was to save (OLMA_SAVE_PICTURES): how many it tried, how
  // many could not be written, and why the first of those failed (errno, 0 when none did).
  int picturesTried = 0, picturesLost = 0, pictureError = 0;
  // The one line that reports lost pictures, empty when none were lost.
  std::string LostPicturesText() const;

 private:
  // Progress after one row (framed layout) and the once-per-row look at the keyboard; false on
  // Esc.
  bool RowDone(int current);
  // Checked arithmetic; a failure is reported at the calling place.
  double Divide(double a, double b, SourcePlace where = SourcePlace::Current());
  int Round16(double value, SourcePlace where = SourcePlace::Current());
  void ClearStrip();
  template <class Canvas>
  bool DrawLines(Canvas& canvas);
  void EndStep(int cursorRow, int cursorColumn);

  Console& console_;
  System& sys_;
  ErrorHandler& errors_;
  TextOutput& out_;
  WindowStack& windows_;
  Keys& keys_;
  ToolkitState& state_;
  DataFiles& data_;
  const DisplayModeTable& modes_;
  const WorkingValues& working_;
  const FileNames& files_;
  int barColumn_ = 1, percentColumn_ = 1, filled_ = 0, percent_ = 0;
  // Lowest and highest screen x of each row as ProjectSet wrote them into BaseX, so that the
  // drawing knows which rows stay on the screen without going over them again.
  std::vector<std::int16_t> rowLowX_, rowHighX_;
};

}  // namespace olma
