// Showing the graphics screen on a terminal: detection, mode lists, placement, and the sixel,
// kitty, iTerm2 and symbol-art encodings checked by decoding them again.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "pictures/sixel.h"
#include "screen/cp437.h"
#include "support/harness.h"
#include "terminal/key_decoder.h"
#include "terminal/symbol_art.h"
#include "terminal/terminal_graphics.h"

namespace olma::test {
namespace {

// A frame that uses every colour, lines in all directions and text.
GraphicsScreen TestFrame(int mode) {
  GraphicsScreen s;
  s.SetMode(mode);
  const int colours = s.mode()->colours;
  for (int c = 0; c < colours; ++c) s.FillRectangle(c * 40, 0, c * 40 + 39, 30, c);
  s.Rectangle(0, 40, s.width() - 1, s.height() - 1, colours - 1);
  for (int x = 10; x < s.width(); x += 37)
    s.Line(x, 45, s.width() - x, s.height() - 5, (x / 37) % colours);
  s.SetTextColour(colours == 2 ? 1 : 14);
  s.WriteText(5, 3, "<Esc> - Quit;   Drawing (201) ...   \xB1\xB1\xDB\xDB 50 %");
  return s;
}

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

bool DecodePng(const std::string& bytes, Image& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string DecodeBase64(const std::string& text) {
  std::string out;
  int bits = 0, value = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;
    value = (value << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

TEST(GraphicsDetection, QueriesOnlyWhereAnAnswerCanDecide) {
  struct Case {
    Vars vars;
    bool queries;
  };
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, true},
      {{{"TERM", "xterm"}, {"OLMA_GRAPHICS", "auto"}}, true},
      {{{"TERM", "dumb"}}, false},
      {{}, false},
      {{{"TERM", "xterm"}, {"TMUX", "/tmp/tmux-1/default,1,0"}}, false},
      {{{"TERM", "screen-256color"}}, false},
      {{{"TERM", "tmux-256color"}}, false},
      {{{"TERM", "xterm"}, {"OLMA_GRAPHICS", "sixel"}}, false},
      {{{"TERM", "xterm"}, {"OLMA_GRAPHICS", "none"}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NeedsGraphicsQueries(EnvOf(c.vars)), c.queries) << c.vars.size();
  const std::string q = GraphicsQueries();
  // kitty, XTSMGRAPHICS (sixel size, colour registers), and DA1 last: its answer ends the round.
  EXPECT_EQ(q, "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[?2;1S\x1b[?1;1S\x1b[c");
}

TEST(GraphicsDetection, AnswersAreParsedAndTypedKeysKept) {
  EXPECT_FALSE(GraphicsAnswersComplete(""));
  EXPECT_FALSE(GraphicsAnswersComplete("\x1b_Gi=31;OK\x1b\\"));
  EXPECT_FALSE(GraphicsAnswersComplete("\x1b[?62;4"));
  EXPECT_TRUE(GraphicsAnswersComplete("\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c"));

  struct Case {
    std::string bytes;
    bool answered, sixel, kitty;
    std::string rest;
  };
  const Case cases[] = {
      {"a\x1b_Gi=31;OK\x1b\\b\x1b[?62;4;22cc", true, true, true, "abc"},
      {"\x1b[?64;1;2;6;9;15;18;21;22c", true, false, false, ""},
      {"\x1b[?62;14c", true, false, false, ""},  // 14 is not 4
      {"\x1b[?4c", true, true, false, ""},
      {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?1;2c", true, false, false, ""},
      {"\x1b_Gi=7;OK\x1b\\\x1b[?1;2c", true, false, false, ""},  // someone else's image
      {"xy\x1b[A", false, false, false, "xy\x1b[A"},
      {"", false, false, false, ""},
  };
  for (const Case& c : cases) {
    std::string rest;
    TerminalAnswers a = ParseGraphicsAnswers(c.bytes, rest);
    EXPECT_EQ(a.answered, c.answered) << c.bytes;
    EXPECT_EQ(a.sixel, c.sixel) << c.bytes;
    EXPECT_EQ(a.kitty, c.kitty) << c.bytes;
    EXPECT_EQ(rest, c.rest) << c.bytes;
  }
}

TEST(GraphicsDetection, MethodFromSettingEnvironmentAndAnswers) {
  const Vars xterm = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
  auto with = [](Vars v, const Vars& more) {
    for (auto& [k, val] : more) v[k] = val;
    return v;
  };
  TerminalAnswers none, kitty, sixel, plain;
  kitty.answered = kitty.kitty = true;
  sixel.answered = sixel.sixel = true;
  plain.answered = true;
  struct Case {
    Vars vars;
    TerminalAnswers answers;
    GraphicsMethod method;
  };
  const Case cases[] = {
      {xterm, none, GraphicsMethod::kSymbols},
      {xterm, plain, GraphicsMethod::kSymbols},
      {xterm, kitty, GraphicsMethod::kKitty},
      {xterm, sixel, GraphicsMethod::kSixel},
      {with(xterm, {{"TMUX", "/tmp/t,1,0"}}), sixel, GraphicsMethod::kSymbols},
      {with(xterm, {{"TERM", "screen.xterm-256color"}}), kitty, GraphicsMethod::kSymbols},
      {with(xterm, {{"TERM", "tmux-256color"}}), none, GraphicsMethod::kSymbols},
      {with(xterm, {{"TERM", "dumb"}}), sixel, GraphicsMethod::kNone},
      {{{"TERM", "xterm"}}, none, GraphicsMethod::kNone},  // no locale: no UTF-8
      {{{"TERM", "xterm"}, {"LANG", "C"}}, none, GraphicsMethod::kNone},
      {{{"TERM", "xterm"}, {"LANG", "C"}}, sixel, GraphicsMethod::kSixel},
      {{{"TERM", "xterm"}, {"LANG", "en_GB.UTF-8"}, {"LC_ALL", "C"}}, none, GraphicsMethod::kNone},
      {{{"TERM", "xterm"}, {"LC_CTYPE", "de_DE.utf8"}}, none, GraphicsMethod::kSymbols},
      {with(xterm, {{"TERM_PROGRAM", "iTerm.app"}}), none, GraphicsMethod::kITerm2},
      {with(xterm, {{"TERM_PROGRAM", "WezTerm"}}), none, GraphicsMethod::kITerm2},
      // Known to the terminal database without answering.
      {with(xterm, {{"TERM", "xterm-kitty"}}), none, GraphicsMethod::kKitty},
      {with(xterm, {{"TERM", "foot"}}), none, GraphicsMethod::kSixel},
      {with(xterm, {{"TERM", "foot"}}), plain, GraphicsMethod::kSymbols},
      // The setting wins over everything.
      {with(xterm, {{"OLMA_GRAPHICS", "none"}}), kitty, GraphicsMethod::kNone},
      {with(xterm, {{"OLMA_GRAPHICS", "kitty"}, {"TERM", "dumb"}}), none, GraphicsMethod::kKitty},
      // Inside a tmux that could not be asked, a forced picture cannot reach the glass.
      {with(xterm, {{"OLMA_GRAPHICS", "sixel"}, {"TMUX", "x"}}), none, GraphicsMethod::kSymbols},
      {with(xterm, {{"OLMA_GRAPHICS", "kitty"}, {"STY", "1.pts"}}), none, GraphicsMethod::kSymbols},
      {with(xterm, {{"OLMA_GRAPHICS", "iterm2"}}), sixel, GraphicsMethod::kITerm2},
      {with(xterm, {{"OLMA_GRAPHICS", "symbols"}}), kitty, GraphicsMethod::kSymbols},
      {with(xterm, {{"OLMA_GRAPHICS", "auto"}}), sixel, GraphicsMethod::kSixel},
  };
  int n = 0;
  for (const Case& c : cases) {
    EXPECT_STREQ(GraphicsMethodName(ChooseGraphicsMethod(EnvOf(c.vars), c.answers)),
                 GraphicsMethodName(c.method))
        << "case " << n;
    ++n;
  }
}

// What tmux 3.3a prints for TmuxQuestion inside xterm: the facts line, the global environment
// (from where the server started), the mark, the session's updates.
const char kTmuxAnswer[] =
    "olma-tmux\t3.3a\tXTerm(379)\txterm\t1\t0\t81\t2\n"
    "HOME=/root\nTERM=xterm\nXTERM_VERSION=XTerm(379)\nKITTY_WINDOW_ID=1\nDISPLAY=:1\n"
    "olma-session-environment\n"
    "-KITTY_WINDOW_ID\nDISPLAY=:7\n";

TEST(TmuxDetection, TheQuestionAndItsAnswer) {
  const std::vector<std::string> question =
      TmuxQuestion(EnvOf({{"TMUX", "/tmp/tmux-0/default,9,0"}, {"TMUX_PANE", "%3"}}));
  const std::vector<std::string> expected = {
      "tmux",
      "display-message",
      "-p",
      "-t",
      "%3",
      "olma-tmux\t#{version}\t#{client_termtype}\t#{client_termname}\t#{allow-passthrough}\t"
      "#{focus-events}\t#{pane_left}\t#{pane_top}",
      ";",
      "show-environment",
      "-g",
      ";",
      "display-message",
      "-p",
      "olma-session-environment",
      ";",
      "show-environment",
      "-t",
      "%3"};
  EXPECT_EQ(question, expected);

  const TmuxFacts t = ParseTmuxAnswer(kTmuxAnswer);
  EXPECT_TRUE(t.known);
  EXPECT_EQ(t.version, "3.3a");
  EXPECT_EQ(t.clientType, "XTerm(379)");
  EXPECT_EQ(t.clientTerm, "xterm");
  EXPECT_TRUE(t.passthrough);
  EXPECT_FALSE(t.focusEvents);
  EXPECT_EQ(t.paneLeft, 81);
  EXPECT_EQ(t.paneTop, 2);
  // The session's updates win over the global environment, removals included.
  const GetEnv outer = ClientEnvironment(t);
  EXPECT_STREQ(outer("DISPLAY"), ":7");
  EXPECT_EQ(outer("KITTY_WINDOW_ID"), nullptr);
  EXPECT_STREQ(outer("XTERM_VERSION"), "XTerm(379)");
  EXPECT_STREQ(outer("TERM"), "xterm");

  // tmux older than 3.3 has no allow-passthrough (the format gives nothing); a broken or foreign
  // answer is no answer.
  EXPECT_FALSE(ParseTmuxAnswer("olma-tmux\t3.2a\tXTerm(379)\txterm\t\t0\t0\t0\n").passthrough);
  EXPECT_FALSE(ParseTmuxAnswer("no server running on /tmp/tmux-0/x\n").known);
  EXPECT_FALSE(ParseTmuxAnswer("").known);
}

// Inside tmux the method follows what tmux tells of the outer terminal; a method that cannot reach
// the glass gives symbol art, and only sixel goes through the passthrough.
TEST(TmuxDetection, MethodFromWhatTmuxTells) {
  const Vars inTmux = {{"TERM", "tmux-256color"},
                       {"LANG", "C.UTF-8"},
                       {"TMUX", "/tmp/tmux-0/default,9,0"},
                       {"TMUX_PANE", "%0"}};
  auto with = [](Vars v, const Vars& more) {
    for (auto& [k, val] : more) v[k] = val;
    return v;
  };
  TmuxFacts xterm;
  xterm.known = xterm.passthrough = true;
  xterm.version = "3.3a";
  xterm.clientType = "XTerm(379)";
  xterm.clientTerm = "xterm";
  TmuxFacts closed = xterm;
  closed.passthrough = false;
  TmuxFacts foot = xterm;
  foot.clientType = "foot(1.13.1)";
  foot.clientTerm = "foot";
  TmuxFacts mlterm = xterm;
  mlterm.clientType = "";
  mlterm.clientEnv = {{"MLTERM", "3.9.3"}};
  TmuxFacts wezterm = xterm;
  wezterm.clientType = "";
  wezterm.clientEnv = {{"TERM_PROGRAM", "WezTerm"}};
  TmuxFacts kitty = xterm;
  kitty.clientType = "kitty(0.26.5)";
  kitty.clientTerm = "xterm-kitty";
  TmuxFacts unknown;
  struct Case {
    Vars vars;
    const TmuxFacts* tmux;
    GraphicsMethod method;
    const char* reason;  // words the reason holds
  };
  const Case cases[] = {
      {inTmux, &xterm, GraphicsMethod::kSymbols, "only as a VT340"},
      {inTmux, &foot, GraphicsMethod::kSixel, "foot(1.13.1) (foot), which shows sixel"},
      {inTmux, &mlterm, GraphicsMethod::kSixel, "(mlterm)"},
      {inTmux, &wezterm, GraphicsMethod::kSixel, "(WezTerm)"},
      {inTmux, &kitty, GraphicsMethod::kSymbols, "cannot be placed through tmux"},
      {inTmux, &closed, GraphicsMethod::kSymbols, "allow-passthrough is off"},
      {inTmux, &unknown, GraphicsMethod::kSymbols, "could not be asked"},
      {inTmux, nullptr, GraphicsMethod::kSymbols, "could not be asked"},
      {with(inTmux, {{"OLMA_GRAPHICS", "sixel"}}), &xterm, GraphicsMethod::kSixel,
       "through tmux 3.3a's passthrough"},
      {with(inTmux, {{"OLMA_GRAPHICS", "sixel"}}), &closed, GraphicsMethod::kSymbols,
       "OLMA_GRAPHICS asks for sixel, but tmux 3.3a, which lets no pictures through"},
      {with(inTmux, {{"OLMA_GRAPHICS", "sixel"}}), &unknown, GraphicsMethod::kSymbols,
       "could not be asked"},
      {with(inTmux, {{"OLMA_GRAPHICS", "kitty"}}), &kitty, GraphicsMethod::kSymbols,
       "OLMA_GRAPHICS asks for kitty, but"},
      {with(inTmux, {{"OLMA_GRAPHICS", "iterm2"}}), &xterm, GraphicsMethod::kSymbols, "symbol art"},
      {with(inTmux, {{"OLMA_GRAPHICS", "none"}}), &foot, GraphicsMethod::kNone, "OLMA_GRAPHICS"},
      {with(inTmux, {{"OLMA_GRAPHICS", "symbols"}}), &foot, GraphicsMethod::kSymbols,
       "OLMA_GRAPHICS"},
      // GNU screen passes nothing, whatever is asked.
      {{{"TERM", "screen"}, {"STY", "9.pts-0"}, {"OLMA_GRAPHICS", "sixel"}},
       nullptr,
       GraphicsMethod::kSymbols,
       "GNU screen, which passes no pictures through: symbol art"},
      {{{"TERM", "screen.xterm-256color"}}, nullptr, GraphicsMethod::kSymbols, "GNU screen"},
  };
  for (const Case& c : cases) {
    std::string reason;
    const GetEnv env = EnvOf(c.vars);
    EXPECT_EQ(ChooseGraphicsMethod(env, {}, &reason, c.tmux), c.method) << c.reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(ThroughTmux(env, c.method), c.method == GraphicsMethod::kSixel) << c.reason;
  }
  EXPECT_FALSE(ThroughTmux(EnvOf({{"TERM", "xterm"}}), GraphicsMethod::kSixel));
}

TEST(GraphicsDetection, OfferedModesAndTheirLimit) {
  const std::set<int> all = {2, 8, 9, 11, 12};
  struct Case {
    GraphicsMethod method;
    const char* limit;  // nullptr: not set
    std::set<int> modes;
  };
  const Case cases[] = {
      {GraphicsMethod::kSymbols, nullptr, all},         {GraphicsMethod::kSixel, "", all},
      {GraphicsMethod::kKitty, "2,8", {2, 8}},          {GraphicsMethod::kSymbols, "2 8", {2, 8}},
      {GraphicsMethod::kITerm2, " 12, 99 ,9", {9, 12}}, {GraphicsMethod::kSymbols, "2", {2}},
      {GraphicsMethod::kSymbols, "none", {}},           {GraphicsMethod::kNone, nullptr, {}},
      {GraphicsMethod::kNone, "2,8,9,11,12", {}},
  };
  for (const Case& c : cases) {
    Vars v;
    if (c.limit) v["OLMA_DISPLAY_MODES"] = c.limit;
    EXPECT_EQ(OfferedModes(c.method, EnvOf(v)), c.modes) << (c.limit ? c.limit : "(unset)");
  }
  // TERM=dumb, tmux and the settings end to end: what the display will offer.
  auto offered = [](const Vars& v) {
    return OfferedModes(ChooseGraphicsMethod(EnvOf(v), {}), EnvOf(v));
  };
  EXPECT_EQ(offered({{"TERM", "dumb"}, {"LANG", "C.UTF-8"}}), std::set<int>{});
  EXPECT_EQ(offered({{"TERM", "screen"}, {"LANG", "C.UTF-8"}, {"OLMA_DISPLAY_MODES", "2"}}),
            std::set<int>{2});
  EXPECT_EQ(offered({{"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"OLMA_GRAPHICS", "none"}}),
            std::set<int>{});
}

TEST(GraphicsPlacement, FourToThreeAsLargeAsFitsAndCentred) {
  GraphicsScreen s;
  s.SetMode(2);  // 640 x 200 is still shown 4:3
  struct Case {
    TerminalGeometry g;
    bool keepLastRow;
    int left, top, columns, rows;
  };
  const Case cases[] = {
      {{80, 25, 800, 500}, false, 7, 1, 67, 25},      {{80, 25, 800, 500}, true, 9, 1, 64, 24},
      {{80, 25, 0, 0}, false, 7, 1, 67, 25},  // unknown cells count as 8 x 16
      {{200, 50, 2000, 1000}, false, 34, 1, 133, 50}, {{80, 60, 800, 1200}, false, 1, 16, 80, 30},
  };
  for (const Case& c : cases) {
    const PicturePlacement p = PlacePicture(c.g, c.keepLastRow);
    EXPECT_EQ(p.left, c.left) << c.g.columns << "x" << c.g.rows;
    EXPECT_EQ(p.top, c.top) << c.g.columns << "x" << c.g.rows;
    EXPECT_EQ(p.columns, c.columns) << c.g.columns << "x" << c.g.rows;
    EXPECT_EQ(p.rows, c.rows) << c.g.columns << "x" << c.g.rows;
    EXPECT_NEAR(static_cast<double>(p.pixelWidth) / p.pixelHeight, 4.0 / 3.0, 0.01);
  }
}

// The sixel image at the frame's own size, decoded by libsixel, is the frame pixel for pixel
// (within the rounding of sixel's percentage colour scale).
TEST(GraphicsSixel, DecodesToTheFramePixelForPixel) {
  TempDir dir;
  for (int mode : {12, 9, 2}) {
    const GraphicsScreen frame = TestFrame(mode);
    const std::string sixel = EncodeSixel(frame, frame.width(), frame.height());
    ASSERT_EQ(sixel.rfind("\x1bP", 0), 0u);
    ASSERT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
    const std::string in = dir.Write("frame.six", sixel);
    const std::string out = dir.str() + "frame.png";
    const std::string command = "sixel2png -i '" + in + "' -o '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "sixel2png (libsixel-bin) failed";
    Image image;
    ASSERT_TRUE(DecodePng(ReadFile(out), image));
    ASSERT_EQ(image.width, frame.width());
    // A height that is not a whole number of six-row bands is padded with colour 0.
    ASSERT_EQ(image.height, (frame.height() + 5) / 6 * 6);
    int bad = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const Rgb want = y < frame.height() ? frame.ColourOf(frame.Pixel(x, y)) : frame.ColourOf(0);
        const Rgb got = image.At(x, y);
        if (std::abs(want.r - got.r) > 3 || std::abs(want.g - got.g) > 3 ||
            std::abs(want.b - got.b) > 3) {
          if (++bad < 5)
            ADD_FAILURE() << "mode " << mode << " pixel " << x << "," << y << " want "
                          << int(want.r) << " " << int(want.g) << " " << int(want.b) << " got "
                          << int(got.r) << " " << int(got.g) << " " << int(got.b);
        }
      }
    }
    EXPECT_EQ(bad, 0) << "mode " << mode;
  }
}

TEST(GraphicsSixel, ShownFrameIsPlacedAndFitsTheRows) {
  const GraphicsScreen frame = TestFrame(12);
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSixel);
  const TerminalGeometry g{80, 25, 800, 500};
  const std::string first = encoder->Show(frame, g);
  EXPECT_EQ(first.find("\x1b[2J"), first.find("\x1b[0;30;40m") + 10) << "first frame clears";
  EXPECT_NE(first.find("\x1b[1;9H\x1bP"), std::string::npos);
  // Raster attributes: 640 x 480 pixels, within the 24 rows of 20 pixels above the last row.
  EXPECT_NE(first.find("\"1;1;640;480"), std::string::npos);
  const std::string second = encoder->Show(frame, g);
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos) << "later frames draw over the last one";
  EXPECT_EQ(encoder->Hide(g), "\x1b[0m\x1b[2J");
}

// Raster attributes "Pan;Pad;width;height of a sixel image.
void SixelRaster(const std::string& sixel, int& width, int& height) {
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sixel, m, std::regex("\"1;1;([0-9]+);([0-9]+)")));
  width = std::stoi(m[1]);
  height = std::stoi(m[2]);
}

// How a terminal draws a sixel image over what it shows. kBits: bits that are not set leave the
// pixel as it was (xterm, foot). kWholeBands: as konsole, whole six-row bands, where bits not
// set paint black, then the cursor goes to the row below the image's last, scrolling the screen
// when that is past the bottom row. kWholeCells: as mlterm, every cell the image touches (its
// raster or its lowest set pixel) is replaced, black below the image.
enum class SixelDrawing { kBits, kWholeBands, kWholeCells };

// A sixel terminal as far as pictures go: cursor moves, clearing and sixel images drawn at the
// cursor's cell.
class FakeSixelTerminal {
 public:
  explicit FakeSixelTerminal(const TerminalGeometry& g, SixelDrawing drawing = SixelDrawing::kBits)
      : drawing_(drawing),
        rows_(g.rows),
        cellWidth_(g.pixelWidth / g.columns),
        cellHeight_(g.pixelHeight / g.rows),
        width_(g.columns * cellWidth_),
        height_(g.rows * cellHeight_),
        pixels_(static_cast<std::size_t>(width_) * height_) {}

  void Feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes.compare(i, 2, "\x1b[") == 0) {
        std::size_t j = i + 2;
        while (j < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'))
          ++j;
        const std::string params = bytes.substr(i + 2, j - i - 2);
        if (bytes[j] == 'H') {
          row_ = std::atoi(params.c_str()) - 1;
          const std::size_t semi = params.find(';');
          column_ = semi == std::string::npos ? 0 : std::atoi(params.c_str() + semi + 1) - 1;
        } else if (bytes[j] == 'J') {
          std::fill(pixels_.begin(), pixels_.end(), Rgb{});
        }
        i = j + 1;
      } else if (bytes.compare(i, 2, "\x1bP") == 0) {
        const std::size_t st = bytes.find("\x1b\\", i);
        ASSERT_NE(st, std::string::npos);
        Sixel(bytes.substr(i + 2, st - i - 2));
        i = st + 2;
      } else {
        ++i;
      }
    }
  }
  Rgb At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  int images = 0;

