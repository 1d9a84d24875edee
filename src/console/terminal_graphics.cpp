/*
 * Settles how pictures can be drawn on the current terminal and which screen modes can be offered.
 * A caller first asks whether querying is worthwhile, sends the query bytes, collects input until
 * the closing answer is seen, and parses it into flags. Those flags and the environment then go
 * through a fixed order of preference to give one method, and the modes follow from that method.
 * Nothing is kept between calls: the environment is read through the function passed in.
 */
#include "console/terminal_graphics.h"

#include <chafa.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

namespace olma {
namespace {

// The id i=31 is what ParseGraphicsAnswers looks for in the reply, so both must change together.
constexpr const char* kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr const char* kDa1Query = "\x1b[c";

std::string Env(const GetEnv& env, const char* name) {
  // An unset variable and an empty one look the same to callers, and a missing lookup function
  // reads as an empty environment.
  const char* v = env ? env(name) : nullptr;
  return v ? std::string(v) : std::string();
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which bytes above 127 can be where
  // char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool InsideMultiplexer(const GetEnv& env) {
  const std::string term = Env(env, "TERM");
  // rfind from position 0 is a prefix test, so "screen-256color" and "tmux-256color" match too.
  return !Env(env, "TMUX").empty() || term.rfind("screen", 0) == 0 || term.rfind("tmux", 0) == 0;
}

bool DumbTerminal(const GetEnv& env) {
  const std::string term = Env(env, "TERM");
  return term.empty() || term == "dumb";
}

// The forced method, if OLMA_GRAPHICS names one ("auto" and unknown words leave the choice open).
std::optional<GraphicsMethod> ForcedMethod(const GetEnv& env) {
  const std::string v = Lower(Env(env, "OLMA_GRAPHICS"));
  if (v == "kitty") return GraphicsMethod::kKitty;
  if (v == "sixel") return GraphicsMethod::kSixel;
  if (v == "iterm2") return GraphicsMethod::kITerm2;
  if (v == "symbols") return GraphicsMethod::kSymbols;
  // A real choice, unlike nullopt: it stops the search and turns graphics off.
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
  // These pointers lead into the strings of entries, so entries must be complete before this loop
  // and outlive the detect call. The list ends with a null pointer, as an environ array does.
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
  // A candidate that fails, being cut short or ending in another letter, only moves the search on.
  // For ESC [ ? 1 ; 2 c at the start it returns 0 and sets end to 7, just past the c; without a
  // match end is left alone.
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

}  // namespace

// These are the cases ChooseGraphicsMethod settles before it looks at any answer, so asking would
// only cost waiting time.
bool NeedsGraphicsQueries(const GetEnv& env) {
  if (ForcedMethod(env)) return false;
  if (DumbTerminal(env) || InsideMultiplexer(env)) return false;
  return true;
}

std::string GraphicsQueries() {
  // The DA1 request goes last because its answer marks the end of the round; in front, it could
  // end the wait before the kitty reply arrived.
  return std::string(kKittyQuery) + kDa1Query;
}

bool GraphicsAnswersComplete(std::string_view bytes) {
  std::size_t end = 0;
  return FindDa1(bytes, 0, end) != std::string_view::npos;
}

// Recognised replies become flags; all other bytes, unfinished replies included, go to rest in
// their order.
TerminalAnswers ParseGraphicsAnswers(std::string_view bytes, std::string& rest) {
  TerminalAnswers a;
  rest.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t end = 0;
    // FindDa1 may find an answer further on; only one starting right here is consumed, so bytes
    // before it still reach rest.
    if (bytes.compare(i, 3, "\x1b[?") == 0 && FindDa1(bytes, i, end) == i) {
      a.answered = true;
      // Parameters after the device class: 4 means sixel graphics.
      std::string_view params = bytes.substr(i + 3, end - 1 - (i + 3));
      std::size_t p = 0;
      // Whole fields are compared, so "62;4;22" yields 62, 4 and 22 and sets sixel, while 64 or 14
      // would not.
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
        // An error reply counts as an answer too, but only OK for our id turns kitty on.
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
  // Comes before the dumb test, so TMUX being set gives symbols even when TERM is "dumb".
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
  // Only this last fallback depends on the locale; symbols that are forced or chosen for a
  // multiplexer skip the check.
  if (!Utf8Locale(env)) return GraphicsMethod::kNone;
  return GraphicsMethod::kSymbols;
}

std::set<int> OfferedModes(GraphicsMethod method, const GetEnv& env) {
  std::set<int> modes;
  if (method == GraphicsMethod::kNone) return modes;
  for (const auto& m : KnownGraphicsModes()) modes.insert(m.number);
  const std::string list = Env(env, "OLMA_DISPLAY_MODES");
  // A list of nothing but separators counts as not given.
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
    // Six digits at most keep stoi from overflowing: "12345678" is looked up as 123456.
    const std::string number = list.substr(i, std::min<std::size_t>(j - i, 6));
    if (modes.count(std::stoi(number))) limited.insert(std::stoi(number));
    // Skips the whole run of digits, so those cut off above are not read as another number.
    i = j;
  }
  return limited;
}

}  // namespace olma
