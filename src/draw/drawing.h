#pragma once
// The second pass of the interactive drawing: the drawing core's surface for every set of the
// range, with its shell around it: the graphics mode entered and left, the set read again, Esc
// heard after each row, the pause between sets, the error exit and the screen given back.

#include <string>

#include "draw/surface.h"

namespace olma {

class Console;
class DataFiles;
class ErrorHandler;
class FieldReader;
class Keys;
class System;
class TextOutput;
class WindowStack;
struct DisplayModeTable;
class ToolkitState;
struct WorkingValues;

class FieldDrawing {
 public:
  FieldDrawing(Console& console, System& sys, ErrorHandler& errors, TextOutput& out,
               WindowStack& windows, Keys& keys, ToolkitState& state, DataFiles& data,
               const DisplayModeTable& modes, const WorkingValues& working);
  void DrawFields();

  // Where every drawn set is also saved as a PNG; empty: nowhere.
  std::string pictureFolder;

  // The graphics phase as DrawFields runs it, for drawing sets without the command around it.
  // The start: the mode of display-mode slot `slot` entered, and the surface started.
  void StartDrawing(int slot, bool framed);
  // One set from a clean horizon: read again, then scaled, projected and drawn. False when Esc
  // cancelled it.
  bool DrawNumberedSet(FieldReader& file, const std::string& numberText);

  // The drawing core, over the console's graphics screen.
  SurfaceRenderer surface;

  // The failure that ended the last drawing (number 0 when none did).
  int failureNumber = 0, failureLocation = 0;
  // Of the pictures the last drawing was to save: how many it tried, how many could not be
  // written, and why the first of those failed (errno, 0 when none did).
  int picturesTried = 0, picturesLost = 0, pictureError = 0;
  // The one line that reports lost pictures, empty when none were lost.
  std::string LostPicturesText() const;

 private:
  // The once-per-row look at the keyboard; false on Esc.
  bool RowDone();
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
};

}  // namespace olma
