#pragma once
// The "Drawing lines" command: checks, the two questions, a key, and the drawing.

namespace olma {

class Program;

class DrawCommand {
 public:
  explicit DrawCommand(Program& p) : p_(p) {}
  void DrawLines();

 private:
  Program& p_;
};

}  // namespace olma
