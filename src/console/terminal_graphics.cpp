#include "console/terminal_graphics.h"

#include <chafa.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

#include "console/png.h"

namespace olma {
namespace {

constexpr const char* kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr const char* kDa1Query = "\x1b[c";

std::string Env(const GetEnv& env, const char* name) {
  const char* v = env ? env(name) : nullptr;
  return v ? std::string(v) : std::string();
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool InsideMultiplexer(const GetEnv& env) {
  const std::string term = Env(env, "TERM");
  return !Env(env, "TMUX").empty() || term.rfind("screen", 0) == 0 || term.rfind("tmux", 0) == 0;
}

bool DumbTerminal(const GetEnv& env) {
  const std::string term = Env(env, "TERM");
  return term.empty() || term == "dumb";
}

bool Utf8Locale(const GetEnv& env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string v = Env(env, name);
    if (v.empty()) continue;
    const std::string l = Lower(v);
    return l.find("utf-8") != std::string::npos || l.find("utf8") != std::string::npos;
  }
  return false;
}

// The forced method, if OLMA_GRAPHICS names one ("auto" and unknown words leave the choice open).
std::optional<GraphicsMethod> ForcedMethod(const GetEnv& env) {
  const std::string v = Lower(Env(env, "OLMA_GRAPHICS"));
  if (v == "kitty") return GraphicsMethod::kKitty;
  if (v == "sixel") return GraphicsMethod::kSixel;
  if (v == "iterm2") return GraphicsMethod::kITerm2;
  if (v == "symbols") return GraphicsMethod::kSymbols;
  if (v == "none") return GraphicsMethod::kNone;
  return std::nullopt;
}

// What libchafa's terminal database knows about the terminal from its environment.
struct ChafaCapabilities {
  bool kitty = false, sixel = false, iterm2 = false;
};

ChafaCapabilities DetectWithChafa(const GetEnv& env) {
  static const char* const kNames[] = {"TERM",
                                       "TERM_PROGRAM",
                                       "TERM_PROGRAM_VERSION",
                                       "COLORTERM",
                                       "VTE_VERSION",
                                       "KITTY_WINDOW_ID",
                                       "KONSOLE_VERSION",
                                       "KONSOLE_DBUS_SESSION",
                                       "MLTERM",
                                       "WT_SESSION",
                                       "ITERM_SESSION_ID",
                                       "LC_TERMINAL",
                                       "WEZTERM_EXECUTABLE",
                                       "ALACRITTY_LOG",
                                       "TMUX",
                                       "STY"};
  std::vector<std::string> entries;
  for (const char* name : kNames) {
    const char* v = env ? env(name) : nullptr;
    if (v) entries.push_back(std::string(name) + "=" + v);
  }
  std::vector<gchar*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  ChafaCapabilities caps;
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp.data());
  if (!info) return caps;
  caps.kitty = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  caps.sixel = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  caps.iterm2 = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  chafa_term_info_unref(info);
  return caps;
}

// Finds a DA1 answer ESC [ ? params c at or after `from`; returns its start or npos.
std::size_t FindDa1(std::string_view bytes, std::size_t from, std::size_t& end) {
  for (std::size_t i = bytes.find("\x1b[?", from); i != std::string_view::npos;
       i = bytes.find("\x1b[?", i + 1)) {
    std::size_t j = i + 3;
    while (j < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'))
      ++j;
    if (j < bytes.size() && bytes[j] == 'c') {
      end = j + 1;
      return i;
    }
  }
  return std::string_view::npos;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

bool NeedsGraphicsQueries(const GetEnv& env) {
  if (ForcedMethod(env)) return false;
  if (DumbTerminal(env) || InsideMultiplexer(env)) return false;
  return true;
}

std::string GraphicsQueries() {
  return std::string(kKittyQuery) + kDa1Query;
}

bool GraphicsAnswersComplete(std::string_view bytes) {
  std::size_t end = 0;
  return FindDa1(bytes, 0, end) != std::string_view::npos;
}

TerminalAnswers ParseGraphicsAnswers(std::string_view bytes, std::string& rest) {
  TerminalAnswers a;
  rest.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t end = 0;
    if (bytes.compare(i, 3, "\x1b[?") == 0 && FindDa1(bytes, i, end) == i) {
      a.answered = true;
      // Parameters after the device class: 4 means sixel graphics.
      std::string_view params = bytes.substr(i + 3, end - 1 - (i + 3));
      std::size_t p = 0;
      while (p <= params.size()) {
        std::size_t q = params.find(';', p);
        if (q == std::string_view::npos) q = params.size();
        if (params.substr(p, q - p) == "4") a.sixel = true;
        p = q + 1;
      }
      i = end;
      continue;
    }
    if (bytes.compare(i, 3, "\x1b_G") == 0) {
      const std::size_t close = bytes.find("\x1b\\", i + 3);
      if (close != std::string_view::npos) {
        a.answered = true;
        std::string_view body = bytes.substr(i + 3, close - (i + 3));
        const std::size_t semi = body.find(';');
        std::string_view keys = body.substr(0, semi);
        std::string_view message = semi == std::string_view::npos ? "" : body.substr(semi + 1);
        const bool ours = keys.find("i=31") != std::string_view::npos;
        if (ours && message == "OK") a.kitty = true;
        i = close + 2;
        continue;
      }
    }
    rest += bytes[i];
    ++i;
  }
  return a;
}

GraphicsMethod ChooseGraphicsMethod(const GetEnv& env, const TerminalAnswers& answers) {
  if (auto forced = ForcedMethod(env)) return *forced;
  if (InsideMultiplexer(env)) return GraphicsMethod::kSymbols;
  if (DumbTerminal(env)) return GraphicsMethod::kNone;
  if (answers.kitty) return GraphicsMethod::kKitty;
  if (answers.sixel) return GraphicsMethod::kSixel;
  const std::string program = Env(env, "TERM_PROGRAM");
  if (program == "iTerm.app" || program == "WezTerm") return GraphicsMethod::kITerm2;
  const ChafaCapabilities caps = DetectWithChafa(env);
  if (caps.kitty) return GraphicsMethod::kKitty;
  // A terminal that answered DA1 without sixel is believed over the database.
  if (caps.sixel && !answers.answered) return GraphicsMethod::kSixel;
  if (caps.iterm2) return GraphicsMethod::kITerm2;
  if (!Utf8Locale(env)) return GraphicsMethod::kNone;
  return GraphicsMethod::kSymbols;
}

std::set<int> OfferedModes(GraphicsMethod method, const GetEnv& env) {
  std::set<int> modes;
  if (method == GraphicsMethod::kNone) return modes;
  for (const auto& m : KnownGraphicsModes()) modes.insert(m.number);
  const std::string list = Env(env, "OLMA_DISPLAY_MODES");
  if (list.find_first_not_of(" \t,;") == std::string::npos) return modes;
  // Any list that is given limits the modes, so a list without known mode numbers offers none.
  std::set<int> limited;
  std::size_t i = 0;
  while (i < list.size()) {
    if (!std::isdigit(static_cast<unsigned char>(list[i]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < list.size() && std::isdigit(static_cast<unsigned char>(list[j]))) ++j;
    const std::string number = list.substr(i, std::min<std::size_t>(j - i, 6));
    if (modes.count(std::stoi(number))) limited.insert(std::stoi(number));
    i = j;
  }
  return limited;
}

PicturePlacement PlacePicture(const GraphicsScreen& screen, const TerminalGeometry& g,
                              bool keepLastRow) {
  PicturePlacement p;
  const int columns = std::max(g.columns, 1);
  const int rows = std::max(keepLastRow ? g.rows - 1 : g.rows, 1);
  // Cell size in pixels; a terminal that does not say gets the VGA text cell of 8 x 16.
  p.cellWidth = g.pixelWidth > 0 && g.columns > 0 ? std::max(g.pixelWidth / g.columns, 1) : 8;
  p.cellHeight = g.pixelHeight > 0 && g.rows > 0 ? std::max(g.pixelHeight / g.rows, 1) : 16;
  // The 640-pixel-wide modes were made for 4:3 monitors, whatever their pixel count.
  (void)screen;
  const long long areaW = static_cast<long long>(columns) * p.cellWidth;
  const long long areaH = static_cast<long long>(rows) * p.cellHeight;
  long long w, h;
  if (areaW * 3 <= areaH * 4) {
    w = areaW;
    h = areaW * 3 / 4;
  } else {
    h = areaH;
    w = areaH * 4 / 3;
  }
  p.pixelWidth = static_cast<int>(std::max(w, 1LL));
  p.pixelHeight = static_cast<int>(std::max(h, 1LL));
  p.columns = std::clamp(static_cast<int>((w + p.cellWidth / 2) / p.cellWidth), 1, columns);
  p.rows = std::clamp(static_cast<int>((h + p.cellHeight / 2) / p.cellHeight), 1, rows);
  p.left = (columns - p.columns) / 2 + 1;
  p.top = (rows - p.rows) / 2 + 1;
  return p;
}

namespace {

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Black all over, as the PC's graphics screen is around the picture.
constexpr const char* kBlankScreen = "\x1b[0;30;40m\x1b[2J";
constexpr const char* kClearScreen = "\x1b[0m\x1b[2J";

// The screen's pixels as RGBA at their own size (libchafa scales them to the cells).
std::vector<std::uint8_t> Rgba(const GraphicsScreen& s) {
  std::array<Rgb, 16> colours;
  for (int c = 0; c < 16; ++c) colours[c] = s.ColourOf(c);
  std::vector<std::uint8_t> out(s.pixels().size() * 4);
  std::size_t i = 0;
  for (std::uint8_t p : s.pixels()) {
    const Rgb& c = colours[p & 15];
    out[i++] = c.r;
    out[i++] = c.g;
    out[i++] = c.b;
    out[i++] = 255;
  }
  return out;
}

// Colour numbers of the screen at w x h: enlarged by repeating pixels, reduced by letting any
// non-zero colour of a block win over colour 0, so thin lines on the black ground never vanish.
std::vector<std::uint8_t> Scaled(const GraphicsScreen& s, int w, int h) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h, 0);
  const int sw = s.width(), sh = s.height();
  const std::uint8_t* px = s.pixels().data();
  for (int y = 0; y < h; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * sh / h);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * sh / h));
    for (int x = 0; x < w; ++x) {
      const int x0 = static_cast<int>(static_cast<long long>(x) * sw / w);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * sw / w));
      std::uint8_t c = px[static_cast<std::size_t>(y0) * sw + x0];
      for (int yy = y0; yy < y1 && c == 0; ++yy)
        for (int xx = x0; xx < x1 && c == 0; ++xx) c = px[static_cast<std::size_t>(yy) * sw + xx];
      out[static_cast<std::size_t>(y) * w + x] = c & 15;
    }
  }
  return out;
}

