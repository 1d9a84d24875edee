#include "terminal/graphics_encoders.h"

#include <algorithm>
#include <vector>

#include "pictures/picture_placement.h"
#include "pictures/png.h"
#include "pictures/sixel.h"
#include "terminal/symbol_art.h"

namespace olma {
namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Whether the picture goes to the terminal at the size it is shown: where the cell size is
// known and the picture is reduced, since a terminal's own reduction drops thin strokes. An
// enlarged picture is sent as it is and stretched over its cells: repeating pixels loses
// nothing, and a frame at 2560 x 1920 would take many times longer to encode. So the PNG is
// never larger than 640 x 480, whatever pixel size the terminal reports.
bool SendAtShownSize(const GraphicsScreen& s, const TerminalGeometry& g,
                     const PicturePlacement& p) {
  const bool known = g.pixelWidth > 0 && g.pixelHeight > 0 && g.columns > 0 && g.rows > 0;
  return known && (p.pixelWidth < s.width() || p.pixelHeight < s.height());
}

// Black all over, as the PC's graphics screen is around the picture.
constexpr const char* kBlankScreen = "\x1b[0;30;40m\x1b[2J";
constexpr const char* kClearScreen = "\x1b[0m\x1b[2J";

}  // namespace

std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string TmuxPassthrough(std::string_view bytes) {
  std::string out = "\x1bPtmux;";
  out.reserve(bytes.size() + 16);
  for (char ch : bytes) {
    if (ch == '\x1b') out += '\x1b';
    out += ch;
  }
  return out + "\x1b\\";
}

namespace {

// Pixel rows [first, last) of a picture.
struct Rows {
  int first, last;
};

// The terminal told its size in pixels as well as in cells, so pictures can be placed by cell.
bool KnownCells(const TerminalGeometry& g) {
  return g.pixelWidth > 0 && g.pixelHeight > 0 && g.columns > 0 && g.rows > 0;
}

// Whether two pictures of `width` colour bytes a row agree in rows [first, last).
bool SameRows(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width,
              int first, int last) {
  const auto rowBytes = static_cast<std::ptrdiff_t>(width);
  return std::equal(a.begin() + first * rowBytes, a.begin() + last * rowBytes,
                    b.begin() + first * rowBytes);
}

// The runs of whole cell rows in which `image` differs from `shown`, runs at most `gap` cell
// rows apart taken as one.
std::vector<Rows> ChangedCellRows(const std::vector<std::uint8_t>& image,
                                  const std::vector<std::uint8_t>& shown, int width, int height,
                                  int cellHeight, int gap) {
  std::vector<Rows> runs;
  for (int first = 0; first < height; first += cellHeight) {
    const int last = std::min(first + cellHeight, height);
    if (SameRows(image, shown, width, first, last)) continue;
    if (!runs.empty() && runs.back().last + gap * cellHeight >= first)
      runs.back().last = last;
    else
      runs.push_back({first, last});
  }
  return runs;
}

// Every method paints its picture over a screen it blanked first; taking the picture away clears
// the screen again, and the next picture starts from a blank screen.
class BlankingEncoder : public GraphicsEncoder {
 public:
  std::string Hide(const TerminalGeometry&) override {
    shown_ = false;
    return kClearScreen;
  }

 protected:
  // The bytes that blank the screen before the first picture, empty afterwards.
  std::string Begin() {
    const bool first = !shown_;
    shown_ = true;
    return first ? kBlankScreen : "";
  }
  bool shown() const { return shown_; }

  // True when the terminal shows this very frame already (the same pixels of the same mode in
  // the same geometry): a picture is then not encoded and sent again. Remembers the frame.
  bool SameAsShown(const GraphicsScreen& screen, const TerminalGeometry& g) {
    const bool same = shown_ && screen.mode() == lastMode_ && g.columns == lastGeometry_.columns &&
                      g.rows == lastGeometry_.rows && g.pixelWidth == lastGeometry_.pixelWidth &&
                      g.pixelHeight == lastGeometry_.pixelHeight && screen.pixels() == lastPixels_;
    if (!same) {
      lastMode_ = screen.mode();
      lastGeometry_ = g;
      lastPixels_ = screen.pixels();
    }
    return same;
  }