 private:
  void Sixel(const std::string& body) {
    ++images;
    std::size_t i = body.find('q') + 1;
    std::map<int, Rgb> registers;
    int colour = 0, x = 0, band = 0;
    const int x0 = column_ * cellWidth_, y0 = row_ * cellHeight_;
    auto number = [&]() {
      int v = 0;
      while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])))
        v = v * 10 + (body[i++] - '0');
      return v;
    };
    int right = 0, rasterHeight = 0, lastSet = 0;
    std::vector<std::uint8_t> set;  // per band and column: the bits any colour set
    auto paint = [&](char ch, int count) {
      if (set.size() < static_cast<std::size_t>(band + 1) * width_)
        set.resize(static_cast<std::size_t>(band + 1) * width_);
      for (int k = 0; k < count; ++k, ++x)
        for (int bit = 0; bit < 6; ++bit) {
          const int px = x0 + x, py = y0 + band * 6 + bit;
          if (((ch - '?') >> bit & 1) && px < width_ && py < height_) {
            pixels_[static_cast<std::size_t>(py) * width_ + px] = registers[colour];
            lastSet = std::max(lastSet, band * 6 + bit + 1);
            set[static_cast<std::size_t>(band) * width_ + px] |=
                static_cast<std::uint8_t>(1 << bit);
          }
        }
      right = std::max(right, x);
    };
    while (i < body.size()) {
      const char ch = body[i];
      if (ch == '"') {
        ++i;
        for (int k = 0; k < 4; ++k) {
          const int v = number();
          if (k == 3) rasterHeight = v;
          if (i < body.size() && body[i] == ';') ++i;
        }
      } else if (ch == '#') {
        ++i;
        colour = number();
        if (i < body.size() && body[i] == ';') {
          ++i;
          number();
          int rgb[3];
          for (int& v : rgb) {
            ++i;
            v = number() * 255 / 100;
          }
          registers[colour] =
              Rgb{static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                  static_cast<std::uint8_t>(rgb[2])};
        }
      } else if (ch == '!') {
        ++i;
        const int count = number();
        paint(body[i++], count);
      } else if (ch == '$') {
        x = 0, ++i;
      } else if (ch == '-') {
        x = 0, ++band, ++i;
      } else {
        paint(ch, 1), ++i;
      }
    }
    const int bands = band + 1;
    if (drawing_ == SixelDrawing::kWholeCells) {
      const int extent = y0 + std::max(rasterHeight, lastSet);
      const int end = std::min((extent + cellHeight_ - 1) / cellHeight_ * cellHeight_, height_);
      for (int py = extent; py < end; ++py)
        for (int px = x0; px < std::min(x0 + right, width_); ++px)
          pixels_[static_cast<std::size_t>(py) * width_ + px] = Rgb{};
    }
    if (drawing_ != SixelDrawing::kWholeBands) return;
    for (int b = 0; b < bands; ++b)
      for (int px = x0; px < std::min(x0 + right, width_); ++px)
        for (int bit = 0; bit < 6; ++bit) {
          const int py = y0 + b * 6 + bit;
          const std::size_t at = static_cast<std::size_t>(b) * width_ + px;
          if (py < height_ && !(at < set.size() && (set[at] >> bit & 1)))
            pixels_[static_cast<std::size_t>(py) * width_ + px] = Rgb{};
        }
    const int below = row_ + (bands * 6 + cellHeight_ - 1) / cellHeight_;
    if (below >= rows_) Scroll(below - rows_ + 1);
  }

  void Scroll(int lines) {
    const auto shift = std::min(static_cast<std::ptrdiff_t>(lines) * cellHeight_ * width_,
                                static_cast<std::ptrdiff_t>(pixels_.size()));
    std::copy(pixels_.begin() + shift, pixels_.end(), pixels_.begin());
    std::fill(pixels_.end() - shift, pixels_.end(), Rgb{});
  }

  SixelDrawing drawing_;
  int rows_;
  int cellWidth_, cellHeight_, width_, height_;
  std::vector<Rgb> pixels_;
  int row_ = 0, column_ = 0;
};