void AppendRun(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

// Our own encoder: the screen has at most 16 colours, so each becomes one exact colour register
// (a general quantiser, as in libchafa, merges colours such as brown and red).
std::string EncodeSixel(const GraphicsScreen& screen, int width, int height) {
  if (!screen.active() || width <= 0 || height <= 0) return "";
  // Sixel bands are six pixel rows; a picture is padded with colour 0 to whole bands.
  const int bands = (height + 5) / 6;
  const std::vector<std::uint8_t> image = Scaled(screen, width, height);
  const int colours = screen.mode()->colours;
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(bands * 6);
  for (int c = 0; c < colours; ++c) {
    const Rgb rgb = screen.ColourOf(c);
    auto percent = [](int v) { return std::to_string((v * 100 + 127) / 255); };
    out += "#" + std::to_string(c) + ";2;" + percent(rgb.r) + ";" + percent(rgb.g) + ";" +
           percent(rgb.b);
  }
  std::vector<std::uint8_t> masks(static_cast<std::size_t>(colours) * width);
  for (int band = 0; band < bands; ++band) {
    std::fill(masks.begin(), masks.end(), 0);
    std::array<bool, 16> present{};
    for (int r = 0; r < 6; ++r) {
      const int y = band * 6 + r;
      for (int x = 0; x < width; ++x) {
        const int c = y < height ? image[static_cast<std::size_t>(y) * width + x] % colours : 0;
        masks[static_cast<std::size_t>(c) * width + x] |= static_cast<std::uint8_t>(1 << r);
        present[c] = true;
      }
    }
    bool first = true;
    for (int c = 0; c < colours; ++c) {
      if (!present[c]) continue;
      if (!first) out += '$';
      first = false;
      out += "#" + std::to_string(c);
      const std::uint8_t* m = &masks[static_cast<std::size_t>(c) * width];
      // Trailing empty columns need not be sent.
      int end = width;
      while (end > 0 && m[end - 1] == 0) --end;
      int x = 0;
      while (x < end) {
        int run = 1;
        while (x + run < end && m[x + run] == m[x]) ++run;
        AppendRun(out, static_cast<char>('?' + m[x]), run);
        x += run;
      }
    }
    if (band + 1 < bands) out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string EncodeSymbols(const GraphicsScreen& screen, int columns, int rows) {
  if (!screen.active() || columns <= 0 || rows <= 0) return "";
  const std::vector<std::uint8_t> src = Rgba(screen);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  // Narrow symbols every terminal font has: blocks, box lines, shades and the space.
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                            CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                            CHAFA_SYMBOL_TAG_STIPPLE));
  chafa_symbol_map_remove_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_AMBIGUOUS |
                                            CHAFA_SYMBOL_TAG_LEGACY | CHAFA_SYMBOL_TAG_SEXTANT |
                                            CHAFA_SYMBOL_TAG_WEDGE));
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16_8);
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_canvas_config_set_geometry(config, columns, rows);
  // No repeat sequences: every cell is written, so any terminal (and any emulator) follows.
  chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, src.data(), screen.width(),
                               screen.height(), screen.width() * 4);
  // A fixed xterm description, so the colours come as plain 16-colour SGR everywhere.
  gchar term[] = "TERM=xterm-256color";
  gchar* envp[] = {term, nullptr};
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  GString* printed = chafa_canvas_print(canvas, info);
  std::string out(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
  return out;
}

