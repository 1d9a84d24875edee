/*
 * Runs a child program's terminal on libvterm and draws it with the PC cell painter. Feed passes
 * the child's output to libvterm, which calls back with property changes, lines leaving or
 * re-entering the screen, and bytes to send. Keys go the other way: KeyDown encodes special keys
 * and Ctrl or Alt combinations, Text sends ordinary characters, and a shared flag stops one press
 * from being sent twice. Render and CharAt both read through ViewCell, which joins the scrollback
 * to the live screen according to how far the view is scrolled back.
 */
#include "desktop/child_terminal.h"

#include <algorithm>

#include "desktop/cell_renderer.h"
#include "desktop/unicode_font.h"
#include "screen/cp437.h"
#include "screen/graphics_screen.h"
#include "screen/text_screen.h"

namespace olma::window {

namespace {

int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
  static_cast<ChildTerminal*>(user)->SetProperty(prop, *value);
  return 1;
}

int PushLine(int columns, const VTermScreenCell* cells, void* user) {
  static_cast<ChildTerminal*>(user)->PushLine(columns, cells);
  return 1;
}

// A result of 0 tells libvterm that the scrollback had no line to give back.
int PopLine(int columns, VTermScreenCell* cells, void* user) {
  return static_cast<ChildTerminal*>(user)->PopLine(columns, cells) ? 1 : 0;
}

void Output(const char* bytes, size_t length, void* user) {
  static_cast<ChildTerminal*>(user)->Send(std::string_view(bytes, length));
}

// The entries follow the order of libvterm's struct, and null ones are not called. Cell damage and
// cursor moves need no callback here, since Render reads cells and cursor from libvterm when it
// draws.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, SetTermProp, nullptr, nullptr, PushLine, PopLine,
};

// The terminal's colours 0 to 15 in ANSI order are the PC's colours in theirs.
constexpr int kVgaOfAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

VTermColor Colour(Rgb rgb) {
  VTermColor c;
  vterm_color_rgb(&c, rgb.r, rgb.g, rgb.b);
  return c;
}

// The colour may be a palette index or a default, so libvterm resolves it to RGB first. It does so
// in place, on this function's own copy.
std::uint32_t ArgbOf(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return Argb(Rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue});
}

struct KeyOfSym {
  SDL_Keycode sym;
  VTermKey key;
};
constexpr KeyOfSym kKeys[] = {
    {SDLK_RETURN, VTERM_KEY_ENTER},      {SDLK_KP_ENTER, VTERM_KEY_ENTER},
    {SDLK_TAB, VTERM_KEY_TAB},           {SDLK_BACKSPACE, VTERM_KEY_BACKSPACE},
    {SDLK_ESCAPE, VTERM_KEY_ESCAPE},     {SDLK_UP, VTERM_KEY_UP},
    {SDLK_DOWN, VTERM_KEY_DOWN},         {SDLK_LEFT, VTERM_KEY_LEFT},
    {SDLK_RIGHT, VTERM_KEY_RIGHT},       {SDLK_INSERT, VTERM_KEY_INS},
    {SDLK_DELETE, VTERM_KEY_DEL},        {SDLK_HOME, VTERM_KEY_HOME},
    {SDLK_END, VTERM_KEY_END},           {SDLK_PAGEUP, VTERM_KEY_PAGEUP},
    {SDLK_PAGEDOWN, VTERM_KEY_PAGEDOWN},
};

}  // namespace

// libvterm keeps `this` as the user pointer for its callbacks, so the object must stay at one
// address while the terminal exists.
ChildTerminal::ChildTerminal(std::function<void(std::string_view)> send) : send_(std::move(send)) {
  vterm_ = vterm_new(kScreenRows, kScreenColumns);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, Output, this);
  VTermState* state = vterm_obtain_state(vterm_);
  const VTermColor grey = Colour(VgaPalette()[7]);
  const VTermColor black = Colour(VgaPalette()[0]);
  vterm_state_set_default_colors(state, &grey, &black);
  for (int i = 0; i < 16; ++i) {
    // ANSI colour 1, red, takes entry 4 of the VGA palette, because the two orders swap the red
    // and blue bits.
    const VTermColor c = Colour(VgaPalette()[kVgaOfAnsi[i]]);
    vterm_state_set_palette_color(state, i, &c);
  }
  screen_ = vterm_obtain_screen(vterm_);
  // The callbacks are set before the reset, so that properties reported during it reach
  // SetProperty.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

