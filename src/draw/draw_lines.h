#pragma once
// The "Drawing lines" command: checks, the two questions, a key, and the drawing.

namespace olma {

class Program;

class DrawCommand {
 public:
  explicit DrawCommand(Program& p) : p_(p) {}
  // Ends with AbortCode 1 when a global hot key ended it, for the command loop to act on.
  void DrawLines();

 private:
  Program& p_;
};

}  // namespace olma
