#include "console/graphics_screen.h"

namespace olma {

// Text cells are painted whole: the cell in colour 0, the glyph in the text colour.
// (Glyph rendering arrives with the console fonts; until then a cell is painted as a solid block
// for every non-blank character.)
void GraphicsScreen::WriteTextAtCursor(std::string_view text) {
  if (!mode_) return;
  const int h = mode_->textHeight;
  for (unsigned char c : text) {
    int x0 = (textColumn_ - 1) * 8, y0 = (textRow_ - 1) * h;
    FillRectangle(x0, y0, x0 + 7, y0 + h - 1, 0);
    if (c != ' ' && c != 0) FillRectangle(x0 + 1, y0 + 1, x0 + 6, y0 + h - 2, textColour_);
    ++textColumn_;
  }
}

}  // namespace olma