// What the fake terminal shows after `frames` differs from a whole picture of the last frame
// (drawn on a terminal of its own) in this many pixels, anywhere on the glass.
int DiffersFromWholePicture(const FakeSixelTerminal& shown, const GraphicsScreen& last,
                            const TerminalGeometry& g) {
  FakeSixelTerminal whole(g);
  whole.Feed(MakeGraphicsEncoder(GraphicsMethod::kSixel)->Show(last, g));
  int differing = 0;
  for (int y = 0; y < g.rows * (g.pixelHeight / g.rows); ++y)
    for (int x = 0; x < g.columns * (g.pixelWidth / g.columns); ++x)
      differing += !(shown.At(x, y) == whole.At(x, y));
  return differing;
}

// A frame the terminal shows already is not sent again. Where the cell size is known a changed
// frame sends only its changed cell rows, which leave every other pixel as it was (cells whose
// height is no multiple of six included, in terminals that draw whole bands or whole cells too);
// without it a changed frame goes out whole. After the picture was taken away the same frame is
// sent again.
TEST(GraphicsSixel, OnlyTheChangedCellRowsAreSent) {
  // 8 x 16, 10 x 20, 6 x 13 (xterm's font), 7 x 17 and 8 x 17 (konsole's and foot's) cells.
  // Grown to whole bands for any terminal; as cell rows alone for those that draw only the bits.
  struct Terminal {
    SixelDrawing drawing;
    bool cellRows;
  };
  for (const Terminal kind : {Terminal{SixelDrawing::kBits, false},
                              {SixelDrawing::kWholeBands, false},
                              {SixelDrawing::kWholeCells, false},
                              {SixelDrawing::kBits, true},
                              {SixelDrawing::kWholeCells, true}})
    for (const TerminalGeometry g : {TerminalGeometry{80, 25, 640, 400},
                                     {80, 25, 800, 500},
                                     {80, 25, 484, 329},
                                     {80, 25, 560, 425},
                                     {80, 25, 642, 425}}) {
      SCOPED_TRACE(std::to_string(g.pixelWidth) + "x" + std::to_string(g.pixelHeight) +
                   ", drawing " + std::to_string(static_cast<int>(kind.drawing)) +
                   (kind.cellRows ? ", cell rows" : ""));
      GraphicsScreen frame = TestFrame(12);
      EncoderSettings settings;
      settings.sixelCellRows = kind.cellRows;
      auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSixel, settings);
      FakeSixelTerminal terminal(g, kind.drawing);
      const std::string full = encoder->Show(frame, g);
      int fullWidth = 0, fullHeight = 0;
      SixelRaster(full, fullWidth, fullHeight);
      terminal.Feed(full);
      EXPECT_EQ(encoder->Show(frame, g), "");
      // The strip's text, a line across two rows in the middle, and the bottom row's bar with a
      // pixel in the top row at once: each time the glass shows what a whole picture would.
      const std::vector<std::function<void(GraphicsScreen&)>> changes = {
          [](GraphicsScreen& s) { s.WriteText(1, 2, "Field was drawn !"); },
          [](GraphicsScreen& s) { s.Line(100, 233, 500, 250, 12); },
          [](GraphicsScreen& s) {
            s.FillRectangle(300, 465, 400, 479, 4);
            s.FillRectangle(7, 0, 7, 0, 0);
          },
          [](GraphicsScreen& s) { s.WriteText(30, 40, "\xDB\xDB\xDB"); }};
      for (const auto& change : changes) {
        change(frame);
        const std::string bytes = encoder->Show(frame, g);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "drawn over the shown frame";
        int width = 0, height = 0;
        SixelRaster(bytes, width, height);
        EXPECT_EQ(width, fullWidth);
        EXPECT_LT(height, fullHeight / 2) << "only the rows that changed";
        EXPECT_EQ(height % (g.pixelHeight / g.rows), 0) << "whole cell rows";
        EXPECT_TRUE(kind.cellRows || height % 6 == 0) << "whole bands";
        terminal.Feed(bytes);
        EXPECT_EQ(DiffersFromWholePicture(terminal, frame, g), 0);
      }
    }
  GraphicsScreen frame = TestFrame(12);
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSixel);
  const TerminalGeometry unknown{80, 25, 0, 0};
  encoder->Show(frame, unknown);
  frame.WriteText(1, 2, "Field was drawn !");
  const std::string changed = encoder->Show(frame, unknown);
  EXPECT_NE(changed.find("\x1b[1;9H\x1bP"), std::string::npos) << changed.substr(0, 40);
  EXPECT_NE(changed.find("\"1;1;512;384"), std::string::npos) << "whole without the cell size";
  encoder->Hide(unknown);
  EXPECT_NE(encoder->Show(frame, unknown).find("\"1;1;512;384"), std::string::npos);
}

