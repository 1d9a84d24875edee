#pragma once
// The help viewer: a scrolling window on the sectioned help file, opened on the current topic.

#include <string>
#include <vector>

namespace olma {

class Program;

class HelpWindow {
 public:
  explicit HelpWindow(Program& p) : p_(p) {}

  void HelpViewer();

  std::vector<std::string> HelpLines;
  int LineCount = 0;
  int TopLine = 0;
  int ThumbLength = 0;
  static constexpr int kPageHeight = 13;
  static constexpr int kTrackLength = 11;

 private:
  Program& p_;
};

}  // namespace olma
