#pragma once
// The lowest layer of the program's own text output: every text goes through PrintAt in a
// colour role of the colour table.

#include <string>

#include "errors/error_handler.h"

namespace olma {

class System;
class TextScreen;
class ToolkitState;

class TextOutput {
 public:
  TextOutput(TextScreen& screen, const ToolkitState& state, ErrorHandler& errors, System& sys)
      : screen_(screen), state_(state), errors_(errors), sys_(sys) {}

  // A bad role or position is reported at the calling place.
  void SetColour(int role, SourcePlace where = SourcePlace::Current());
  // Column and row 1-based; 0 leaves that coordinate of the cursor unchanged.
  void PrintAt(int column, int row, int role, const std::string& text,
               SourcePlace where = SourcePlace::Current());
  void ShowStatus(int index);
  void PrintHotText(int column, int row, int normalRole, int hotRole, const std::string& text,
                    int hotPosition);
  void FillRect(int left, int top, int right, int bottom, int role, const std::string& fill,
                SourcePlace where = SourcePlace::Current());
  void FileExists(const std::string& name, int& found);
  bool FileExists(const std::string& name) {
    int found = 0;
    FileExists(name, found);
    return found == 1;
  }

 private:
  TextScreen& screen_;
  const ToolkitState& state_;
  ErrorHandler& errors_;
  System& sys_;
};

class Console;
// The text screen in 80 columns, current colours from role 0, cleared (so all black).
void ResetTextScreen(Console& console, TextOutput& out);

// n blanks (none for n below 1).
std::string Blanks(int n);

}  // namespace olma
