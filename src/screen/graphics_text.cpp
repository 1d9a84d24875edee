#include <algorithm>

#include "screen/fonts.h"
#include "screen/graphics_screen.h"

namespace olma {

// Text cells are painted whole: the glyph in the text colour, the rest of the cell in colour 0,
// so a blank erases what was under it. Cells off the screen are skipped; the cursor still moves.
void GraphicsScreen::WriteTextAtCursor(std::string_view text) {
  if (!mode_) {
    textColumn_ += static_cast<int>(text.size());
    return;
  }
  const int h = mode_->textHeight;
  const ConsoleFont& font = FontForHeight(h);
  const auto ink = static_cast<std::uint8_t>(textColour_ & (mode_->colours - 1));
  const int y0 = (textRow_ - 1) * h;
  const bool layered = textRow_ >= 1 && textRow_ <= textRows_;
  if (layered && !text.empty()) {
    if (!HasText()) {
      textBandTop_ = y0;
      textBandBottom_ = y0 + h - 1;
    }
    textBandTop_ = std::min(textBandTop_, y0);
    textBandBottom_ = std::max(textBandBottom_, y0 + h - 1);
  }
  for (unsigned char c : text) {
    const int x0 = (textColumn_ - 1) * 8;
    ++textColumn_;
    if (x0 < 0 || x0 + 8 > width_) continue;
    if (layered)
      textCells_[static_cast<std::size_t>(textRow_ - 1) * kTextColumns + x0 / 8] = {c, ink, true};
    for (int r = 0; r < h; ++r) {
      const int y = y0 + r;
      if (y < 0 || y >= height_) continue;
      const std::uint8_t bits = font.glyphs[c][r];
      std::uint8_t* row = &pixels_[static_cast<std::size_t>(y) * width_ + x0];
      for (int b = 0; b < 8; ++b) row[b] = (bits & (0x80 >> b)) ? ink : 0;
    }
  }
  ++version_;
}

}  // namespace olma