namespace {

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

 private:
  bool shown_ = false;
};

class KittyEncoder : public BlankingEncoder {
 public:
  std::string Show(const GraphicsScreen& screen, const TerminalGeometry& geometry) override {
    if (!screen.active()) return "";
    const PicturePlacement p = PlacePicture(screen, geometry, false);
    const bool replacing = shown();
    std::string out = Begin();
    // Alternating ids: the new frame is placed before the old one is deleted, so nothing flickers.
    const int id = 1 + (frames_++ % 2);
    out += MoveTo(p.top, p.left);
    const std::string data = Base64(EncodePng(screen));
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at < data.size() || at == 0; at += kChunk) {
      const bool last = at + kChunk >= data.size();
      out += "\x1b_G";
      if (at == 0)
        out += "a=T,f=100,t=d,q=2,C=1,i=" + std::to_string(id) + ",c=" + std::to_string(p.columns) +
               ",r=" + std::to_string(p.rows) + ",";
      out += last ? "m=0;" : "m=1;";
      out.append(data, at, kChunk);
      out += "\x1b\\";
      if (data.empty()) break;
    }
    if (replacing) out += "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(id == 1 ? 2 : 1) + "\x1b\\";
    return out;
  }
  std::string Hide(const TerminalGeometry& geometry) override {
    return "\x1b_Ga=d,d=A,q=2\x1b\\" + BlankingEncoder::Hide(geometry);
  }

 private:
  unsigned frames_ = 0;
};