 private:
  bool shown_ = false;
  const GraphicsMode* lastMode_ = nullptr;
  TerminalGeometry lastGeometry_{};
  std::vector<std::uint8_t> lastPixels_;
};

// Sends base64 data in kitty's chunks, the keys with the first.
constexpr std::size_t kKittyChunk = 4096;

void AppendKittyChunks(std::string& out, const std::string& keys, const std::string& data) {
  constexpr std::size_t kChunk = kKittyChunk;
  for (std::size_t at = 0; at < data.size() || at == 0; at += kChunk) {
    const bool last = at + kChunk >= data.size();
    out += "\x1b_G";
    if (at == 0) out += keys + ",";
    out += last ? "m=0;" : "m=1;";
    out.append(data, at, kChunk);
    out += "\x1b\\";
    if (data.empty()) break;
  }
}

class KittyEncoder : public BlankingEncoder {
 public:
  explicit KittyEncoder(const EncoderSettings& settings)
      : frameEdits_(settings.kittyFrameEdits), piecesWanted_(settings.kittyPieces) {}

  std::string Show(const GraphicsScreen& screen, const TerminalGeometry& geometry) override {
    if (!screen.active()) return "";
    const PicturePlacement p = PlacePicture(geometry, false);
    // Pieces land on whole cells only when the picture is sent at the size it is shown: the
    // terminal's own scaling of a piece would not match its scaling of the whole. Shown more
    // than twice as large, each whole picture then costs more than the pieces save.
    const bool pieces = piecesWanted_ && !frameEdits_ && KnownCells(geometry) && p.cellHeight > 0 &&
                        p.pixelWidth <= 2 * screen.width() && p.pixelHeight <= 2 * screen.height();
    const bool exact = pieces || SendAtShownSize(screen, geometry, p);
    const int width = exact ? p.pixelWidth : screen.width();
    const int height = exact ? p.pixelHeight : screen.height();
    std::vector<std::uint8_t> image = exact ? ScalePicture(screen, width, height) : screen.pixels();
    const Place place{width, height, p.left, p.top, p.columns, p.rows};
    if (shown() && hasLast_ && place == lastPlace_) {
      if (image == last_) return "";
      if (frameEdits_) {
        // Only the changed rows, written into the shown image's root frame where they lie.
        int first = 0, last = height;
        while (SameRows(image, last_, width, first, first + 1)) ++first;
        while (SameRows(image, last_, width, last - 1, last)) --last;
        std::string out;
        AppendFrameEdit(out, screen, image, width, first, last);
        last_ = std::move(image);
        return out;
      }
      if (pieces) {
        std::string out;
        if (UpdatePieces(out, screen, image, width, height, p)) {
          last_ = std::move(image);
          return out;
        }
      }
    }
    const bool replacing = shown();
    std::string out = Begin();
    // Alternating ids: the new frame is placed before the old one is deleted, so nothing flickers.
    const int old = id_;
    id_ = 1 + (frames_++ % 2);
    out += MoveTo(p.top, p.left);
    std::string keys = "a=T,f=100,t=d,q=2,C=1,i=" + std::to_string(id_);
    if (!exact) keys += ",c=" + std::to_string(p.columns) + ",r=" + std::to_string(p.rows);
    AppendKittyChunks(out, keys, Base64(EncodePngColours(screen, image.data(), width, height)));
    if (replacing) out += Delete(old);
    for (const Piece& piece : pieces_) out += Delete(piece.id);
    pieces_.clear();
    if (pieces) base_ = image;
    last_ = std::move(image);
    lastPlace_ = place;
    hasLast_ = true;
    return out;
  }
  std::string Hide(const TerminalGeometry& geometry) override {
    hasLast_ = false;
    pieces_.clear();
    return "\x1b_Ga=d,d=A,q=2\x1b\\" + BlankingEncoder::Hide(geometry);
  }

 private:
  // Cell rows [first, last) of the picture (in pixel rows) shown by an image of their own.
  struct Piece {
    int first, last, id;
  };
  // More pieces, or more than half the picture in them, and a whole picture costs less.
  static constexpr int kMostPieces = 8;
  static constexpr int kFirstPieceId = 3, kPieceIds = 1000;

  static std::string Delete(int id) {
    return "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(id) + "\x1b\\";
  }