TEST(GraphicsPng, EncodesExactPixelsAndReplacesFiles) {
  TempDir dir;
  for (int mode : {2, 8, 9, 11, 12}) {
    const GraphicsScreen frame = TestFrame(mode);
    Image image;
    const std::string png = EncodePng(frame);
    // A 4-bit palette image: the screen's 16 colours exactly, at a fraction of RGB's size.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png[24], 4) << "bit depth";
    EXPECT_EQ(png[25], 3) << "palette colour type";
    ASSERT_TRUE(DecodePng(png, image));
    ASSERT_EQ(image.width, frame.width());
    ASSERT_EQ(image.height, frame.height());
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
        ASSERT_EQ(image.At(x, y), frame.ColourOf(frame.Pixel(x, y)))
            << mode << " " << x << "," << y;
  }
  // An odd width packs its last pixel alone into the row's last byte.
  {
    const GraphicsScreen frame = TestFrame(12);
    const std::vector<std::uint8_t> scaled = ScalePicture(frame, 333, 251);
    Image image;
    ASSERT_TRUE(DecodePng(EncodePng(frame, 333, 251), image));
    ASSERT_EQ(image.width, 333);
    for (int y = 0; y < 251; ++y)
      for (int x = 0; x < 333; ++x)
        ASSERT_EQ(image.At(x, y), frame.ColourOf(scaled[static_cast<std::size_t>(y) * 333 + x]))
            << x << "," << y;
  }
  const std::string path = dir.Write("d505_201.png", "an older picture");
  const GraphicsScreen frame = TestFrame(9);
  ASSERT_TRUE(WritePng(frame, path));
  EXPECT_EQ(ReadFile(path), EncodePng(frame));
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1) << "no temporary file left behind";
  EXPECT_FALSE(WritePng(frame, dir.str() + "no such folder/x.png"));
  EXPECT_FALSE(WritePng(GraphicsScreen{}, dir.str() + "inactive.png"));
}

TEST(GraphicsKitty, ChunkedPngPlacedInCells) {
  const GraphicsScreen frame = TestFrame(12);
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kKitty);
  // A terminal that does not say its pixel size: the frame's own PNG stretched over the cells.
  const TerminalGeometry g{80, 25, 0, 0};
  const std::string out = encoder->Show(frame, g);
  EXPECT_NE(out.find("\x1b[1;7H\x1b_G"), std::string::npos);
  const std::regex chunk("\x1b_G([^;]*);([^\x1b]*)\x1b\\\\");
  std::string payload;
  int count = 0;
  std::string lastKeys;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), chunk); it != std::sregex_iterator();
       ++it) {
    const std::string keys = (*it)[1], data = (*it)[2];
    if (keys.find("a=d") != std::string::npos) continue;
    if (count == 0) {
      for (const char* k : {"a=T", "f=100", "c=67", "r=25", "m=1", "q=2"})
        EXPECT_NE(keys.find(k), std::string::npos) << k << " in " << keys;
    } else {
      EXPECT_TRUE(keys == "m=1" || keys == "m=0") << keys;
    }
    EXPECT_LE(data.size(), 4096u);
    payload += data;
    lastKeys = keys;
    ++count;
  }
  EXPECT_GT(count, 1);
  EXPECT_EQ(lastKeys, "m=0");
  EXPECT_EQ(DecodeBase64(payload), EncodePng(frame));
  // The same frame again is already shown: nothing goes out.
  EXPECT_EQ(encoder->Show(frame, g), "");
  // The next frame replaces this one; Hide deletes every image.
  GraphicsScreen changed = frame;
  changed.WriteText(1, 2, "Field was drawn !");
  const std::string next = encoder->Show(changed, g);
  EXPECT_NE(next.find("a=d,d=I,q=2,i=1"), std::string::npos);
  EXPECT_NE(encoder->Hide(g).find("\x1b_Ga=d,d=A"), std::string::npos);
}

TEST(GraphicsITerm2, InlineFileOfThePng) {
  const GraphicsScreen frame = TestFrame(9);
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kITerm2);
  const std::string out = encoder->Show(frame, TerminalGeometry{80, 25, 0, 0});
  const std::string head = "\x1b]1337;File=inline=1;size=";
  const std::size_t at = out.find(head);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.find("\x1b[1;9H"), at - 6);
  const std::size_t colon = out.find(':', at);
  const std::string keys = out.substr(at, colon - at);
  EXPECT_NE(keys.find(";width=64;height=24;preserveAspectRatio=0"), std::string::npos) << keys;
  ASSERT_EQ(out.back(), '\a');
  EXPECT_EQ(DecodeBase64(out.substr(colon + 1, out.size() - colon - 2)), EncodePng(frame));
  // A frame the terminal shows already is not sent again; a changed one is, and after the
  // picture was taken away the same one is too.
  const TerminalGeometry g{80, 25, 0, 0};
  EXPECT_EQ(encoder->Show(frame, g), "");
  GraphicsScreen changed = frame;
  changed.WriteText(1, 2, "Field was drawn !");
  EXPECT_NE(encoder->Show(changed, g).find(head), std::string::npos);
  encoder->Hide(g);
  EXPECT_NE(encoder->Show(changed, g).find(head), std::string::npos);
}

TEST(GraphicsSymbols, NarrowSymbolsPlacedRowByRow) {
  const GraphicsScreen frame = TestFrame(12);
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
  const TerminalGeometry g{100, 30, 0, 0};
  // The whole terminal, in the text screen's shape within a twentieth.
  const int top = 1, left = 1, columns = 100, rows = 30;
  const std::string out = encoder->Show(frame, g);
  EXPECT_EQ(out.find('\n'), std::string::npos) << "rows are placed, never line-fed";
  for (int r = 0; r < rows; ++r) {
    const std::string move = "\x1b[" + std::to_string(top + r) + ";" + std::to_string(left) + "H";
    EXPECT_NE(out.find(move), std::string::npos) << move.substr(1);
  }
  // Only 16-colour SGR, and only characters one cell wide everywhere.
  // The art reaches the bottom-right cell, written with auto-wrap off.
  const std::string text =
      std::regex_replace(out, std::regex("\x1b\\[(\\?7[hl]|[0-9;]*[mHJ])"), "");
  const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), sgr); it != std::sregex_iterator();
       ++it) {
    std::string params = (*it)[1];
    std::size_t pos = 0;
    while (pos <= params.size()) {
      std::size_t semi = params.find(';', pos);
      if (semi == std::string::npos) semi = params.size();
      const std::string n = params.substr(pos, semi - pos);
      if (!n.empty()) {
        const int v = std::stoi(n);
        EXPECT_TRUE(v == 0 || v == 1 || v == 7 || v == 22 || v == 27 || v == 39 || v == 49 ||
                    (v >= 30 && v <= 37) || (v >= 40 && v <= 47) || (v >= 90 && v <= 97))
            << "SGR " << v;
      }
      pos = semi + 1;
    }
  }
  int cells = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    ++cells;
    // Braille dots, or the characters of the screen's text line.
    EXPECT_TRUE((cp >= U' ' && cp < 0x7F) || (cp >= 0x2500 && cp <= 0x259F) ||
                (cp >= 0x2800 && cp <= 0x28FF))
        << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_EQ(cells, columns * rows);
}

