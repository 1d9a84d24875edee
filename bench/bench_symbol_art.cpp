// Which symbols keep a wireframe: the golden pictures and drawings made by the drawing code,
// encoded on the 80 x 25 grid of the text screen with braille (2 x 4 dots), octants (2 x 4),
// sextants (2 x 3), quadrants (2 x 2), half blocks (1 x 2) and with libchafa in several settings,
// then rendered back to the screen's pixels and compared with them. Also the time per frame of
// the encoder the program uses, in full and when only the strip changed.
//
// Counters (all over the pixels outside the screen's text cells):
//   kept_pct     lit source pixels that are lit in the rendering
//   colour_pct   lit source pixels shown lit in their own palette colour
//   spill        lit rendered pixels per lit source pixel (1 is exact; more: thicker strokes)
//   false_pct    lit rendered cells without any lit source pixel
//   lost_pct     cells with lit source pixels that are rendered wholly dark
// Our encoders render a lit dot as its whole area (the share of lit pixels that "land in a lit
// dot"); braille and octants share the 2 x 4 grid, so they score alike and only the fonts decide
// between them. A dot is lit when any pixel under it is; the AtLeast variants ask for two or
// three. libchafa's cells are rendered through the 8 x 8 glyph bitmaps it chooses them by, its
// indexed colours as the VGA colours the same SGR shows on the text screen.

#include <benchmark/benchmark.h>
#include <chafa.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "bench_program.h"
#include "screen/headless.h"
#include "terminal/graphics_encoders.h"
#include "terminal/symbol_art.h"

namespace {

using olma::GraphicsScreen;
using olma::Rgb;

constexpr int kColumns = 80, kRows = 25;

// ---- source pictures ----------------------------------------------------------------------

GraphicsScreen FromPng(const std::string& name, int mode) {
  GraphicsScreen s;
  s.SetMode(mode);
  const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" /
                    "golden" / (name + ".png");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return s;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return s;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * s.width() + x) * 3;
      const Rgb c{rgb[at], rgb[at + 1], rgb[at + 2]};
      for (int k = 1; k < s.mode()->colours; ++k)
        if (s.ColourOf(k) == c) s.FillRectangle(x, y, x, y, k);
    }
  return s;
}

// A framed drawing of a wavy n x n surface by the drawing code, with its strip text.
GraphicsScreen Drawn(int n, int slot) {
  olma_bench::BenchSurface bench;
  olma_bench::FillWavySurface(bench, n, 9.0);
  olma::SurfaceRenderer& f = bench.surface;
  bench.Begin(slot, true);
  f.PrepareGrid(bench.set);
  f.geometry = olma::MakeGeometry(f.layout);
  GraphicsScreen& gs = bench.screen;
  gs.FillRectangle(0, f.layout.areaTop, 639, f.layout.areaBottom, 0);
  gs.Rectangle(0, f.layout.areaTop, 639, f.layout.areaBottom, f.FrameColour);
  f.ScaleSet(bench.set, bench.range);
  f.ProjectSet(bench.set);
  f.DrawSet(bench.set);
  gs.FillRectangle(0, 0, 639, f.layout.stripBottom, 0);
  gs.WriteText(1, 2, "<Esc> - Quit;   Drawing (201) ...   ");
  f.DrawProgressBar(0, 0, 20, 1);
  f.DrawProgressBar(30, 4 * n, 20, 0);
  return gs;
}

struct Source {
  std::string name;
  GraphicsScreen screen;
};

const std::vector<Source>& Sources() {
  static const std::vector<Source> sources = [] {
    std::vector<Source> s;
    s.push_back({"golden_framed_vga16", FromPng("drawing_framed_vga16", 12)});
    s.push_back({"golden_full_vga16", FromPng("drawing_full_vga16", 12)});
    s.push_back({"golden_framed_cga2", FromPng("drawing_framed_cga2", 2)});
    s.push_back({"golden_full_cga2", FromPng("drawing_full_cga2", 2)});
    s.push_back({"drawn_12x12_mode12", Drawn(12, 4)});
    s.push_back({"drawn_30x30_mode12", Drawn(30, 4)});
    s.push_back({"drawn_30x30_mode9", Drawn(30, 2)});
    s.push_back({"drawn_30x30_mode2", Drawn(30, 0)});
    return s;
  }();
  return sources;
}

// ---- renderings ---------------------------------------------------------------------------