  // The terminal shows the last whole picture (base_) and over it a piece for every run of cell
  // rows where the frame shown differs from it. The runs of this frame get pieces, kept where
  // one already shows them, and the pieces no longer needed are deleted, so at most one image
  // lies over any cell. False when a whole picture is the better frame.
  bool UpdatePieces(std::string& out, const GraphicsScreen& screen,
                    const std::vector<std::uint8_t>& image, int width, int height,
                    const PicturePlacement& p) {
    const int cellHeight = p.cellHeight;
    const auto rowBytes = static_cast<std::ptrdiff_t>(width);
    const std::vector<Rows> runs = ChangedCellRows(image, base_, width, height, cellHeight, 0);
    int changed = 0;
    for (const Rows& run : runs) changed += run.last - run.first;
    if (changed * 2 > height || runs.size() > static_cast<std::size_t>(kMostPieces)) return false;
    std::vector<Piece> next;
    for (const Rows& rows : runs) {
      Piece run{rows.first, rows.last, 0};
      const auto shownRun = std::find_if(pieces_.begin(), pieces_.end(), [&](const Piece& q) {
        return q.first == run.first && q.last == run.last;
      });
      if (shownRun != pieces_.end() && SameRows(image, last_, width, run.first, run.last)) {
        next.push_back(*shownRun);
        continue;
      }
      run.id = kFirstPieceId + static_cast<int>(pieceCount_++ % kPieceIds);
      out += MoveTo(p.top + run.first / cellHeight, p.left);
      AppendKittyChunks(out, "a=T,f=100,t=d,q=2,C=1,z=1,i=" + std::to_string(run.id),
                        Base64(EncodePngColours(screen, image.data() + run.first * rowBytes, width,
                                                run.last - run.first)));
      next.push_back(run);
    }
    // Deleted after the new pieces are laid, so nothing flickers.
    for (const Piece& piece : pieces_)
      if (std::none_of(next.begin(), next.end(), [&](const Piece& q) { return q.id == piece.id; }))
        out += Delete(piece.id);
    pieces_ = std::move(next);
    return true;
  }

  // Rows [first, last) written into the shown image. kitty misplaces an edit whose data comes in
  // several chunks, so a band too large for one chunk goes as two halves.
  void AppendFrameEdit(std::string& out, const GraphicsScreen& screen,
                       const std::vector<std::uint8_t>& image, int width, int first, int last) {
    const std::string data = Base64(EncodePngColours(
        screen, image.data() + static_cast<std::ptrdiff_t>(first) * width, width, last - first));
    if (data.size() > kKittyChunk && last - first > 1) {
      const int middle = first + (last - first) / 2;
      AppendFrameEdit(out, screen, image, width, first, middle);
      AppendFrameEdit(out, screen, image, width, middle, last);
      return;
    }
    AppendKittyChunks(
        out, "a=f,r=1,f=100,q=2,i=" + std::to_string(id_) + ",x=0,y=" + std::to_string(first),
        data);
  }

  struct Place {
    int width, height, left, top, columns, rows;
    bool operator==(const Place&) const = default;
  };

  bool frameEdits_;
  bool piecesWanted_;
  unsigned frames_ = 0;
  unsigned pieceCount_ = 0;
  std::vector<std::uint8_t> base_;
  std::vector<Piece> pieces_;
  int id_ = 2;
  std::vector<std::uint8_t> last_;
  Place lastPlace_{};
  bool hasLast_ = false;
};

class ITerm2Encoder : public BlankingEncoder {
 public:
  std::string Show(const GraphicsScreen& screen, const TerminalGeometry& geometry) override {
    if (!screen.active() || SameAsShown(screen, geometry)) return "";
    // The terminal moves the cursor below the picture: the last row stays free so nothing scrolls.
    const PicturePlacement p = PlacePicture(geometry, true);
    std::string out = Begin();
    const bool exact = SendAtShownSize(screen, geometry, p);
    const std::string png =
        exact ? EncodePng(screen, p.pixelWidth, p.pixelHeight) : EncodePng(screen);
    const std::string width =
        exact ? std::to_string(p.pixelWidth) + "px" : std::to_string(p.columns);
    const std::string height =
        exact ? std::to_string(p.pixelHeight) + "px" : std::to_string(p.rows);
    out += MoveTo(p.top, p.left);
    out += "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) + ";width=" + width +
           ";height=" + height + ";preserveAspectRatio=0:" + Base64(png) + "\a";
    return out;
  }
};

class SixelEncoder : public BlankingEncoder {
 public:
  // Whatever limit it is given, the raster (and the scaled picture behind it) stays within the
  // sane cap: a terminal that reports 65535 x 65535 pixels and no limit gets no 3 GB frame.
  explicit SixelEncoder(const EncoderSettings& settings)
      : cellRows_(settings.sixelCellRows),
        passthrough_(settings.tmuxPassthrough),
        paneTop_(settings.paneTop),
        paneLeft_(settings.paneLeft),
        maxWidth_(std::clamp(settings.sixelMaxWidth, 8, kSaneSixelLimit)),
        maxHeight_(std::clamp(settings.sixelMaxHeight, 6, kSaneSixelLimit)) {}