TEST(GraphicsNone, NothingIsSent) {
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kNone);
  EXPECT_EQ(encoder->Show(TestFrame(2), TerminalGeometry{}), "");
}

}  // namespace
}  // namespace olma::test

namespace olma::test {
namespace {

TEST(GraphicsDetection, SixelLimitsAndColourRegistersFromXtsmgraphics) {
  struct Case {
    std::string bytes;
    int width, height, registers;
    bool sixel;
  };
  const Case cases[] = {
      {"\x1b[?2;0;1000;1000S\x1b[?1;0;1024S\x1b[?63;1;2;4;6c", 1000, 1000, 1024, true},
      {"\x1b[?1;0;16S\x1b[?2;0;800;480S\x1b[?63;4c", 800, 480, 16, true},
      // Refused (status 3) or an error in the item (1): no limits known.
      {"\x1b[?2;3;0S\x1b[?1;1;0S\x1b[?62;4c", 0, 0, 0, true},
      {"\x1b[?2;0;0;0S\x1b[?1;0;0S\x1b[?1;2c", 0, 0, 0, false},
      {"\x1b[?1;2c", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    std::string rest;
    const TerminalAnswers a = ParseGraphicsAnswers(c.bytes, rest);
    EXPECT_TRUE(a.answered) << c.bytes.substr(1);
    EXPECT_EQ(a.sixelMaxWidth, c.width) << c.bytes.substr(1);
    EXPECT_EQ(a.sixelMaxHeight, c.height) << c.bytes.substr(1);
    EXPECT_EQ(a.colourRegisters, c.registers) << c.bytes.substr(1);
    EXPECT_EQ(a.sixel, c.sixel) << c.bytes.substr(1);
    EXPECT_EQ(rest, "") << c.bytes.substr(1);
    EXPECT_TRUE(GraphicsAnswersComplete(c.bytes)) << c.bytes.substr(1);
  }
  // The XTSMGRAPHICS answers alone do not end the round: DA1 does.
  EXPECT_FALSE(GraphicsAnswersComplete("\x1b[?2;0;1000;1000S\x1b[?1;0;16S"));

  // The limit used: the answer, 1000 x 1000 without one, never beyond the sane cap.
  struct Limit {
    int answeredWidth, answeredHeight, width, height;
  };
  const Limit limits[] = {{0, 0, 1000, 1000},
                          {800, 480, 800, 480},
                          {2000, 1500, 2000, 1500},
                          {100000, 100000, kSaneSixelLimit, kSaneSixelLimit}};
  for (const Limit& l : limits) {
    TerminalAnswers a;
    a.sixelMaxWidth = l.answeredWidth;
    a.sixelMaxHeight = l.answeredHeight;
    int w = 0, h = 0;
    SixelLimits(a, w, h);
    EXPECT_EQ(w, l.width) << l.answeredWidth;
    EXPECT_EQ(h, l.height) << l.answeredWidth;
  }
}

TEST(GraphicsDetection, LateAnswersAreMergedAndSayWhetherAnythingChanged) {
  TerminalAnswers a;  // nothing came within the time limit
  EXPECT_FALSE(MergeGraphicsAnswers("", a));
  EXPECT_TRUE(MergeGraphicsAnswers("\x1b[?2;0;1000;1000S", a));
  EXPECT_EQ(a.sixelMaxWidth, 1000);
  EXPECT_TRUE(MergeGraphicsAnswers("\x1b[?62;4;22c", a));
  EXPECT_TRUE(a.sixel);
  EXPECT_EQ(a.deviceAttributes, "62;4;22");
  EXPECT_FALSE(MergeGraphicsAnswers("\x1b[?62;4;22c", a)) << "the same answer again";
  EXPECT_TRUE(MergeGraphicsAnswers("\x1b_Gi=31;OK\x1b\\", a));
  EXPECT_TRUE(a.kitty);
  EXPECT_EQ(a.sixelMaxWidth, 1000) << "earlier answers stay";
  const Vars xterm = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
  EXPECT_EQ(ChooseGraphicsMethod(EnvOf(xterm), a), GraphicsMethod::kKitty);
}

TEST(GraphicsDetection, FewColourRegistersOfferOnlyTheModesThatFit) {
  auto answered = [](int registers) {
    TerminalAnswers a;
    a.answered = a.sixel = true;
    a.colourRegisters = registers;
    return a;
  };
  const std::set<int> all = {2, 8, 9, 11, 12};
  struct Case {
    GraphicsMethod method;
    int registers;
    std::set<int> modes;
  };
  const Case cases[] = {
      {GraphicsMethod::kSixel, 0, all},      // no answer: the usual 16 are assumed
      {GraphicsMethod::kSixel, 16, all},     // a VT340
      {GraphicsMethod::kSixel, 1024, all},   // xterm
      {GraphicsMethod::kSixel, 4, {2, 11}},  // a VT330's four greys: two-colour modes
      {GraphicsMethod::kSixel, 2, {2, 11}},  //
      {GraphicsMethod::kKitty, 4, all},      // registers are sixel's only
      {GraphicsMethod::kSymbols, 4, all},    //
  };
  for (const Case& c : cases)
    EXPECT_EQ(OfferedModes(c.method, EnvOf({}), answered(c.registers)), c.modes)
        << GraphicsMethodName(c.method) << " " << c.registers;
  Vars limited = {{"OLMA_DISPLAY_MODES", "11 12"}};
  EXPECT_EQ(OfferedModes(GraphicsMethod::kSixel, EnvOf(limited), answered(4)), std::set<int>{11});
}

// xterm draws nothing for a sixel image larger than its limit: with 10x20 cells at 150x48 the
// picture would be 1253 x 936.
TEST(GraphicsSixel, NeverLargerThanTheTerminalsLimit) {
  const GraphicsScreen frame = TestFrame(12);
  struct Case {
    TerminalGeometry g;
    int maxWidth, maxHeight;  // the limit the terminal stated (or the default)
    int width, height;        // the raster sent
  };
  const Case cases[] = {
      {{150, 48, 1500, 960}, 1000, 1000, 1000, 750}, {{150, 48, 1500, 960}, 800, 480, 638, 480},
      {{150, 48, 1500, 960}, 2000, 2000, 1250, 936},  // within a large limit: the placed size
      {{80, 25, 800, 500}, 1000, 1000, 640, 480},     // a picture within the limit is unchanged
      {{80, 25, 480, 325}, 1000, 1000, 414, 312},     // xterm's 6x13 font
  };
  for (const Case& c : cases) {
    EncoderSettings settings;
    settings.sixelMaxWidth = c.maxWidth;
    settings.sixelMaxHeight = c.maxHeight;
    auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSixel, settings);
    const std::string out = encoder->Show(frame, c.g);
    int w = 0, h = 0;
    SixelRaster(out, w, h);
    EXPECT_EQ(w, c.width) << c.g.columns << "x" << c.g.rows << " limit " << c.maxWidth;
    EXPECT_EQ(h, c.height) << c.g.columns << "x" << c.g.rows << " limit " << c.maxWidth;
    EXPECT_LE(w, c.maxWidth);
    EXPECT_LE(h, c.maxHeight);
    // Centred in the rows above the last one.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\x1b\\[([0-9]+);([0-9]+)H\x1bP")));
    const int cellW = c.g.pixelWidth / c.g.columns, cellH = c.g.pixelHeight / c.g.rows;
    const int left = (std::stoi(m[2]) - 1) * cellW, top = (std::stoi(m[1]) - 1) * cellH;
    EXPECT_NEAR(left + w / 2, c.g.pixelWidth / 2, cellW) << c.g.columns << " " << c.maxWidth;
    EXPECT_NEAR(top + h / 2, (c.g.rows - 1) * cellH / 2, cellH) << c.g.columns << " " << c.maxWidth;
  }
}

// A terminal may report any pixel size up to 65535 x 65535 (and any sixel limit): every method
// keeps the picture, and so the bytes of a frame and the work behind them, small. The sixel
// raster stays within the sane cap, kitty and iTerm2 get at most the frame's own PNG, and
// symbol art stays within twice the 80 x 25 area.
TEST(GraphicsBounds, AHugePixelSizeKeepsEveryFrameSmall) {
  const GraphicsScreen frame = TestFrame(12);
  const TerminalGeometry huge[] = {{80, 25, 65535, 65535},
                                   {65535, 65535, 65535, 65535},
                                   {1, 1, 65535, 65535},
                                   {300, 100, 65535, 1000}};
  TerminalAnswers stated;
  stated.sixel = stated.answered = true;
  stated.sixelMaxWidth = stated.sixelMaxHeight = 65535;
  EncoderSettings fromAnswers;
  SixelLimits(stated, fromAnswers.sixelMaxWidth, fromAnswers.sixelMaxHeight);
  EncoderSettings unchecked;  // the encoder holds to the cap even when given more
  unchecked.sixelMaxWidth = unchecked.sixelMaxHeight = 65535;
  for (const TerminalGeometry& g : huge) {
    SCOPED_TRACE(std::to_string(g.columns) + "x" + std::to_string(g.rows) + " cells, " +
                 std::to_string(g.pixelWidth) + "x" + std::to_string(g.pixelHeight) + " pixels");
    for (const EncoderSettings& settings : {fromAnswers, unchecked}) {
      const std::string sixel =
          MakeGraphicsEncoder(GraphicsMethod::kSixel, settings)->Show(frame, g);
      int w = 0, h = 0;
      SixelRaster(sixel, w, h);
      EXPECT_GT(w, 0);
      EXPECT_LE(w, kSaneSixelLimit);
      EXPECT_LE(h, kSaneSixelLimit);
      EXPECT_LT(sixel.size(), 4u << 20);
    }
    for (const GraphicsMethod method : {GraphicsMethod::kKitty, GraphicsMethod::kITerm2}) {
      SCOPED_TRACE(GraphicsMethodName(method));
      const std::string out = MakeGraphicsEncoder(method)->Show(frame, g);
      EXPECT_LT(out.size(), 4 * EncodePng(frame).size());
      // The PNG inside: the chunks' payloads for kitty, the inline file for iTerm2.
      std::string payload;
      if (method == GraphicsMethod::kKitty) {
        const std::regex chunk("\x1b_G[^;]*;([^\x1b]*)\x1b\\\\");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), chunk);
             it != std::sregex_iterator(); ++it)
          payload += (*it)[1];
      } else {
        const std::size_t colon = out.find(':', out.find("File="));
        ASSERT_NE(colon, std::string::npos);
        payload = out.substr(colon + 1, out.size() - colon - 2);
      }
      Image image;
      ASSERT_TRUE(DecodePng(DecodeBase64(payload), image));
      EXPECT_LE(image.width, 640);
      EXPECT_LE(image.height, 480);
    }
    const std::string symbols = MakeGraphicsEncoder(GraphicsMethod::kSymbols)->Show(frame, g);
    EXPECT_LT(symbols.size(), 64u << 10);
  }
}

