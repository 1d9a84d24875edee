#pragma once
// Checking the data files of a range for the writer of an algorithm program: the sets are read
// by the drawing's own reading rules and placed on the screen by its own arithmetic, and every
// set that would not draw, and every place the drawing would read otherwise than written, is
// explained by the file, line and column and what the drawing does there.

#include <iosfwd>
#include <string>
#include <vector>

namespace olma {

class System;
struct FileNames;

// One way the drawing can be shown: a graphics mode in the framed or the full-screen layout.
struct CheckView {
  int mode, width, height, textHeight;
  bool framed;
};
// Every graphics mode in both layouts, in probe order.
std::vector<CheckView> AllViews();
// "mode 12 framed", "mode 2 full screen".
std::string ViewName(const CheckView& view);

// Reads the sets begin..end with exactly the drawing's rules and prints a line
// "<file>:<line>:<column>: <what was found>; <what the drawing does with it>" for every place
// that stops the drawing or that it reads otherwise than written (a file that is missing has no
// line and column), then a one-line summary. The sets are placed on the screen in each of
// `views` (every view when empty). Returns 0 when every set would draw as written, 1 otherwise.
int CheckSets(int begin, int end, const FileNames& files, System& sys, std::ostream& out,
              const std::vector<CheckView>& views = {});

}  // namespace olma
