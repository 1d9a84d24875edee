#include "console/symbol_art.h"

#include <chafa.h>

#include <array>
#include <vector>

namespace olma {
namespace {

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

}  // namespace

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

}  // namespace olma