// kitty as far as images go: transmitted images by id (a=T), root-frame edits of a shown image
// at their pixel offset (a=f,r=1), deletion; the picture shown is the newest image left.
struct FakeKitty {
  std::map<int, Image> images;
  int newest = 0, edits = 0;
  void Feed(const std::string& bytes) {
    const std::regex chunk("\x1b_G([^;]*);([^\x1b]*)\x1b\\\\");
    std::string keys, payload;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), chunk);
         it != std::sregex_iterator(); ++it) {
      const std::string k = (*it)[1];
      if (k.find("a=d") != std::string::npos) {
        images.erase(Key(k, "i"));
        if (k.find("d=A") != std::string::npos) images.clear();
        continue;
      }
      if (k.find("a=") != std::string::npos) keys = k, payload.clear();
      // kitty misplaces an edit whose data comes in several chunks.
      if (k.find("a=f") != std::string::npos) {
        EXPECT_NE(k.find("m=0"), std::string::npos) << "an edit in one chunk: " << k;
      }
      payload += (*it)[2];
      if (k.find("m=0") == std::string::npos) continue;
      Image data;
      ASSERT_TRUE(DecodePng(DecodeBase64(payload), data));
      const int id = Key(keys, "i");
      if (keys.find("a=T") != std::string::npos) {
        images[id] = data;
        newest = id;
      } else {
        ASSERT_NE(keys.find("a=f,r=1"), std::string::npos) << keys;
        ASSERT_TRUE(images.count(id)) << "an edit of an image that is shown";
        Image& shown = images[id];
        const int x0 = Key(keys, "x");
        const int y0 = Key(keys, "y");
        ASSERT_LE(x0 + data.width, shown.width);
        ASSERT_LE(y0 + data.height, shown.height);
        for (int y = 0; y < data.height; ++y)
          for (int x = 0; x < data.width; ++x)
            for (int c = 0; c < 3; ++c)
              shown.rgb[(static_cast<std::size_t>(y0 + y) * shown.width + x0 + x) * 3 + c] =
                  data.rgb[(static_cast<std::size_t>(y) * data.width + x) * 3 + c];
        ++edits;
      }
    }
  }
  // The value of a numeric key such as i=2 in "a=T,i=2,q=2"; -1 without it.
  static int Key(const std::string& keys, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(keys, m, std::regex("(^|,)" + name + "=([0-9]+)"))) return -1;
    return std::stoi(m[2]);
  }
};

// In kitty a changed frame writes only its changed rows into the image shown, each edit in one
// chunk; what kitty then shows is the whole frame's picture, whether sent at the shown size or
// stretched over the cells. Terminals that may lack the edits get whole frames.
TEST(GraphicsKitty, ChangedRowsEditTheShownImage) {
  for (const TerminalGeometry g : {TerminalGeometry{80, 25, 480, 325}, {80, 25, 0, 0}}) {
    SCOPED_TRACE(g.pixelWidth);
    EncoderSettings settings;
    settings.kittyFrameEdits = true;
    auto encoder = MakeGraphicsEncoder(GraphicsMethod::kKitty, settings);
    GraphicsScreen frame = TestFrame(12);
    FakeKitty kitty;
    const std::string first = encoder->Show(frame, g);
    kitty.Feed(first);
    const std::vector<std::function<void(GraphicsScreen&)>> changes = {
        [](GraphicsScreen& s) { s.WriteText(1, 2, "Field was drawn !"); },
        [](GraphicsScreen& s) { s.Line(100, 233, 500, 250, 12); },
        [](GraphicsScreen& s) {
          s.FillRectangle(300, 465, 400, 479, 4);
          s.FillRectangle(7, 0, 7, 0, 0);
        }};
    for (const auto& change : changes) {
      change(frame);
      const std::string bytes = encoder->Show(frame, g);
      EXPECT_LT(bytes.size(), first.size());
      kitty.Feed(bytes);
      ASSERT_EQ(kitty.images.size(), 1u);
      // The picture a fresh encoder sends for this frame, decoded.
      FakeKitty whole;
      whole.Feed(MakeGraphicsEncoder(GraphicsMethod::kKitty)->Show(frame, g));
      const Image& shown = kitty.images.begin()->second;
      const Image& expected = whole.images.at(whole.newest);
      ASSERT_EQ(shown.width, expected.width);
      ASSERT_EQ(shown.height, expected.height);
      EXPECT_TRUE(shown.rgb == expected.rgb);
    }
    EXPECT_EQ(kitty.edits, 3);
    EXPECT_EQ(encoder->Show(frame, g), "");
  }
  GraphicsScreen frame = TestFrame(12);
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kKitty);
  const TerminalGeometry g{80, 25, 480, 325};
  encoder->Show(frame, g);
  frame.WriteText(1, 2, "Field was drawn !");
  EXPECT_EQ(encoder->Show(frame, g).find("a=f"), std::string::npos);
  EXPECT_FALSE(KittyFrameEdits(EnvOf({{"TERM", "xterm-256color"}})));
  EXPECT_TRUE(KittyFrameEdits(EnvOf({{"TERM", "xterm-kitty"}})));
  EXPECT_TRUE(KittyFrameEdits(EnvOf({{"TERM", "tmux-256color"}, {"KITTY_WINDOW_ID", "1"}})));
}

// konsole as far as kitty images go: each transmitted image (a=T) lies at the cursor's cell,
// later and higher-z ones over earlier ones; deletion by id frees it; edits of a shown image
// (a=f) are ignored. The picture shown is every image laid over the first one's cells.
struct FakeLayeredKitty {
  struct Laid {
    Image image;
    int row, column, z, order;
  };
  int cellWidth, cellHeight;
  std::map<int, Laid> images;
  int order = 0;
  void Feed(const std::string& bytes) {
    const std::regex sequence(
        "\x1b\\[([0-9]+);([0-9]+)H|\x1b_G([^;\x1b]*)(?:;([^\x1b]*))?\x1b\\\\");
    int row = 1, column = 1;
    std::string keys, payload;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sequence);
         it != std::sregex_iterator(); ++it) {
      if ((*it)[1].matched) {
        row = std::stoi((*it)[1]);
        column = std::stoi((*it)[2]);
        continue;
      }
      const std::string k = (*it)[3];
      if (k.find("a=d") != std::string::npos) {
        if (k.find("d=A") != std::string::npos) images.clear();
        images.erase(FakeKitty::Key(k, "i"));
        continue;
      }
      if (k.find("a=") != std::string::npos) keys = k, payload.clear();
      payload += (*it)[4];
      if (k.find("m=0") == std::string::npos || keys.find("a=T") == std::string::npos) continue;
      EXPECT_NE(keys.find("C=1"), std::string::npos) << keys;
      Laid laid{{}, row, column, std::max(FakeKitty::Key(keys, "z"), 0), order++};
      if (laid.z > 0) {
        EXPECT_EQ(keys.find("c="), std::string::npos) << "a piece stretched: " << keys;
      }
      ASSERT_TRUE(DecodePng(DecodeBase64(payload), laid.image));
      images[FakeKitty::Key(keys, "i")] = laid;
    }
  }
  // The images by z, then by the order they came in.
  std::vector<const Laid*> Stack() const {
    std::vector<const Laid*> stack;
    for (const auto& [id, laid] : images) stack.push_back(&laid);
    std::sort(stack.begin(), stack.end(), [](const Laid* a, const Laid* b) {
      return std::pair(a->z, a->order) < std::pair(b->z, b->order);
    });
    return stack;
  }
  Image Shown() const {
    const auto stack = Stack();
    if (stack.empty()) return {};
    Image shown = stack.front()->image;
    for (const Laid* laid : stack) {
      const int x0 = (laid->column - stack.front()->column) * cellWidth;
      const int y0 = (laid->row - stack.front()->row) * cellHeight;
      for (int y = 0; y < laid->image.height; ++y)
        for (int x = 0; x < laid->image.width; ++x) {
          EXPECT_TRUE(y0 + y < shown.height && x0 + x < shown.width) << "a piece past the picture";
          if (y0 + y >= shown.height || x0 + x >= shown.width) return shown;
          for (int c = 0; c < 3; ++c)
            shown.rgb[(static_cast<std::size_t>(y0 + y) * shown.width + x0 + x) * 3 + c] =
                laid->image.rgb[(static_cast<std::size_t>(y) * laid->image.width + x) * 3 + c];
        }
    }
    return shown;
  }
};