// A rendering of the screen: per pixel the colour shown (palette number, or -1 for a colour
// outside the palette that is not black, -2 for black).
using Rendering = std::vector<int>;

int CellTop(const GraphicsScreen& s, int row) {
  return row * s.height() / kRows;
}

// Our encoders: cells of dx x dy sub-cells, each lit when any pixel under it is, in the cell's
// most common colour.
Rendering RenderGrid(const GraphicsScreen& s, int dx, int dy, int least = 1) {
  Rendering out(s.pixels().size(), -2);
  const int w = s.width(), h = s.height();
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const int x0 = column * 8, y0 = CellTop(s, row), y1 = CellTop(s, row + 1);
      std::array<int, 16> count{};
      std::vector<int> lit(static_cast<std::size_t>(dx * dy));
      auto sub = [&](int x, int y) { return ((y - y0) * dy / (y1 - y0)) * dx + (x - x0) * dx / 8; };
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x0 + 8; ++x)
          if (const int c = s.Pixel(x, y)) {
            ++count[c];
            ++lit[sub(x, y)];
          }
      // A dot needs `least` lit pixels, but a cell with any keeps its fullest dot.
      const int most = *std::max_element(lit.begin(), lit.end());
      for (int& n : lit) n = n >= least || (n > 0 && n == most);
      int best = 0;
      for (int c = 1; c < 16; ++c)
        if (count[c] > count[best]) best = c;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x0 + 8; ++x)
          if (lit[sub(x, y)]) out[static_cast<std::size_t>(y) * w + x] = best;
    }
  (void)h;
  return out;
}

int PaletteOf(const GraphicsScreen& s, std::uint32_t rgb) {
  const Rgb c{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
              static_cast<std::uint8_t>(rgb)};
  for (int k = 0; k < s.mode()->colours; ++k)
    if (s.ColourOf(k) == c) return k == 0 ? -2 : k;
  return (c.r > 24 || c.g > 24 || c.b > 24) ? -1 : -2;
}

// Packed RGB of the VGA colour that an ANSI colour index stands for; -1 for none.
gint VgaOfAnsi(gint ansi) {
  static constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi < 0 || ansi > 15) return -1;
  const Rgb c = olma::VgaPalette()[kPcOfAnsi[ansi & 7] + (ansi & 8)];
  return (c.r << 16) | (c.g << 8) | c.b;
}

struct ChafaSetting {
  ChafaCanvasMode mode;
  ChafaSymbolTags tags;
  ChafaSymbolTags without;
};

Rendering RenderChafa(const GraphicsScreen& s, const ChafaSetting& setting) {
  std::vector<std::uint8_t> rgba(s.pixels().size() * 4);
  for (std::size_t i = 0; i < s.pixels().size(); ++i) {
    const Rgb c = s.ColourOf(s.pixels()[i]);
    rgba[i * 4] = c.r;
    rgba[i * 4 + 1] = c.g;
    rgba[i * 4 + 2] = c.b;
    rgba[i * 4 + 3] = 255;
  }
  // As the program holds libchafa to: at most two worker threads.
  chafa_set_n_threads(2);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(symbols, setting.tags);
  chafa_symbol_map_remove_by_tags(symbols, setting.without);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_canvas_mode(config, setting.mode);
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_canvas_config_set_geometry(config, kColumns, kRows);
  chafa_canvas_config_set_work_factor(config, 1.0f);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), s.width(),
                               s.height(), s.width() * 4);
  Rendering out(s.pixels().size(), -2);
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const gunichar ch = chafa_canvas_get_char_at(canvas, column, row);
      gint fg = 0, bg = 0;
      if (setting.mode == CHAFA_CANVAS_MODE_TRUECOLOR) {
        chafa_canvas_get_colors_at(canvas, column, row, &fg, &bg);
      } else {
        // Indexed modes: the terminal shows the ANSI colour as the text screen's colour of the
        // same SGR, so take it as that VGA colour.
        chafa_canvas_get_raw_colors_at(canvas, column, row, &fg, &bg);
        fg = VgaOfAnsi(fg);
        bg = VgaOfAnsi(bg);
      }
      gpointer pixels = nullptr;
      gint gw = 0, gh = 0, stride = 0;
      const bool glyph = chafa_symbol_map_get_glyph(symbols, ch, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                                    &pixels, &gw, &gh, &stride);
      const int f = fg < 0 ? -2 : PaletteOf(s, static_cast<std::uint32_t>(fg));
      const int b = bg < 0 ? -2 : PaletteOf(s, static_cast<std::uint32_t>(bg));
      const int x0 = column * 8, y0 = CellTop(s, row), y1 = CellTop(s, row + 1);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x0 + 8; ++x) {
          bool ink = ch != ' ';
          if (glyph && gw > 0 && gh > 0) {
            const int gx = (x - x0) * gw / 8, gy = (y - y0) * gh / (y1 - y0);
            ink = static_cast<const std::uint8_t*>(pixels)[gy * stride + gx * 4 + 3] > 127 &&
                  static_cast<const std::uint8_t*>(pixels)[gy * stride + gx * 4] > 127;
          }
          out[static_cast<std::size_t>(y) * s.width() + x] = ink ? f : b;
        }
      g_free(pixels);
    }
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
  return out;
}

