#pragma once
// The "Drawing lines" command: checks, the two questions, a key, and the drawing.

namespace olma {

class DataFiles;
class DisplayChooser;
class FieldDrawing;
class MessageBoxes;
struct DisplayModeTable;
class ToolkitState;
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
  // A global hot key that ended it stays pending in the toolkit's state for the command loop.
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