ChildTerminal::~ChildTerminal() {
  // The screen and state belong to the terminal and are freed with it.
  vterm_free(vterm_);
}

// The callbacks run inside this call, so the scrollback, the properties and the bytes sent to the
// child may all have changed when it returns. An escape sequence may be split between two calls.
void ChildTerminal::Feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vterm_, bytes.data(), bytes.size());
}

bool ChildTerminal::KeyDown(SDL_Keycode sym, std::uint16_t mods) {
  int mod = VTERM_MOD_NONE;
  if (mods & KMOD_SHIFT) mod |= VTERM_MOD_SHIFT;
  if (mods & KMOD_CTRL) mod |= VTERM_MOD_CTRL;
  if (mods & KMOD_ALT) mod |= VTERM_MOD_ALT;
  const auto m = static_cast<VTermModifier>(mod);
  // Each press starts afresh: a Ctrl combination may bring no text event, and its leftover flag
  // must not swallow the text of the next key.
  swallowText_ = false;
  for (const KeyOfSym& k : kKeys) {
    if (k.sym == sym) {
      vterm_keyboard_key(vterm_, k.key, m);
      swallowText_ = true;
      return true;
    }
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F12) {
    // The function key codes are consecutive, so F5 becomes 4 + 1 = function key 5.
    vterm_keyboard_key(vterm_, static_cast<VTermKey>(VTERM_KEY_FUNCTION(sym - SDLK_F1 + 1)), m);
    swallowText_ = true;
    return true;
  }
  // Ctrl and Alt with a character: the character comes as text only for Alt, so both are sent
  // from the press (AltGr makes characters and is left to the text).
  if ((mods & KMOD_MODE) == 0 && (mods & (KMOD_CTRL | KMOD_ALT)) && sym >= 0x20 && sym < 0x7F &&
      !((mods & KMOD_CTRL) && (mods & KMOD_ALT))) {
    // The key code is the character without Shift, and libvterm applies the modifiers: Ctrl with C
    // sends byte 3.
    vterm_keyboard_unichar(vterm_, static_cast<std::uint32_t>(sym),
                           static_cast<VTermModifier>(mod & ~VTERM_MOD_SHIFT));
    swallowText_ = true;
    return true;
  }
  return false;
}

void ChildTerminal::Text(std::string_view utf8) {
  // The press that set the flag has already sent its bytes, so the text event that follows it is
  // dropped, once.
  if (swallowText_) {
    swallowText_ = false;
    return;
  }
  std::string bytes(utf8);
  // Typed text goes to the child as it was typed, in UTF-8.
  send_(bytes);
}

int ChildTerminal::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  // libvterm counts rows and columns from 0, the callers here from 1.
  return pos.row + 1;
}

int ChildTerminal::cursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

void ChildTerminal::SetProperty(VTermProp prop, const VTermValue& value) {
  if (prop == VTERM_PROP_CURSORVISIBLE) cursorVisible_ = value.boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) {
    alternate_ = value.boolean != 0;
    // Both entering and leaving the alternate screen return the view to the live screen; otherwise
    // ViewCell would show main-screen scrollback above the alternate screen.
    scrolledBack_ = 0;
  }
  if (prop == VTERM_PROP_MOUSE) mouse_ = value.number;
}

void ChildTerminal::PushLine(int columns, const VTermScreenCell* cells) {
  scrollback_.emplace_back(cells, cells + std::max(0, columns));
  // The newest line is at the back, and beyond the limit the oldest is dropped from the front.
  // Below it, scrolledBack_ grows together with the deque, so it stays within the deque's size, as
  // ViewCell requires.
  if (scrollback_.size() > kScrollbackLines) {
    scrollback_.pop_front();
  } else if (scrolledBack_ > 0) {
    // What the user scrolled back to stays in view while the output goes on.
    ++scrolledBack_;
  }
}

bool ChildTerminal::PopLine(int columns, VTermScreenCell* cells) {
  if (scrollback_.empty()) return false;
  const std::vector<VTermScreenCell>& line = scrollback_.back();
  // The stored line may differ in length from the row wanted: extra cells are left out and missing
  // ones become blanks. Those need their width set to 1, as a zeroed cell would have width 0.
  for (int i = 0; i < columns; ++i) {
    if (static_cast<std::size_t>(i) < line.size()) {
      cells[i] = line[static_cast<std::size_t>(i)];
    } else {
      cells[i] = VTermScreenCell{};
      cells[i].width = 1;
    }
  }
  scrollback_.pop_back();
  // With one line fewer, a view scrolled back to the very top would otherwise point before the
  // first stored line.
  scrolledBack_ = std::min(scrolledBack_, static_cast<int>(scrollback_.size()));
  return true;
}