  std::string Show(const GraphicsScreen& screen, const TerminalGeometry& geometry) override {
    if (!screen.active()) return "";
    // As with iTerm2, the cursor ends below the picture: keep the last row free.
    const PicturePlacement p = PlacePicture(geometry, true);
    int width = std::min(p.pixelWidth, p.columns * p.cellWidth);
    int height = std::min(p.pixelHeight, p.rows * p.cellHeight);
    // A terminal draws nothing for a picture over its limit: a smaller one of the same shape.
    if (width > maxWidth_ || height > maxHeight_) {
      if (static_cast<long long>(width) * maxHeight_ > static_cast<long long>(height) * maxWidth_) {
        height = static_cast<int>(static_cast<long long>(height) * maxWidth_ / width);
        width = maxWidth_;
      } else {
        width = static_cast<int>(static_cast<long long>(width) * maxHeight_ / height);
        height = maxHeight_;
      }
    }
    // Whole sixel bands: the raster is never taller than the picture's rows or the limit.
    height = std::max(6, height / 6 * 6);
    const int columns = std::max(geometry.columns, 1);
    const int rows = std::max(geometry.rows - 1, 1);
    const int left = std::max((columns * p.cellWidth - width) / 2 / p.cellWidth, 0) + 1;
    const int top = std::max((rows * p.cellHeight - height) / 2 / p.cellHeight, 0) + 1;
    std::vector<std::uint8_t> image = ScalePicture(screen, width, height);
    const Place place{width, height, top, left};
    std::string out;
    if (shown() && hasLast_ && place == lastPlace_) {
      // The terminal shows the last frame here: only the cell rows that changed are sent (none
      // for the same frame), when the terminal told its cell size, so they land where they were.
      if (KnownCells(geometry)) {
        std::vector<Rows> sent;
        // Runs a cell row apart go as one, since each image costs its colour registers again.
        for (const Rows& band : ChangedCellRows(image, last_, width, height, p.cellHeight, 1)) {
          // Grown to whole bands, a run may reach the one before: the two go as one.
          auto grown = [&](const Rows& r) {
            return cellRows_ ? r : WholeBands(r, height, p.cellHeight);
          };
          const Rows bandRows = grown(band);
          if (!sent.empty() && bandRows.first <= sent.back().last)
            sent.back() = grown({sent.back().first, band.last});
          else
            sent.push_back(bandRows);
        }
        for (const Rows& run : sent)
          out += At(top + run.first / p.cellHeight, left,
                    EncodeSixelRows(screen, image, width, run.first, run.last));
      } else if (image != last_) {
        out = Whole(screen, image, width, height, top, left, p);
      }
    } else {
      out = Begin() + Whole(screen, image, width, height, top, left, p);
    }
    last_ = std::move(image);
    lastPlace_ = place;
    hasLast_ = true;
    return out;
  }

  std::string Hide(const TerminalGeometry& geometry) override {
    hasLast_ = false;
    return BlankingEncoder::Hide(geometry);
  }

 private:
  struct Place {
    int width, height, top, left;
    bool operator==(const Place&) const = default;
  };

  // A sixel image with its top-left at the cell (row, column). Through tmux it goes to the outer
  // terminal, where the pane's place is added and the cursor tmux keeps is saved around it.
  std::string At(int row, int column, const std::string& sixel) const {
    if (!passthrough_) return MoveTo(row, column) + sixel;
    return TmuxPassthrough(
        "\x1b"
        "7" +
        MoveTo(row + paneTop_, column + paneLeft_) + sixel +
        "\x1b"
        "8");
  }

