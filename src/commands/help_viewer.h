#pragma once
// The help viewer: a scrolling window on the sectioned help file, opened on the current topic.

#include <string>
#include <vector>

namespace olma {

class Program;

class HelpWindow {
 public:
  explicit HelpWindow(Program& p) : p_(p) {}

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
  void DrawScrollBar();
  void DrawText();
  void Redraw() {
    DrawScrollBar();
    DrawText();
  }

  Program& p_;
  // While the viewer is open; F1 on an error line raised inside it opens a nested one.
  bool open_ = false;
  // TrackLength / (TrackLength + LineCount): thumb length and thumb position both scale by it.
  double ratio_ = 0.0;
};

}  // namespace olma
