#include "draw/draw_lines.h"

#include "app/program.h"

namespace olma {
// Placeholder until the drawing command is built.
void DrawCommand::DrawLines() {}
}  // namespace olma