// ---- comparison ---------------------------------------------------------------------------

struct Scores {
  double litSource = 0, kept = 0, colour = 0, litRendered = 0;
  double cells = 0, falseCells = 0, sourceCells = 0, lostCells = 0;
};

void Compare(const GraphicsScreen& s, const Rendering& r, Scores& total) {
  const olma::SymbolArt art = olma::DrawSymbolArt(s);
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      if (art.At(row, column).text) continue;
      bool sourceLit = false, renderedLit = false;
      for (int y = CellTop(s, row); y < CellTop(s, row + 1); ++y)
        for (int x = column * 8; x < column * 8 + 8; ++x) {
          const int c = s.Pixel(x, y);
          const int shown = r[static_cast<std::size_t>(y) * s.width() + x];
          const bool lit = shown != -2;
          sourceLit |= c != 0;
          renderedLit |= lit;
          if (lit) ++total.litRendered;
          if (c == 0) continue;
          ++total.litSource;
          if (lit) ++total.kept;
          if (shown == c) ++total.colour;
        }
      if (renderedLit) ++total.cells;
      if (renderedLit && !sourceLit) ++total.falseCells;
      if (sourceLit) ++total.sourceCells;
      if (sourceLit && !renderedLit) ++total.lostCells;
    }
}

void Report(benchmark::State& state, const std::function<Rendering(const GraphicsScreen&)>& make) {
  Scores total;
  for (auto _ : state) {
    total = Scores{};
    for (const Source& source : Sources()) Compare(source.screen, make(source.screen), total);
  }
  state.counters["kept_pct"] = 100.0 * total.kept / total.litSource;
  state.counters["colour_pct"] = 100.0 * total.colour / total.litSource;
  state.counters["spill"] = total.litRendered / total.litSource;
  state.counters["false_pct"] = 100.0 * total.falseCells / std::max(total.cells, 1.0);
  state.counters["lost_pct"] = 100.0 * total.lostCells / std::max(total.sourceCells, 1.0);
}

void BM_Quality_BrailleOrOctant2x4(benchmark::State& state) {
  Report(state, [](const GraphicsScreen& s) { return RenderGrid(s, 2, 4); });
}
void BM_Quality_BrailleAtLeast2(benchmark::State& state) {
  Report(state, [](const GraphicsScreen& s) { return RenderGrid(s, 2, 4, 2); });
}
void BM_Quality_BrailleAtLeast3(benchmark::State& state) {
  Report(state, [](const GraphicsScreen& s) { return RenderGrid(s, 2, 4, 3); });
}
void BM_Quality_Sextant2x3(benchmark::State& state) {
  Report(state, [](const GraphicsScreen& s) { return RenderGrid(s, 2, 3); });
}
void BM_Quality_Quadrant2x2(benchmark::State& state) {
  Report(state, [](const GraphicsScreen& s) { return RenderGrid(s, 2, 2); });
}
void BM_Quality_HalfBlock1x2(benchmark::State& state) {
  Report(state, [](const GraphicsScreen& s) { return RenderGrid(s, 1, 2); });
}

constexpr auto kNarrow = static_cast<ChafaSymbolTags>(
    CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_AMBIGUOUS | CHAFA_SYMBOL_TAG_LEGACY);

