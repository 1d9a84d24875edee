// Showing the graphics screen on a terminal: detection, mode lists, placement, and the sixel,
// kitty, iTerm2 and symbol-art encodings checked by decoding them again.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/png.h"
#include "console/sixel.h"
#include "console/symbol_art.h"
#include "console/terminal_graphics.h"
#include "support/harness.h"

namespace olma::test {
namespace {

using Vars = std::map<std::string, std::string>;

GetEnv EnvOf(const Vars& vars) {
  return [vars](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

const char* Name(GraphicsMethod m) {
  switch (m) {
    case GraphicsMethod::kNone:
      return "none";
    case GraphicsMethod::kKitty:
      return "kitty";
    case GraphicsMethod::kSixel:
      return "sixel";
    case GraphicsMethod::kITerm2:
      return "iterm2";
    case GraphicsMethod::kSymbols:
      return "symbols";
  }
  return "?";
}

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
      {with(xterm, {{"OLMA_GRAPHICS", "sixel"}, {"TMUX", "x"}}), none, GraphicsMethod::kSixel},
      {with(xterm, {{"OLMA_GRAPHICS", "iterm2"}}), sixel, GraphicsMethod::kITerm2},
      {with(xterm, {{"OLMA_GRAPHICS", "symbols"}}), kitty, GraphicsMethod::kSymbols},
      {with(xterm, {{"OLMA_GRAPHICS", "auto"}}), sixel, GraphicsMethod::kSixel},
  };
  int n = 0;
  for (const Case& c : cases) {
    EXPECT_STREQ(Name(ChooseGraphicsMethod(EnvOf(c.vars), c.answers)), Name(c.method))
        << "case " << n;
    ++n;
  }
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
    const PicturePlacement p = PlacePicture(s, c.g, c.keepLastRow);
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

TEST(GraphicsPng, EncodesExactPixelsAndReplacesFiles) {
  TempDir dir;
  for (int mode : {2, 8, 9, 11, 12}) {
    const GraphicsScreen frame = TestFrame(mode);
    Image image;
    ASSERT_TRUE(DecodePng(EncodePng(frame), image));
    ASSERT_EQ(image.width, frame.width());
    ASSERT_EQ(image.height, frame.height());
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
        ASSERT_EQ(image.At(x, y), frame.ColourOf(frame.Pixel(x, y)))
            << mode << " " << x << "," << y;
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
  // The next frame replaces this one; Hide deletes every image.
  const std::string next = encoder->Show(frame, g);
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
}

TEST(GraphicsSymbols, NarrowSymbolsPlacedRowByRow) {
  const GraphicsScreen frame = TestFrame(12);
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kSymbols);
  const TerminalGeometry g{100, 30, 0, 0};
  const PicturePlacement p = PlacePicture(frame, g, false);
  const std::string out = encoder->Show(frame, g);
  EXPECT_EQ(out.find('\n'), std::string::npos) << "rows are placed, never line-fed";
  for (int r = 0; r < p.rows; ++r) {
    const std::string move =
        "\x1b[" + std::to_string(p.top + r) + ";" + std::to_string(p.left) + "H";
    EXPECT_NE(out.find(move), std::string::npos) << move.substr(1);
  }
  // Only 16-colour SGR, and only characters one cell wide everywhere.
  const std::string text = std::regex_replace(out, std::regex("\x1b\\[[0-9;]*[mHJ]"), "");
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
    const unsigned char b = text[i];
    char32_t cp = b;
    std::size_t n = 1;
    if (b >= 0xF0) {
      n = 4;
      cp = b & 7;
    } else if (b >= 0xE0) {
      n = 3;
      cp = b & 15;
    } else if (b >= 0xC0) {
      n = 2;
      cp = b & 31;
    }
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (text[i + k] & 63);
    i += n;
    ++cells;
    EXPECT_TRUE(cp == U' ' || (cp >= 0x2500 && cp <= 0x259F))
        << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_EQ(cells, p.columns * p.rows);
}

TEST(GraphicsNone, NothingIsSent) {
  auto encoder = MakeGraphicsEncoder(GraphicsMethod::kNone);
  EXPECT_EQ(encoder->Show(TestFrame(2), TerminalGeometry{}), "");
}

}  // namespace
}  // namespace olma::test
