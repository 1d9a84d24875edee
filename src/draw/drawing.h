#pragma once
// The second pass of the drawing: every set drawn in graphics as a slanted grid with hidden
// parts of lines removed, with the status strip, progress bar, Esc and the error exit.

namespace olma {

class Program;

class FieldDrawing {
 public:
  explicit FieldDrawing(Program& p) : p_(p) {}
  void DrawFields();

 private:
  Program& p_;
};

}  // namespace olma
