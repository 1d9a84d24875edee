#include "draw/drawing.h"

#include "app/program.h"

namespace olma {
// Placeholder until the drawing is built.
void FieldDrawing::DrawFields() {}
}  // namespace olma