bool ChildTerminal::ScrollBack(int lines) {
  if (alternate_) return false;
  const int before = scrolledBack_;
  // With 5 stored lines and the view 3 back, scrolling by 10 stops at 5 and returns true;
  // scrolling by 10 again returns false.
  scrolledBack_ = std::clamp(scrolledBack_ + lines, 0, static_cast<int>(scrollback_.size()));
  return scrolledBack_ != before;
}

void ChildTerminal::Wheel(bool up, int row, int column) {
  // The button report carries the position libvterm last saw, so the move must come first. Buttons
  // 4 and 5 are the wheel's up and down.
  vterm_mouse_move(vterm_, row - 1, column - 1, VTERM_MOD_NONE);
  vterm_mouse_button(vterm_, up ? 4 : 5, true, VTERM_MOD_NONE);
}

VTermScreenCell ChildTerminal::ViewCell(int row, int column) const {
  VTermScreenCell cell{};
  // A view 3 lines back puts the third-newest stored line at row 0 (source -3) and the top of the
  // live screen at row 3 (source 0).
  const int source = row - scrolledBack_;
  if (source >= 0) {
    vterm_screen_get_cell(screen_, VTermPos{source, column}, &cell);
    return cell;
  }
  const std::vector<VTermScreenCell>& line =
      scrollback_[scrollback_.size() - static_cast<std::size_t>(-source)];
  if (static_cast<std::size_t>(column) < line.size()) return line[static_cast<std::size_t>(column)];
  // A line pushed narrower than the screen: the rest in the default colours.
  vterm_screen_get_cell(screen_, VTermPos{kScreenRows - 1, kScreenColumns - 1}, &cell);
  // The cell fetched above only fills in the remaining fields; its colours, character and
  // attributes are replaced here.
  VTermState* state = vterm_obtain_state(vterm_);
  vterm_state_get_default_colors(state, &cell.fg, &cell.bg);
  cell.chars[0] = 0;
  cell.attrs = {};
  return cell;
}

char32_t ChildTerminal::CharAt(int row, int column) const {
  return ViewCell(row - 1, column - 1).chars[0];
}

void ChildTerminal::Render(const ConsoleFont& font, bool cursorOn,
                           std::vector<std::uint32_t>& pixels) const {
  pixels.resize(static_cast<std::size_t>(kTextWidth) * kTextHeight);
  const UnicodeFont& wide = ChildFont();
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const VTermScreenCell cell = ViewCell(row, column);
      std::uint32_t fg = ArgbOf(screen_, cell.fg);
      std::uint32_t bg = ArgbOf(screen_, cell.bg);
      // Reverse video is an attribute in libvterm and the cell's colours are stored unswapped, so
      // the swap happens here.
      if (cell.attrs.reverse) std::swap(fg, bg);
      const char32_t ch = cell.chars[0];
      // Code page characters use the console font; others try the Unicode font before falling back
      // to a question mark.
      std::optional<std::uint8_t> code =
          ch == 0 ? std::optional<std::uint8_t>(' ') : cp437::FromUnicode(ch);
      if (!code) {
        if (const Glyph16* glyph = wide.Find(ch)) {
          PaintGlyph(*glyph, false, fg, bg, pixels.data(), kTextWidth, column * kCellWidth,
                     row * kCellHeight);
          continue;
        }
        code = '?';
      }
      PaintCell(font, *code, fg, bg, pixels.data(), kTextWidth, column * kCellWidth,
                row * kCellHeight);
    }
  }
  // The cursor position belongs to the live screen, so it would mark the wrong line in a view that
  // is scrolled back.
  if (cursorOn && cursorVisible_ && scrolledBack_ == 0) {
    const int row = cursorRow(), column = cursorColumn();
    if (TextScreen::OnScreen(row, column)) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
      // On a reversed cell the visible foreground is the stored background, so the cursor takes
      // that colour.
      PaintCursor(ArgbOf(screen_, cell.attrs.reverse ? cell.bg : cell.fg), pixels.data(),
                  kTextWidth, row, column);
    }
  }
}

std::string ChildTerminal::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const char32_t ch = CharAt(row, column);
    // The Unicode font is not consulted here, so a character that Render draws from it reads as a
    // question mark.
    text += ch == 0 ? ' ' : static_cast<char>(cp437::FromUnicode(ch).value_or('?'));
  }
  return text;
}

}  // namespace olma::window