// konsole gets a changed frame's changed cell rows as images laid over the picture, one for each
// run of rows that differs from the last whole picture, the piece a run had before deleted: what
// it shows is the whole frame's picture, and no more than one piece lies over any cell. Where
// most of the picture changed, the cell size is unknown or the picture is shown more than twice
// its size, a whole picture replaces them all.
TEST(GraphicsKitty, KonsoleGetsChangedRowsLaidOverThePicture) {
  const std::vector<std::function<void(GraphicsScreen&)>> changes = {
      [](GraphicsScreen& s) { s.WriteText(29, 2, "Field was drawn !"); },
      [](GraphicsScreen& s) { s.Line(100, 233, 500, 250, 12); },
      [](GraphicsScreen& s) { s.WriteText(29, 2, "Field was drawn ?"); },
      [](GraphicsScreen& s) {
        s.FillRectangle(300, 465, 400, 479, 4);
        s.FillRectangle(7, 0, 7, 0, 0);
      },
      [](GraphicsScreen& s) { s.WriteText(29, 2, "                 "); },
      [](GraphicsScreen& s) { s.FillRectangle(0, 100, 639, 420, 3); },
      [](GraphicsScreen& s) { s.WriteText(29, 2, "Done"); }};
  struct Case {
    TerminalGeometry geometry;
    bool pieces;
  };
  // konsole's 8 x 17 cells: the picture reduced at 80 x 25, enlarged at 100 x 32 and 160 x 57;
  // at 250 x 70 it is stretched over its cells by the terminal.
  for (const Case& c : {Case{{80, 25, 642, 425}, true}, Case{{100, 32, 800, 544}, true},
                        Case{{160, 57, 1280, 969}, true}, Case{{250, 70, 2000, 1190}, false},
                        Case{{80, 25, 0, 0}, false}}) {
    SCOPED_TRACE(c.geometry.columns);
    EncoderSettings settings;
    settings.kittyPieces = true;
    auto encoder = MakeGraphicsEncoder(GraphicsMethod::kKitty, settings);
    const PicturePlacement p = PlacePicture(c.geometry, false);
    GraphicsScreen frame = TestFrame(12);
    FakeLayeredKitty konsole{p.cellWidth, p.cellHeight, {}};
    const std::string first = encoder->Show(frame, c.geometry);
    konsole.Feed(first);
    for (std::size_t i = 0; i < changes.size(); ++i) {
      SCOPED_TRACE(i);
      changes[i](frame);
      const std::string bytes = encoder->Show(frame, c.geometry);
      konsole.Feed(bytes);
      EXPECT_EQ(bytes.find("a=f"), std::string::npos);
      const bool wholeChange = i == 5;
      if (c.pieces && !wholeChange) {
        EXPECT_LT(bytes.size() * 4, first.size());
      }
      FakeLayeredKitty whole{p.cellWidth, p.cellHeight, {}};
      whole.Feed(MakeGraphicsEncoder(GraphicsMethod::kKitty, settings)->Show(frame, c.geometry));
      const Image shown = konsole.Shown(), expected = whole.Shown();
      ASSERT_EQ(shown.width, expected.width);
      ASSERT_EQ(shown.height, expected.height);
      if (c.pieces) {
        EXPECT_EQ(shown.width, p.pixelWidth);
        EXPECT_EQ(shown.height, p.pixelHeight);
      }
      EXPECT_TRUE(shown.rgb == expected.rgb);
      // The pieces lie side by side, never one over another, over a single picture.
      const auto stack = konsole.Stack();
      ASSERT_FALSE(stack.empty());
      EXPECT_EQ(stack.front()->z, 0);
      std::vector<int> cover(static_cast<std::size_t>(c.geometry.rows) + 1);
      for (std::size_t k = 1; k < stack.size(); ++k) {
        EXPECT_GT(stack[k]->z, 0);
        const int rows = (stack[k]->image.height + p.cellHeight - 1) / p.cellHeight;
        for (int r = stack[k]->row; r < stack[k]->row + rows; ++r) EXPECT_EQ(++cover.at(r), 1);
      }
      if (!c.pieces || wholeChange) {
        EXPECT_EQ(stack.size(), 1u);
      }
    }
    EXPECT_EQ(encoder->Show(frame, c.geometry), "");
  }
  EXPECT_TRUE(KittyPieces(EnvOf({{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "221203"}})));
  EXPECT_FALSE(KittyPieces(EnvOf({{"TERM", "xterm-256color"}})));
  // kitty started from a konsole keeps its own edits.
  EXPECT_FALSE(KittyPieces(EnvOf({{"TERM", "xterm-kitty"}, {"KONSOLE_VERSION", "221203"}})));
}

// Sixel rows go alone only to the terminals seen to keep the pixels below them; konsole, which
// sets TERM=xterm-256color and may inherit XTERM_VERSION from an xterm it was started in, and
// any other terminal get whole bands.
TEST(GraphicsSixel, CellRowsOnlyWhereTheTerminalKeepsUnsetPixels) {
  EXPECT_TRUE(SixelCellRows(EnvOf({{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}})));
  EXPECT_TRUE(SixelCellRows(EnvOf({{"TERM", "xterm"}, {"MLTERM", "3.9.3"}})));
  EXPECT_TRUE(SixelCellRows(EnvOf({{"TERM", "foot"}})));
  EXPECT_TRUE(SixelCellRows(EnvOf({{"TERM", "foot-direct"}})));
  EXPECT_FALSE(SixelCellRows(EnvOf({{"TERM", "footloose"}})));
  EXPECT_FALSE(SixelCellRows(EnvOf({{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "221203"}})));
  EXPECT_FALSE(SixelCellRows(EnvOf({{"TERM", "xterm-256color"},
                                    {"XTERM_VERSION", "XTerm(379)"},
                                    {"KONSOLE_VERSION", "221203"}})));
  EXPECT_FALSE(SixelCellRows(EnvOf({{"TERM", "xterm-256color"}})));
}

// Where the cell size is known and the picture is reduced, kitty and iTerm2 get it at the size
// it is shown, so their own scaling cannot lose thin strokes; enlarged, it goes as it is.
TEST(GraphicsKitty, SentAtTheShownPixelSizeWhenCellsAreKnown) {
  const GraphicsScreen frame = TestFrame(12);
  const TerminalGeometry g{80, 25, 480, 325};  // xterm-like 6 x 13 cells
  const PicturePlacement p = PlacePicture(g, false);
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kKitty);
  const std::string out = encoder->Show(frame, g);
  const std::regex chunk("\x1b_G([^;]*);([^\x1b]*)\x1b\\\\");
  std::string payload, first;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), chunk); it != std::sregex_iterator();
       ++it) {
    if (first.empty()) first = (*it)[1];
    payload += (*it)[2];
  }
  EXPECT_EQ(first.find("c="), std::string::npos) << first;
  EXPECT_EQ(first.find("r="), std::string::npos) << first;
  Image image;
  ASSERT_TRUE(DecodePng(DecodeBase64(payload), image));
  EXPECT_EQ(image.width, p.pixelWidth);
  EXPECT_EQ(image.height, p.pixelHeight);
  EXPECT_EQ(DecodeBase64(payload), EncodePng(frame, p.pixelWidth, p.pixelHeight));

  auto iterm = MakeGraphicsEncoder(GraphicsMethod::kITerm2);
  const std::string inline_ = iterm->Show(frame, g);
  const PicturePlacement q = PlacePicture(g, true);
  const std::string size = ";width=" + std::to_string(q.pixelWidth) +
                           "px;height=" + std::to_string(q.pixelHeight) + "px;";
  EXPECT_NE(inline_.find(size), std::string::npos) << size;
  const std::size_t colon = inline_.find(':', inline_.find("File="));
  ASSERT_TRUE(
      DecodePng(DecodeBase64(inline_.substr(colon + 1, inline_.size() - colon - 2)), image));
  EXPECT_EQ(image.width, q.pixelWidth);
  EXPECT_EQ(image.height, q.pixelHeight);

  // A larger window: the frame's own PNG, stretched over the cells.
  const TerminalGeometry large{150, 48, 1500, 960};
  const PicturePlacement r = PlacePicture(large, false);
  const std::string stretched = MakeGraphicsEncoder(GraphicsMethod::kKitty)->Show(frame, large);
  const std::string cells = "c=" + std::to_string(r.columns) + ",r=" + std::to_string(r.rows);
  EXPECT_NE(stretched.find(cells), std::string::npos) << cells;
  EXPECT_NE(stretched.find(Base64(EncodePng(frame)).substr(0, 4000)), std::string::npos);
}

// One cell of a colour-number picture as rows of '#' and '.'.
std::string CellShape(const std::vector<std::uint8_t>& image, int w, int x0, int x1, int y0,
                      int y1) {
  std::string shape;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) shape += image[static_cast<std::size_t>(y) * w + x] ? '#' : '.';
    shape += '\n';
  }
  return shape;
}