  // The whole picture; through tmux in bands of cell rows where one image would be longer than
  // tmux passes on.
  std::string Whole(const GraphicsScreen& screen, const std::vector<std::uint8_t>& image, int width,
                    int height, int top, int left, const PicturePlacement& p) const {
    std::string sixel = EncodeSixelImage(screen, image, width, height);
    if (!passthrough_ || sixel.size() < kTmuxPassthroughMost || p.cellHeight <= 0)
      return At(top, left, sixel);
    return Bands(screen, image, width, 0, height, top, left, p.cellHeight);
  }

  std::string Bands(const GraphicsScreen& screen, const std::vector<std::uint8_t>& image, int width,
                    int first, int last, int top, int left, int cellHeight) const {
    std::string sixel = EncodeSixelRows(screen, image, width, first, last);
    const int cells = (last - first + cellHeight - 1) / cellHeight;
    if (sixel.size() < kTmuxPassthroughMost || cells < 2)
      return At(top + first / cellHeight, left, sixel);
    const int middle = first + cells / 2 * cellHeight;
    return Bands(screen, image, width, first, middle, top, left, cellHeight) +
           Bands(screen, image, width, middle, last, top, left, cellHeight);
  }

  // The rows sent for a changed band: whole six-row bands that end on a cell's edge (or at the
  // picture's end), reaching down and if need be up. konsole draws whole bands and paints their
  // unset pixels, mlterm replaces every cell an image touches; a band sent past the picture's
  // end would make konsole scroll.
  static Rows WholeBands(const Rows& band, int height, int cellHeight) {
    // The picture's height is whole bands, so the whole picture always qualifies.
    for (int first = band.first; first >= 0; first -= cellHeight)
      for (int last = band.last;; last = std::min(last + cellHeight, height)) {
        if ((last - first) % 6 == 0) return {first, last};
        if (last >= height) break;
      }
    return {0, height};
  }

  bool cellRows_;
  bool passthrough_;
  int paneTop_, paneLeft_;
  int maxWidth_, maxHeight_;
  std::vector<std::uint8_t> last_;
  Place lastPlace_{};
  bool hasLast_ = false;
};

class SymbolEncoder : public BlankingEncoder {
 public:
  explicit SymbolEncoder(const EncoderSettings& settings) : settings_(settings) {}
  std::string Show(const GraphicsScreen& screen, const TerminalGeometry& geometry) override {
    if (!screen.active()) return "";
    const SymbolPlacement placement = PlaceSymbolArt(geometry);
    std::string out = Begin();
    SymbolArt art = DrawSymbolArt(screen, placement.size);
    // Only the cells that changed since the last frame, while the terminal still shows it there.
    const bool known = hasLast_ && placement == lastPlacement_;
    out += EncodeSymbolArt(known ? &last_ : nullptr, art, placement, settings_.colours,
                           settings_.utf8);
    last_ = std::move(art);
    lastPlacement_ = placement;
    hasLast_ = true;
    return out;
  }
  std::string Hide(const TerminalGeometry& geometry) override {
    hasLast_ = false;
    return BlankingEncoder::Hide(geometry);
  }
  DotGrid Dots(const TerminalGeometry& geometry) const override {
    return SymbolDotGrid(SymbolArtSize(geometry));
  }

 private:
  EncoderSettings settings_;
  SymbolArt last_;
  SymbolPlacement lastPlacement_;
  bool hasLast_ = false;
};

class NullEncoder : public GraphicsEncoder {
 public:
  std::string Show(const GraphicsScreen&, const TerminalGeometry&) override { return ""; }
  std::string Hide(const TerminalGeometry&) override { return ""; }
};

}  // namespace

std::unique_ptr<GraphicsEncoder> MakeGraphicsEncoder(GraphicsMethod method,
                                                     const EncoderSettings& settings) {
  switch (method) {
    case GraphicsMethod::kKitty:
      return std::make_unique<KittyEncoder>(settings);
    case GraphicsMethod::kSixel:
      return std::make_unique<SixelEncoder>(settings);
    case GraphicsMethod::kITerm2:
      return std::make_unique<ITerm2Encoder>();
    case GraphicsMethod::kSymbols:
      return std::make_unique<SymbolEncoder>(settings);
    case GraphicsMethod::kNone:
      break;
  }
  return std::make_unique<NullEncoder>();
}

}  // namespace olma
