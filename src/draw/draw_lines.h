#pragma once
// The "Drawing lines" command: checks, the two questions, a key, and the drawing.

namespace olma {

class DataFiles;
class DisplayChooser;
class FieldDrawing;
class MessageBoxes;
struct DisplayModeTable;
struct ToolkitState;
struct WorkingValues;

class DrawCommand {
 public:
  DrawCommand(DataFiles& data, DisplayChooser& chooser, FieldDrawing& drawing, MessageBoxes& boxes,
              ToolkitState& state, WorkingValues& working, const DisplayModeTable& modes)
      : data_(data),
        chooser_(chooser),
        drawing_(drawing),
        boxes_(boxes),
        state_(state),
        working_(working),
        modes_(modes) {}
  // Ends with AbortCode kHotKey when a global hot key ended it, for the command loop to act on.
  void DrawLines();

 private:
  DataFiles& data_;
  DisplayChooser& chooser_;
  FieldDrawing& drawing_;
  MessageBoxes& boxes_;
  ToolkitState& state_;
  WorkingValues& working_;
  const DisplayModeTable& modes_;
};

}  // namespace olma