// Blocks, box lines and shades, without sextants and wedges.
ChafaSetting ChafaBlocks(ChafaCanvasMode mode) {
  return {
      mode,
      static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                   CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                   CHAFA_SYMBOL_TAG_STIPPLE),
      static_cast<ChafaSymbolTags>(kNarrow | CHAFA_SYMBOL_TAG_SEXTANT | CHAFA_SYMBOL_TAG_WEDGE)};
}
ChafaSetting ChafaBraille(ChafaCanvasMode mode) {
  return {mode, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BRAILLE | CHAFA_SYMBOL_TAG_SPACE),
          CHAFA_SYMBOL_TAG_NONE};
}

// The settings the program used before: 16 foregrounds on 8 backgrounds, blocks, box lines and
// shades.
void BM_Quality_ChafaOld16x8(benchmark::State& state) {
  const ChafaSetting setting = ChafaBlocks(CHAFA_CANVAS_MODE_INDEXED_16_8);
  Report(state, [&](const GraphicsScreen& s) { return RenderChafa(s, setting); });
}
// The same symbols with 24-bit colour, libchafa's best case for colour.
void BM_Quality_ChafaBlocksTruecolour(benchmark::State& state) {
  const ChafaSetting setting = ChafaBlocks(CHAFA_CANVAS_MODE_TRUECOLOR);
  Report(state, [&](const GraphicsScreen& s) { return RenderChafa(s, setting); });
}
void BM_Quality_ChafaBraille16(benchmark::State& state) {
  const ChafaSetting setting = ChafaBraille(CHAFA_CANVAS_MODE_INDEXED_16);
  Report(state, [&](const GraphicsScreen& s) { return RenderChafa(s, setting); });
}
void BM_Quality_ChafaBrailleTruecolour(benchmark::State& state) {
  const ChafaSetting setting = ChafaBraille(CHAFA_CANVAS_MODE_TRUECOLOR);
  Report(state, [&](const GraphicsScreen& s) { return RenderChafa(s, setting); });
}
// Everything narrow libchafa has, sextants and wedges included, in 24-bit colour.
void BM_Quality_ChafaAllTruecolour(benchmark::State& state) {
  const ChafaSetting setting{CHAFA_CANVAS_MODE_TRUECOLOR, CHAFA_SYMBOL_TAG_ALL, kNarrow};
  Report(state, [&](const GraphicsScreen& s) { return RenderChafa(s, setting); });
}
BENCHMARK(BM_Quality_BrailleOrOctant2x4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quality_BrailleAtLeast2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quality_BrailleAtLeast3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quality_Sextant2x3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quality_Quadrant2x2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quality_HalfBlock1x2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quality_ChafaOld16x8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quality_ChafaBlocksTruecolour)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quality_ChafaBraille16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quality_ChafaBrailleTruecolour)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quality_ChafaAllTruecolour)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- time per frame -----------------------------------------------------------------------

// A whole frame of the program's encoder, as after Hide (the first picture of a drawing).
void BM_SymbolFrame_Full(benchmark::State& state) {
  const GraphicsScreen& s = Sources()[5].screen;
  auto encoder = olma::MakeGraphicsEncoder(olma::GraphicsMethod::kSymbols);
  std::size_t bytes = 0;
  for (auto _ : state) {
    encoder->Hide(olma::TerminalGeometry{});
    bytes = encoder->Show(s, olma::TerminalGeometry{}).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
// The frames of a drawing in progress: only the progress figure changes.
void BM_SymbolFrame_StripOnly(benchmark::State& state) {
  GraphicsScreen s = Sources()[5].screen;
  auto encoder = olma::MakeGraphicsEncoder(olma::GraphicsMethod::kSymbols);
  encoder->Show(s, olma::TerminalGeometry{});
  std::size_t bytes = 0;
  int step = 0;
  for (auto _ : state) {
    s.WriteText(1, 59, std::to_string(step++ % 100) + " %  ");
    bytes = encoder->Show(s, olma::TerminalGeometry{}).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
// libchafa's old way for the same frame, for scale.
void BM_SymbolFrame_ChafaOld(benchmark::State& state) {
  const GraphicsScreen& s = Sources()[5].screen;
  const ChafaSetting setting = ChafaBlocks(CHAFA_CANVAS_MODE_INDEXED_16_8);
  for (auto _ : state) benchmark::DoNotOptimize(RenderChafa(s, setting).data());
}
BENCHMARK(BM_SymbolFrame_Full)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymbolFrame_StripOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymbolFrame_ChafaOld)->Unit(benchmark::kMillisecond);

}  // namespace
