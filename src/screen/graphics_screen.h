#pragma once
// The PC graphics screen: one of five 640-pixel-wide modes, a buffer of colour numbers and the
// drawing operations the program uses.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace olma {

struct GraphicsMode {
  int number;      // mode number: 2, 8, 9, 11 or 12
  int width;       // pixels
  int height;      // pixels
  int colours;     // 2 or 16
  int textHeight;  // pixel rows of one text line
  const char* name;
};

// The five modes in probe order.
const std::array<GraphicsMode, 5>& KnownGraphicsModes();
// The mode with this number, or nullptr.
const GraphicsMode* FindGraphicsMode(int number);

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The 16 EGA/VGA colours, also the PC text palette.
const std::array<Rgb, 16>& VgaPalette();

// A text cell of the graphics screen that still shows the character written into it.
struct GraphicsTextCell {
  std::uint8_t code = 0;    // code page 437
  std::uint8_t colour = 0;  // colour number of the glyph (the rest of the cell is colour 0)
  bool used = false;        // false: the cell holds pixels only
  bool operator==(const GraphicsTextCell&) const = default;
};

// The dots a display without pixels shows over the whole screen (braille symbol art: two across
// and four down a terminal cell), 0 when it shows pixels.
struct DotGrid {
  int columns = 0, rows = 0;
  bool operator==(const DotGrid&) const = default;
};

// Dots drawn at a display's own dot grid by the drawing itself, so that lines one dot apart stay
// apart where a reduction of the pixels would merge them. Inside the rectangle (the dots whose
// pixels all lie in the pixel rectangle given) they stand for the pixels.
struct DotLayer {
  DotGrid grid;
  int pixelLeft = 0, pixelTop = 0, pixelRight = -1, pixelBottom = -1;
  int left = 0, top = 0, right = -1, bottom = -1;  // dots, inclusive
  std::vector<std::uint8_t> colours;               // colour number per dot, row by row; 0 unlit
  bool empty() const { return grid.columns <= 0 || grid.rows <= 0; }
};

// The dots of `grid` whose pixels (of a width x height screen, a pixel in dot x * columns /
// width) all lie in the pixel rectangle: [left, right] x [top, bottom], empty when right < left.
struct DotRect {
  int left, top, right, bottom;
};
DotRect DotsInside(int width, int height, DotGrid grid, int pixelLeft, int pixelTop, int pixelRight,
                   int pixelBottom);

class GraphicsScreen {
 public:
  // Switches to a known mode, clearing the canvas to colour 0. False for an unknown mode number.
  bool SetMode(int number);
  bool active() const { return mode_ != nullptr; }
  void Deactivate() { mode_ = nullptr; }
  const GraphicsMode* mode() const { return mode_; }
  int width() const { return width_; }
  int height() const { return height_; }

  void Clear();
  // Line with both end points, clipped to the screen.
  void Line(int x1, int y1, int x2, int y2, int colour);
  // The same as Line(x, y1, x, y2, colour), inline: the drawing's lines are mostly short
  // vertical runs, and a call apiece costs more than the pixels.
  void VerticalLine(int x, int y1, int y2, int colour) {
    if (!mode_) return;
    const auto c = static_cast<std::uint8_t>(colour & (mode_->colours - 1));
    ++version_;
    if (HasText()) ForgetTextOnLine(x, y1, x, y2);
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_)) return;
    const int a = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), height_ - 1);
    std::uint8_t* p = pixels_.data() + static_cast<std::ptrdiff_t>(a) * width_ + x;
    for (int y = a; y <= b; ++y, p += width_) *p = c;
  }
  // The pixels for a drawing's own line code, which has already kept its lines on the screen
  // and clear of text (TextInRows); counts as a change.
  std::uint8_t* PixelsToDraw() {
    ++version_;
    return pixels_.data();
  }
  // Whether text cells may be in use in pixel rows top .. bottom.
  bool TextInRows(int top, int bottom) const {
    return HasText() && top <= textBandBottom_ && bottom >= textBandTop_;
  }
  void Rectangle(int x1, int y1, int x2, int y2, int colour);
  void FillRectangle(int x1, int y1, int x2, int y2, int colour);

  void SetTextColour(int colour) { textColour_ = colour; }
  // Writes code page 437 text at a 1-based text row and column; each cell is repainted whole.
  void WriteText(int row, int column, std::string_view text);
  // Moves the text cursor (1-based); 0 leaves a coordinate unchanged.
  void MoveTextCursor(int row, int column);
  // Writes at the text cursor and moves it past the text.
  void WriteTextAtCursor(std::string_view text);
  int textColumn() const { return textColumn_; }
  int textRow() const { return textRow_; }

  // The text layer, so that a display without pixels can show text as text: 80 columns of text
  // rows as high as the mode's font. A cell holds the character last written into it until
  // drawing paints into it (a line only where it crosses the cell).
  static constexpr int kTextColumns = 80;
  int textRows() const { return textRows_; }
  int textCellHeight() const { return mode_ ? mode_->textHeight : 0; }
  // 1-based row and column; a cell outside the layer is an unused one.
  const GraphicsTextCell& TextCell(int row, int column) const;
  // Whether any cell of the layer is in use.
  bool HasText() const { return textBandTop_ <= textBandBottom_; }

  std::uint8_t Pixel(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
  }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // Colour of a colour number in this mode's default palette (0 black, 1 white in two-colour
  // modes).
  Rgb ColourOf(int colour) const;
  // Starts an empty dot layer of `grid` standing for the pixel rectangle (inclusive); a mode
  // switch or Clear drops it.
  void BeginDots(DotGrid grid, int pixelLeft, int pixelTop, int pixelRight, int pixelBottom);
  void DropDots() { dots_ = DotLayer{}; }
  const DotLayer& dots() const { return dots_; }
  // The layer's colours for the drawing to write into; counts as a change.
  std::uint8_t* DotsToDraw() {
    ++version_;
    return dots_.colours.data();
  }

  // Counts every change, so a display can tell whether there is anything new to show.
  std::uint64_t version() const { return version_; }

 private:
  // Forgets the text cells that overlap the pixel rectangle (inclusive, already clipped).
  void ForgetText(int left, int top, int right, int bottom);
  // Forgets the text cells that the line's pixels fall into.
  void ForgetTextOnLine(int x1, int y1, int x2, int y2);
  void ResetTextLayer();

  const GraphicsMode* mode_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int textColour_ = 15;
  int textRow_ = 1;
  int textColumn_ = 1;
  std::vector<std::uint8_t> pixels_;
  std::uint64_t version_ = 0;
  std::uint64_t clearedAt_ = ~std::uint64_t{0};  // version_ when the pixels were last all 0
  int textRows_ = 0;
  std::vector<GraphicsTextCell> textCells_;
  // Pixel rows between which text cells may be in use; empty when top > bottom.
  int textBandTop_ = 1;
  int textBandBottom_ = 0;
  DotLayer dots_;
};

}  // namespace olma
