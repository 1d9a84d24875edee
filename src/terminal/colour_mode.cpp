#include "terminal/colour_mode.h"

#include <charconv>
#include <string_view>

#include "terminal/terminfo.h"

namespace olma {

namespace {

class Vars {
 public:
  explicit Vars(const GetEnv& env) : env_(env) {}
  std::string_view operator()(const char* name) const {
    const char* v = env_ ? env_(name) : nullptr;
    return v ? v : "";
  }
  bool Set(const char* name) const { return !(*this)(name).empty(); }

 private:
  const GetEnv& env_;
};

// The first run of digits in `text` ("XTerm(379)" gives 379), or -1.
int FirstNumber(std::string_view text) {
  const auto start = text.find_first_of("0123456789");
  if (start == std::string_view::npos) return -1;
  int n = -1;
  std::from_chars(text.data() + start, text.data() + text.size(), n);
  return n;
}

// Terminals known to show 24-bit colour that do not say so in COLORTERM (xterm even removes it
// from its children's environment) nor in their terminfo entries (st).
bool KnownTrueColourTerminal(const Vars& env) {
  const std::string_view term = env("TERM");
  if (term == "xterm-kitty" || term == "foot" || term.starts_with("foot-") ||
      term.starts_with("alacritty") || term == "wezterm" || term == "xterm-ghostty" ||
      term.starts_with("mlterm") || term == "st" || term.starts_with("st-") ||
      term.starts_with("stterm")) {
    return true;
  }
  // These terminals name themselves xterm in TERM. A terminal started from one of them keeps
  // its variables but sets a TERM of its own (urxvt from xterm: rxvt-unicode), so they count only
  // while TERM is still an xterm.
  if (!term.starts_with("xterm")) return false;
  if (env.Set("XTERM_VERSION")) {
    // xterm takes 24-bit SGR from patch 282 on.
    const int patch = FirstNumber(env("XTERM_VERSION"));
    if (patch < 0 || patch >= 282) return true;
  }
  // VTE 0.36 (3600) was the first with 24-bit colour.
  if (env.Set("VTE_VERSION") && FirstNumber(env("VTE_VERSION")) >= 3600) return true;
  const std::string_view program = env("TERM_PROGRAM");
  return env.Set("KONSOLE_VERSION") || env.Set("KITTY_WINDOW_ID") || env.Set("MLTERM") ||
         env.Set("WEZTERM_PANE") || program == "WezTerm" || program == "iTerm.app" ||
         program == "ghostty" || env("LC_TERMINAL") == "iTerm2";
}

int SquaredDistance(const Rgb& a, const Rgb& b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

ColourMode ChooseColourMode(const GetEnv& getEnv) {
  const Vars env(getEnv);
  const std::string_view term = env("TERM");
  if (term == "linux" || term.starts_with("linux-")) return ColourMode::kLinux8;
  const bool says256 = term.find("256col") != std::string_view::npos;

  // GNU screen 4 reads a 24-bit SGR as a row of other attributes, and inside it the outer
  // terminal's variables are stale: only its TERM counts. A screen* TERM without TMUX (tmux or
  // screen over ssh) is taken the same careful way.
  if (env.Set("STY") || (term.starts_with("screen") && !env.Set("TMUX"))) {
    return says256 ? ColourMode::k256 : ColourMode::k16;
  }
  // tmux takes 24-bit SGR from its programs and itself shows it as the outer terminal can: exact
  // where it knows the terminal has RGB, else the nearest entry 16-255, else one of 16. The outer
  // terminal's variables leaking in say nothing about that, and tmux sets no COLORTERM.
  if (env.Set("TMUX") || term.starts_with("tmux")) return ColourMode::kTrueColour;

  const std::string_view colorterm = env("COLORTERM");
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourMode::kTrueColour;
  if (term.find("-direct") != std::string_view::npos) return ColourMode::kTrueColour;
  if (KnownTrueColourTerminal(env)) return ColourMode::kTrueColour;
  // The terminal's own description, where it says so (RGB, or tmux's Tc).
  if (TerminfoDirectColour(getEnv)) return ColourMode::kTrueColour;
  return says256 ? ColourMode::k256 : ColourMode::k16;
}

ColourMode ColourModeFor(const char* term, const char* colorterm) {
  return ChooseColourMode([term, colorterm](const char* name) -> const char* {
    const std::string_view n = name;
    return n == "TERM" ? term : n == "COLORTERM" ? colorterm : nullptr;
  });
}

const char* ColourModeName(ColourMode mode) {
  switch (mode) {
    case ColourMode::k16:
      return "16 colours";
    case ColourMode::kLinux8:
      return "8 colours, bold for bright (Linux console)";
    case ColourMode::k256:
      return "256 colours";
    case ColourMode::kTrueColour:
      return "24-bit colour";
  }
  return "?";
}

Rgb Palette256Colour(int entry) {
  if (entry >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (entry - 232));
    return Rgb{grey, grey, grey};
  }
  const int cube = entry - 16;
  auto level = [](int step) { return static_cast<std::uint8_t>(step == 0 ? 0 : 55 + 40 * step); };
  return Rgb{level(cube / 36), level(cube / 6 % 6), level(cube % 6)};
}

const std::array<std::uint8_t, 16>& Palette256OfPc() {
  static const std::array<std::uint8_t, 16> table = [] {
    std::array<std::uint8_t, 16> t{};
    std::array<bool, 256> taken{};
    for (int pc = 0; pc < 16; ++pc) {
      int best = -1, bestDistance = 0;
      for (int entry = 16; entry < 256; ++entry) {
        if (taken[entry]) continue;
        const int d = SquaredDistance(VgaPalette()[pc], Palette256Colour(entry));
        if (best < 0 || d < bestDistance) best = entry, bestDistance = d;
      }
      taken[best] = true;
      t[pc] = static_cast<std::uint8_t>(best);
    }
    return t;
  }();
  return table;
}

}  // namespace olma
