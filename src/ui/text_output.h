#pragma once
// The lowest layer of the program's own text output: every text goes through PrintAt in a
// colour role of the colour table.

#include <string>

#include "errors/error_handler.h"

namespace olma {

class Program;

class TextOutput {
 public:
  explicit TextOutput(Program& p) : p_(p) {}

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
  Program& p_;
};

}  // namespace olma
