#pragma once
// The help viewer: a scrolling window on the sectioned help file, opened on the current topic.

#include <string>
#include <vector>

namespace olma {

class Console;
class ErrorHandler;
class Keys;
class System;
class TextOutput;
class WindowStack;
struct FileNames;
class ToolkitState;

class HelpWindow {
 public:
  HelpWindow(Console& console, System& sys, ErrorHandler& errors, TextOutput& out,
             WindowStack& windows, Keys& keys, ToolkitState& state, const FileNames& files)
      : console_(console),
        sys_(sys),
        errors_(errors),
        out_(out),
        windows_(windows),
        keys_(keys),
        state_(state),
        files_(files) {}

  // Shows the help file from the section of HelpTopic until Esc or a global hot key; leaves the
  // screen, the status line and the cursor as it found them.
  void HelpViewer();

  std::vector<std::string> HelpLines;
  int LineCount = 0;
  int TopLine = 0;
  int ThumbLength = 0;
  static constexpr int kPageHeight = 13;
  static constexpr int kTrackLength = 11;
  static constexpr int kTextWidth = 48;

 private:
  // Reads the help file into HelpLines and finds TopLine; false when a failing step was skipped.
  bool LoadHelpFile();
  // The thumb's first cell on the track, 1 to TrackLength.
  int ThumbPosition() const;
  void DrawScrollBar();
  void DrawText();
  void Redraw() {
    DrawScrollBar();
    DrawText();
  }

  Console& console_;
  System& sys_;
  ErrorHandler& errors_;
  TextOutput& out_;
  WindowStack& windows_;
  Keys& keys_;
  ToolkitState& state_;
  const FileNames& files_;
  // While the viewer is open; F1 on an error line raised inside it opens a nested one.
  bool open_ = false;
  // TrackLength / (TrackLength + LineCount): thumb length and thumb position both scale by it.
  double ratio_ = 0.0;
};

}  // namespace olma