class ITerm2Encoder : public BlankingEncoder {
 public:
  std::string Show(const GraphicsScreen& screen, const TerminalGeometry& geometry) override {
    if (!screen.active()) return "";
    // The terminal moves the cursor below the picture: the last row stays free so nothing scrolls.
    const PicturePlacement p = PlacePicture(screen, geometry, true);
    std::string out = Begin();
    const std::string png = EncodePng(screen);
    out += MoveTo(p.top, p.left);
    out += "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) +
           ";width=" + std::to_string(p.columns) + ";height=" + std::to_string(p.rows) +
           ";preserveAspectRatio=0:" + Base64(png) + "\a";
    return out;
  }
};

class SixelEncoder : public BlankingEncoder {
 public:
  std::string Show(const GraphicsScreen& screen, const TerminalGeometry& geometry) override {
    if (!screen.active()) return "";
    // As with iTerm2, the cursor ends below the picture: keep the last row free.
    const PicturePlacement p = PlacePicture(screen, geometry, true);
    // Whole sixel bands that fit into the picture's rows.
    const int height = std::max(6, std::min(p.pixelHeight, p.rows * p.cellHeight) / 6 * 6);
    const int width = std::min(p.pixelWidth, p.columns * p.cellWidth);
    std::string out = Begin();
    const int columns = std::max(geometry.columns, 1);
    const int left = std::max((columns * p.cellWidth - width) / 2 / p.cellWidth, 0) + 1;
    out += MoveTo(p.top, left);
    out += EncodeSixel(screen, width, height);
    return out;
  }
};

class SymbolEncoder : public BlankingEncoder {
 public:
  std::string Show(const GraphicsScreen& screen, const TerminalGeometry& geometry) override {
    if (!screen.active()) return "";
    const PicturePlacement p = PlacePicture(screen, geometry, false);
    std::string out = Begin();
    const std::string art = EncodeSymbols(screen, p.columns, p.rows);
    // libchafa separates rows with line feeds; each row is placed explicitly instead, so the
    // terminal never scrolls and no carriage return is assumed.
    int row = p.top;
    std::size_t start = 0;
    while (start <= art.size() && row < p.top + p.rows) {
      std::size_t nl = art.find('\n', start);
      if (nl == std::string::npos) nl = art.size();
      out += MoveTo(row, p.left);
      out.append(art, start, nl - start);
      ++row;
      start = nl + 1;
    }
    out += "\x1b[0m";
    return out;
  }
};

class NullEncoder : public GraphicsEncoder {
 public:
  std::string Show(const GraphicsScreen&, const TerminalGeometry&) override { return ""; }
  std::string Hide(const TerminalGeometry&) override { return ""; }
};

}  // namespace

std::unique_ptr<GraphicsEncoder> MakeGraphicsEncoder(GraphicsMethod method) {
  switch (method) {
    case GraphicsMethod::kKitty:
      return std::make_unique<KittyEncoder>();
    case GraphicsMethod::kSixel:
      return std::make_unique<SixelEncoder>();
    case GraphicsMethod::kITerm2:
      return std::make_unique<ITerm2Encoder>();
    case GraphicsMethod::kSymbols:
      return std::make_unique<SymbolEncoder>();
    case GraphicsMethod::kNone:
      break;
  }
  return std::make_unique<NullEncoder>();
}

}  // namespace olma