// The strip's text at the scale xterm's 6 x 13 font gives (640 x 480 shown as 416 x 312): each
// character cell drawn again keeps its strokes and gaps, while the drawing is scaled as before.
TEST(GraphicsScaling, ReducedTextCellsKeepTheirStrokes) {
  const int w = 416, h = 312;
  const std::string text = "Field was drawn ! <Esc> - Quit; Cancelled ! 0123456789 mwuil";
  GraphicsScreen s;
  s.SetMode(12);
  s.Line(0, 100, 639, 479, 7);
  s.Rectangle(10, 40, 629, 470, 15);
  s.SetTextColour(14);
  s.WriteText(1, 1, text);
  const std::vector<std::uint8_t> scaled = ScalePicture(s, w, h);
  const std::vector<std::uint8_t> plain = ScaleColours(s, w, h);
  // Below the text row nothing differs from the plain scaling (any lit pixel wins).
  const int textBottom = (14 * h + 479) / 480;
  for (int y = textBottom; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(scaled[y * w + x], plain[y * w + x]) << x << "," << y;

  // Each character's reduced shape, in the row's colour; distinct characters stay distinct.
  std::map<char, std::string> shapes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int x0 = static_cast<int>((i * 8 * w + 639) / 640);
    const int x1 = static_cast<int>(((i + 1) * 8 * w + 639) / 640);
    for (int y = 0; y < textBottom; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t v = scaled[y * w + x];
        ASSERT_TRUE(v == 0 || v == 14) << "only the text colour at " << x << "," << y;
      }
    // Width 5 or 6 depends on the column; compare shapes at width 5 (their first 5 columns
    // hold the glyph in both).
    shapes[text[i]] = CellShape(scaled, w, x0, x0 + 5, 0, textBottom);
  }
  std::map<std::string, char> seen;
  for (const auto& [ch, shape] : shapes) {
    if (ch == ' ') continue;
    auto [it, fresh] = seen.emplace(shape, ch);
    EXPECT_TRUE(fresh) << "'" << ch << "' looks like '" << it->second << "':\n" << shape;
  }
  // The dot of the i keeps its gap; w and m keep three strokes.
  auto strokes = [](const std::string& row) {
    int n = 0;
    for (std::size_t k = 0; k < row.size(); ++k)
      n += row[k] == '#' && (k == 0 || row[k - 1] != '#');
    return n;
  };
  auto rows = [](const std::string& shape) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t nl; (nl = shape.find('\n', at)) != std::string::npos; at = nl + 1)
      out.push_back(shape.substr(at, nl - at));
    return out;
  };
  bool gap = false;
  const std::vector<std::string> i = rows(shapes['i']);
  for (std::size_t r = 1; r + 1 < i.size(); ++r)
    if (i[r].find('#') == std::string::npos && i[r - 1].find('#') != std::string::npos &&
        i[r + 1].find('#') != std::string::npos)
      gap = true;
  EXPECT_TRUE(gap) << shapes['i'];
  for (char ch : {'w', 'm'}) {
    int most = 0;
    for (const std::string& row : rows(shapes[ch])) most = std::max(most, strokes(row));
    EXPECT_GE(most, 3) << ch << "\n" << shapes[ch];
  }
  // A picture that is not reduced is left to the plain scaling.
  EXPECT_EQ(ScalePicture(s, 640, 480), ScaleColours(s, 640, 480));
  EXPECT_EQ(ScalePicture(s, 1253, 940), ScaleColours(s, 1253, 940));
}

// Only cells that still show their character are drawn again: one a line has crossed since, and
// drawing that merely looks like a glyph, are scaled as pixels.
TEST(GraphicsScaling, OnlyCellsThatStillHoldTheirTextAreDrawnAgain) {
  const int w = 416, h = 312;
  GraphicsScreen s;
  s.SetMode(12);
  s.SetTextColour(15);
  s.WriteText(1, 1, "ABCD");
  s.Line(12, 0, 12, 13, 15);  // through the B
  // A full-width stroke on text row 3, the shape of a box-drawing character, but drawn.
  s.Line(16, 34, 23, 34, 15);
  ASSERT_FALSE(s.TextCell(1, 2).used);
  const std::vector<std::uint8_t> scaled = ScalePicture(s, w, h);
  const std::vector<std::uint8_t> plain = ScaleColours(s, w, h);
  auto same = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (scaled[y * w + x] != plain[y * w + x]) return false;
    return true;
  };
  const int rowBottom = (14 * h + 479) / 480;
  EXPECT_TRUE(same(6, 10, 0, rowBottom)) << "the crossed B";
  EXPECT_TRUE(same(0, w, rowBottom, h)) << "everything below the text";
  EXPECT_FALSE(same(0, 5, 0, rowBottom)) << "the A is drawn again";
}

// Undoes tmux's passthrough: the inner bytes of every DCS tmux; ... ST, ESC halved, and the bytes
// between them as they are.
struct Unwrapped {
  std::string outside;               // what tmux itself gets
  std::vector<std::string> through;  // what reaches the outer terminal, one per passthrough
};
Unwrapped Unwrap(const std::string& bytes) {
  Unwrapped u;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t start = bytes.find("\x1bPtmux;", at);
    if (start == std::string::npos) {
      u.outside += bytes.substr(at);
      break;
    }
    u.outside += bytes.substr(at, start - at);
    std::string inner;
    std::size_t i = start + 7;
    for (;; ++i) {
      if (i + 1 >= bytes.size()) {
        ADD_FAILURE() << "an unterminated passthrough";
        return u;
      }
      if (bytes[i] == '\x1b' && bytes[i + 1] == '\x1b') {
        inner += '\x1b';
        ++i;
      } else if (bytes[i] == '\x1b' && bytes[i + 1] == '\\') {
        break;
      } else if (bytes[i] == '\x1b') {
        ADD_FAILURE() << "a lone ESC inside the passthrough at " << i;
        return u;
      } else {
        inner += bytes[i];
      }
    }
    u.through.push_back(inner);
    at = i + 2;
  }
  return u;
}

TEST(TmuxPassthrough, WrappedByteForByte) {
  EXPECT_EQ(TmuxPassthrough("\x1bPq#0;2;0;0;0#0~-\x1b\\"),
            "\x1bPtmux;\x1b\x1bPq#0;2;0;0;0#0~-\x1b\x1b\\\x1b\\");
  EXPECT_EQ(TmuxPassthrough(""), "\x1bPtmux;\x1b\\");
  EXPECT_EQ(TmuxPassthrough("a\x1b\x1b"), "\x1bPtmux;a\x1b\x1b\x1b\x1b\x1b\\");
}

// Through tmux the encoder sends what it sends straight, except that each image goes to the outer
// terminal: in the passthrough, placed at the pane's place under a saved cursor. The blanking and
// clearing stay tmux's own.
TEST(TmuxPassthrough, SixelImagesGoOverThePane) {
  const TerminalGeometry g{80, 25, 480, 325};
  EncoderSettings straight;
  straight.sixelCellRows = true;
  EncoderSettings through = straight;
  through.tmuxPassthrough = true;
  through.paneTop = 2;
  through.paneLeft = 81;
  auto a = MakeGraphicsEncoder(GraphicsMethod::kSixel, straight);
  auto b = MakeGraphicsEncoder(GraphicsMethod::kSixel, through);
  GraphicsScreen frame = TestFrame(12);
  for (int step = 0; step < 3; ++step) {
    const std::string direct = a->Show(frame, g);
    const Unwrapped u = Unwrap(b->Show(frame, g));
    // The direct bytes are cursor moves each followed by its image.
    std::vector<std::string> images;
    std::string outside;
    std::size_t at = 0;
    for (std::size_t dcs; (dcs = direct.find("\x1bP", at)) != std::string::npos;) {
      const std::size_t move = direct.rfind("\x1b[", dcs);
      ASSERT_NE(move, std::string::npos);
      outside += direct.substr(at, move - at);
      const std::size_t st = direct.find("\x1b\\", dcs) + 2;
      images.push_back(direct.substr(move, st - move));
      at = st;
    }
    outside += direct.substr(at);
    EXPECT_EQ(u.outside, outside) << "step " << step;
    ASSERT_EQ(u.through.size(), images.size()) << "step " << step;
    for (std::size_t i = 0; i < images.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(images[i], m, std::regex("^\x1b\\[([0-9]+);([0-9]+)H")));
      const std::string moved = "\x1b[" + std::to_string(std::stoi(m[1]) + 2) + ";" +
                                std::to_string(std::stoi(m[2]) + 81) + "H";
      EXPECT_EQ(u.through[i],
                "\x1b"
                "7" +
                    moved + images[i].substr(m.length()) +
                    "\x1b"
                    "8")
          << "step " << step << " image " << i;
    }
    // The next frames change some rows, then none.
    if (step == 0) frame.FillRectangle(100, 200, 300, 230, 4);
  }
  EXPECT_EQ(b->Hide(g), a->Hide(g));
}

// tmux drops a passthrough longer than its buffer: a picture too long for one goes in bands of
// whole cell rows, each short enough, that together draw the picture.
TEST(TmuxPassthrough, ALongPictureGoesInBandsThatTmuxPasses) {
  GraphicsScreen noise;
  noise.SetMode(12);
  unsigned seed = 12345;
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) {
      seed = seed * 1103515245u + 12345u;
      noise.FillRectangle(x, y, x, y, static_cast<int>((seed >> 16) % 16));
    }
  const TerminalGeometry g{120, 48, 1200, 960};
  EncoderSettings through;
  through.sixelCellRows = true;
  through.tmuxPassthrough = true;
  const std::string bytes = MakeGraphicsEncoder(GraphicsMethod::kSixel, through)->Show(noise, g);
  const Unwrapped u = Unwrap(bytes);
  ASSERT_GE(u.through.size(), 2u) << bytes.size() << " bytes";
  FakeSixelTerminal shown(g), whole(g);
  for (const std::string& part : u.through) {
    EXPECT_LT(part.size() * 2, 1024u * 1024u) << "within tmux's buffer even with ESC doubled";
    ASSERT_EQ(part.substr(0, 2),
              "\x1b"
              "7");
    ASSERT_EQ(part.substr(part.size() - 2),
              "\x1b"
              "8");
    shown.Feed(part.substr(2, part.size() - 4));
  }
  whole.Feed(MakeGraphicsEncoder(GraphicsMethod::kSixel)->Show(noise, g));
  int differing = 0;
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 1200; ++x) differing += !(shown.At(x, y) == whole.At(x, y));
  EXPECT_EQ(differing, 0);
}

// Focus reports, which tmux sends when the pane is shown again, are replies, never keys.
TEST(TmuxDetection, FocusReportsAreNoKeys) {
  KeyDecoder decoder;
  const auto now = KeyDecoder::Clock::now();
  decoder.Feed("\x1b[Ia\x1b[O", now);
  EXPECT_EQ(decoder.TakeReply(), std::optional<std::string>("\x1b[I"));
  EXPECT_EQ(decoder.TakeReply(), std::optional<std::string>("\x1b[O"));
  const std::optional<Key> key = decoder.Next(now);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, Key::Char('a'));
  EXPECT_FALSE(decoder.Next(now).has_value());
}

}  // namespace
}  // namespace olma::test
