/*
 * Chooses how pictures reach the terminal and which graphics modes can be offered there. Outside a
 * multiplexer, GraphicsQueries supplies the bytes to send, GraphicsAnswersComplete tells when the
 * reply is whole, and ParseGraphicsAnswers turns it into TerminalAnswers, which
 * MergeGraphicsAnswers can extend with later bytes. Inside tmux, AskTmux asks the tmux server
 * about the pane and the outer terminal instead. ChooseGraphicsMethod weighs the user's setting,
 * those facts or answers, the environment and libchafa's database, in that order of trust, and
 * OfferedModes then narrows the modes. The environment is read through the GetEnv passed in, so
 * the same tests can run on the map that ClientEnvironment builds.
 */
#include "terminal/terminal_graphics.h"

#include <chafa.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/child_output.h"

namespace olma {
namespace {

// The id 31 comes back in the terminal's answer, and ParseGraphicsAnswers looks for "i=31" to know
// its own query; change both together.
constexpr const char* kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
// XTSMGRAPHICS: read the colour registers (1) and the sixel geometry (2).
constexpr const char* kRegistersQuery = "\x1b[?1;1S";
// The answer carries width and height after the item and status, so ParseGraphicsAnswers wants
// four numbers for item 2.
constexpr const char* kSixelSizeQuery = "\x1b[?2;1S";
// Must stay the last query sent: GraphicsAnswersComplete takes the answer to this one as the end
// of all the answers.
constexpr const char* kDa1Query = "\x1b[c";

// An unset variable, an empty one and an empty GetEnv all come back as an empty string, so callers
// cannot tell them apart.
std::string Env(const GetEnv& env, const char* name) {
  const char* v = env ? env(name) : nullptr;
  return v ? std::string(v) : std::string();
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool InsideMultiplexer(const GetEnv& env) {
  return InsideTmux(env) || InsideScreen(env);
}

// Ignores case on both sides, so the prefix "XTerm" also matches "xterm-256color". Searching
// backwards from position 0 compares only at the start of the text.
bool StartsWith(const std::string& text, const char* prefix) {
  return Lower(text).rfind(Lower(prefix), 0) == 0;
}

// The first line of tmux's answer, and the line between the global and the session's
// environment.
constexpr const char* kTmuxMark = "olma-tmux";
// Printed by the second display-message in TmuxQuestion and compared as a whole line in
// ParseTmuxAnswer, so it must not look like a NAME=value line.
constexpr const char* kSessionMark = "olma-session-environment";
// The time limit handed to RunForOutput for each tmux command run here.
constexpr std::chrono::milliseconds kTmuxTime{1000};

// The outer terminal is one that always shows sixel pictures, known by its XTVERSION answer, its
// TERM or its environment; the name it goes by, empty when none. xterm shows them only when
// started as a VT340, which nothing tmux keeps tells.
std::string SixelClient(const TmuxFacts& t) {
  // A prefix is enough, so a TERM of "foot-extra" gives "foot". What tmux reports about the
  // attached client is tried before the environment, which may stem from another terminal.
  for (const char* name : {"foot", "mlterm", "WezTerm", "contour"})
    if (StartsWith(t.clientType, name) || StartsWith(t.clientTerm, name)) return name;
  if (t.clientEnv.count("MLTERM")) return "mlterm";
  const auto program = t.clientEnv.find("TERM_PROGRAM");
  if (program != t.clientEnv.end() && program->second == "WezTerm") return "WezTerm";
  return "";
}

// The environment variable counts by its presence alone, even with an empty value, while the TERM
// must match exactly.
bool KittyClient(const TmuxFacts& t) {
  return StartsWith(t.clientType, "kitty") || t.clientTerm == "xterm-kitty" ||
         t.clientEnv.count("KITTY_WINDOW_ID");
}

// Used only in the reason texts. The "TERM " in front shows that the name is just the terminal
// type, not the terminal's own XTVERSION answer.
std::string ClientName(const TmuxFacts& t) {
  if (!t.clientType.empty()) return t.clientType;
  return t.clientTerm.empty() ? std::string("unknown") : "TERM " + t.clientTerm;
}

// An unset TERM is treated like "dumb": nothing is then known about which escape sequences the
// terminal understands.
bool DumbTerminal(const GetEnv& env) {
  const std::string term = Env(env, "TERM");
  return term.empty() || term == "dumb";
}

// The forced method, if OLMA_GRAPHICS names one ("auto" and unknown words leave the choice open).
std::optional<GraphicsMethod> ForcedMethod(const GetEnv& env) {
  // Lower case first, so "Sixel" and "SIXEL" both force sixel.
  const std::string v = Lower(Env(env, "OLMA_GRAPHICS"));
  if (v == "kitty") return GraphicsMethod::kKitty;
  if (v == "sixel") return GraphicsMethod::kSixel;
  if (v == "iterm2") return GraphicsMethod::kITerm2;
  if (v == "symbols") return GraphicsMethod::kSymbols;
  // A forced kNone is a choice and ends the search in ChooseGraphicsMethod; nullopt below lets the
  // search go on.
  if (v == "none") return GraphicsMethod::kNone;
  return std::nullopt;
}

constexpr int kChafaThreads = 2;

// What libchafa's terminal database knows about the terminal from its environment.
struct ChafaCapabilities {
  // All stay false when the library cannot be loaded or detects nothing, so the database then adds
  // no method.
  bool kitty = false, sixel = false, iterm2 = false;
};

// libchafa and the glib under it are loaded when the terminal is first looked at, not at every
// start: a batch run or --version never needs them, and loading them costs about a millisecond.
struct ChafaLibrary {
  // The types come from chafa.h through decltype, which does not evaluate the functions, so the
  // program needs no link to the library for them.
  decltype(&chafa_set_n_threads) setThreads = nullptr;
  decltype(&chafa_term_db_get_default) defaultDb = nullptr;
  decltype(&chafa_term_db_detect) detect = nullptr;
  decltype(&chafa_term_info_have_seq) haveSeq = nullptr;
  decltype(&chafa_term_info_unref) unref = nullptr;

  // Null members when the library or one of its functions is missing.
  static const ChafaLibrary& Get() {
    // The static is initialised once, even with several threads calling. A failed load is kept as
    // well, so it is not tried again.
    static const ChafaLibrary library = Load();
    return library;
  }

 private:
  template <class F>
  static void Find(void* handle, const char* name, F& function) {
    // dlsym gives null for a missing function, and the pointer stays null for Load to check.
    function = reinterpret_cast<F>(dlsym(handle, name));
  }
  static ChafaLibrary Load() {
    ChafaLibrary l;
    // Never closed: its worker threads and the database live as long as the process.
    void* handle = dlopen("libchafa.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return l;
    Find(handle, "chafa_set_n_threads", l.setThreads);
    Find(handle, "chafa_term_db_get_default", l.defaultDb);
    Find(handle, "chafa_term_db_detect", l.detect);
    Find(handle, "chafa_term_info_have_seq", l.haveSeq);
    Find(handle, "chafa_term_info_unref", l.unref);
    // All or nothing: one missing function clears every pointer, so a caller needs to test only
    // one of them before using the rest.
    if (!(l.setThreads && l.defaultDb && l.detect && l.haveSeq && l.unref)) return ChafaLibrary{};
    return l;
  }
};

// Hands libchafa an environment built from the names below and read through `env`, not the
// process's own. A variable missing from the list is invisible to the detection.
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
  ChafaCapabilities caps;
  const ChafaLibrary& chafa = ChafaLibrary::Get();
  if (!chafa.detect) return caps;
  std::vector<std::string> entries;
  for (const char* name : kNames) {
    const char* v = env ? env(name) : nullptr;
    if (v) entries.push_back(std::string(name) + "=" + v);
  }
  // The pointers lead into the strings in `entries`, so they are taken only after that vector has
  // stopped growing; another push_back could move the strings and leave the pointers dangling. The
  // closing null marks the end of the array, as in a process environment.
  std::vector<gchar*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  // libchafa starts a worker per core for its pixel work by default; two are plenty beside the
  // drawing, and the other cores stay with the user's other programs.
  chafa.setThreads(kChafaThreads);
  ChafaTermInfo* info = chafa.detect(chafa.defaultDb(), envp.data());
  if (!info) return caps;
  caps.kitty = chafa.haveSeq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  caps.sixel = chafa.haveSeq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  caps.iterm2 = chafa.haveSeq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  // Releases the info that detect returned, after the last haveSeq call on it. The default
  // database belongs to the library and is not released.
  chafa.unref(info);
  return caps;
}

// Finds a DA1 answer ESC [ ? params c at or after `from`; returns its start or npos.
std::size_t FindDa1(std::string_view bytes, std::size_t from, std::size_t& end) {
  // A sequence that starts alike but ends in another letter is passed over. In ESC[?1;0;256S
  // ESC[?62;4c the first stops at S, so the search goes on and finds the second. An answer still
  // cut off before its c gives npos, and `end` is left unchanged.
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

// The numbers of a parameter string such as "62;4;22"; an empty parameter counts as 0.
std::vector<int> Numbers(std::string_view text) {
  // The text may hold only digits and semicolons, which both scans in ParseGraphicsAnswers ensure.
  // "2;;5" gives 2, 0, 5, and an empty text gives a single 0, so the result is never empty.
  std::vector<int> out;
  int value = 0;
  for (char ch : text) {
    if (ch == ';') {
      out.push_back(value);
      value = 0;
    } else if (value < 1000000) {
      // Digits are dropped once the value has reached 1000000. The largest result is thus 999999 *
      // 10 + 9 = 9999999, which cannot overflow an int.
      value = value * 10 + (ch - '0');
    }
  }
  out.push_back(value);
  return out;
}

}  // namespace

// A TERM such as tmux-256color counts even without TMUX. AskTmux then asks nothing and returns
// unknown facts, with which ChooseGraphicsMethod falls back to symbol art.
bool InsideTmux(const GetEnv& env) {
  return !Env(env, "TMUX").empty() || Env(env, "TERM").rfind("tmux", 0) == 0;
}

bool InsideScreen(const GetEnv& env) {
  // tmux is ruled out first because panes in tmux often have a TERM starting with "screen" too.
  if (!Env(env, "TMUX").empty()) return false;
  return !Env(env, "STY").empty() || Env(env, "TERM").rfind("screen", 0) == 0;
}

// Builds one tmux call holding four commands, each ";" being an argument of its own. One process
// thus brings the facts, the global environment, a marker line and the session's environment, in
// the order ParseTmuxAnswer reads them.
std::vector<std::string> TmuxQuestion(const GetEnv& env) {
  const std::string pane = Env(env, "TMUX_PANE");
  std::vector<std::string> target;
  // Names the program's own pane, as tmux would otherwise pick one itself, perhaps not the one the
  // program runs in.
  if (!pane.empty()) target = {"-t", pane};
  std::vector<std::string> argv = {"tmux", "display-message", "-p"};
  argv.insert(argv.end(), target.begin(), target.end());
  // Eight fields separated by tabs, the mark included. ParseTmuxAnswer checks that number and
  // reads the fields by position, so a field added here must be added there.
  argv.push_back(std::string(kTmuxMark) +
                 "\t#{version}\t#{client_termtype}\t#{client_termname}\t#{allow-passthrough}"
                 "\t#{focus-events}\t#{pane_left}\t#{pane_top}");
  for (std::string more : {";", "show-environment", "-g", ";", "display-message", "-p"})
    argv.push_back(more);
  argv.push_back(kSessionMark);
  argv.insert(argv.end(), {";", "show-environment"});
  argv.insert(argv.end(), target.begin(), target.end());
  return argv;
}

// Reads line by line in three stages: up to the facts line, the global environment, the session's
// environment. If no facts line turns up, `known` is not set here and the environment lines are
// ignored too.
TmuxFacts ParseTmuxAnswer(std::string_view output) {
  TmuxFacts t;
  enum { kStart, kGlobal, kSession } part = kStart;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    // A last line without a newline still counts; `at` then ends up past the size and stops the
    // loop.
    if (end == std::string_view::npos) end = output.size();
    const std::string line(output.substr(at, end - at));
    at = end + 1;
    if (part == kStart) {
      std::vector<std::string> fields;
      std::size_t from = 0;
      for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
      fields.push_back(line.substr(from));
      // Skips other output ahead of the facts, such as a message; the stage changes only at a line
      // with the mark and exactly eight fields.
      if (fields.size() != 8 || fields[0] != kTmuxMark) continue;
      t.known = true;
      t.version = fields[1];
      t.clientType = fields[2];
      t.clientTerm = fields[3];
      // Flags come as 1 and option values as words; "all" is a further value of allow-passthrough
      // that includes what "on" permits.
      auto on = [](const std::string& v) { return v == "1" || v == "on" || v == "all"; };
      t.passthrough = on(fields[4]);
      t.focusEvents = on(fields[5]);
      // atoi gives 0 for an empty or non-numeric field, so a position that is not reported counts
      // as the window's left or top edge.
      t.paneLeft = std::max(0, std::atoi(fields[6].c_str()));
      t.paneTop = std::max(0, std::atoi(fields[7].c_str()));
      part = kGlobal;
    } else if (line == kSessionMark) {
      // From here an assignment overwrites the global value of the same name, and a "-NAME" line
      // erases it. With TERM_PROGRAM=WezTerm globally and -TERM_PROGRAM in the session, the
      // variable ends up absent.
      part = kSession;
    } else if (!line.empty() && line[0] == '-') {
      // The session's environment removes a variable the global one holds.
      if (part == kSession) t.clientEnv.erase(line.substr(1));
    } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      // Splits at the first equals sign, so a value may contain more of them: A=b=c stores "b=c"
      // under A.
      t.clientEnv[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return t;
}

// No TMUX variable, a failed run and an unreadable answer all lead to facts that are not known, so
// callers need to check only `known`.
TmuxFacts AskTmux(const GetEnv& env) {
  if (Env(env, "TMUX").empty()) return {};
  std::string output;
  if (!RunForOutput(TmuxQuestion(env), kTmuxTime, output)) return {};
  return ParseTmuxAnswer(output);
}

// The -s makes this a server option: it affects every session of the tmux server and outlasts this
// program until it is set back. The previous value can be taken from TmuxFacts::focusEvents
// beforehand.
bool SetTmuxFocusEvents(const GetEnv& env, bool on) {
  if (Env(env, "TMUX").empty()) return false;
  std::string output;
  return RunForOutput({"tmux", "set-option", "-s", "focus-events", on ? "on" : "off"}, kTmuxTime,
                      output);
}

GetEnv ClientEnvironment(const TmuxFacts& tmux) {
  // The returned function shares ownership of this copy, so it does not depend on `tmux` living
  // on. The pointers it returns are valid as long as some copy of the function exists.
  auto vars = std::make_shared<std::map<std::string, std::string>>(tmux.clientEnv);
  // The attached client's TERM replaces the one in tmux's environment, which may describe another
  // terminal.
  if (!tmux.clientTerm.empty()) (*vars)["TERM"] = tmux.clientTerm;
  // The outer terminal is not inside tmux, whatever the server's own start saw.
  vars->erase("TMUX");
  vars->erase("TMUX_PANE");
  return [vars](const char* name) -> const char* {
    const auto found = vars->find(name);
    return found == vars->end() ? nullptr : found->second.c_str();
  };
}

// Sixel is the only pixel method ChooseGraphicsMethod ever returns inside tmux, so no other one
// needs the passthrough.
bool ThroughTmux(const GetEnv& env, GraphicsMethod method) {
  return method == GraphicsMethod::kSixel && InsideTmux(env);
}

bool NeedsGraphicsQueries(const GetEnv& env) {
  // With a method forced, the answers could not change what ChooseGraphicsMethod returns.
  if (ForcedMethod(env)) return false;
  if (DumbTerminal(env) || InsideMultiplexer(env)) return false;
  return true;
}

// Terminals answer in the order they are asked, and nearly all know DA1 even when they ignore the
// rest. Its answer therefore shows that the earlier ones have arrived or will not come, which
// saves waiting out a timeout.
std::string GraphicsQueries() {
  return std::string(kKittyQuery) + kSixelSizeQuery + kRegistersQuery + kDa1Query;
}

bool GraphicsAnswersComplete(std::string_view bytes) {
  std::size_t end = 0;
  return FindDa1(bytes, 0, end) != std::string_view::npos;
}

// Takes the known answers out of the bytes and leaves the others, such as keys typed meanwhile, in
// `rest` in their order. ESC[?62;4;22c followed by q sets sixel and leaves "q".
TerminalAnswers ParseGraphicsAnswers(std::string_view bytes, std::string& rest) {
  TerminalAnswers a;
  rest.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes.compare(i, 3, "\x1b[?") == 0) {
      std::size_t j = i + 3;
      while (j < bytes.size() &&
             (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'))
        ++j;
      // The zero byte stands for a sequence cut off at the end. Like one with another final
      // letter, it matches neither case and goes to `rest`.
      const char final = j < bytes.size() ? bytes[j] : '\0';
      if (final == 'c' || final == 'S') {
        const std::string_view text = bytes.substr(i + 3, j - (i + 3));
        const std::vector<int> params = Numbers(text);
        // Set for a refusal too: a terminal that says no has still answered, and
        // ChooseGraphicsMethod then no longer believes the database about sixel.
        a.answered = true;
        if (final == 'c') {
          // A parameter 4 means sixel graphics.
          a.deviceAttributes = std::string(text);
          for (int v : params)
            if (v == 4) a.sixel = true;
        } else if (params.size() >= 3 && params[1] == 0) {
          // XTSMGRAPHICS: item ; status (0 is success) ; values.
          if (params[0] == 1 && params[2] > 0) a.colourRegisters = params[2];
          // "2;0;1000;800" gives 1000 by 800, and "1;0;256" above gives 256 registers. Width and
          // height are set together or not at all, which MergeGraphicsAnswers relies on.
          if (params[0] == 2 && params.size() >= 4 && params[2] > 0 && params[3] > 0) {
            a.sixelMaxWidth = params[2];
            a.sixelMaxHeight = params[3];
          }
        }
        i = j + 1;
        continue;
      }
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
        // An error message in place of OK counts as an answer but not as kitty support.
        if (ours && message == "OK") a.kitty = true;
        i = close + 2;
        continue;
      }
    }
    // Moves only one byte on, so that an answer starting right after a stray byte is still found.
    rest += bytes[i];
    ++i;
  }
  return a;
}

// Adds answers that arrive late to those already known. Flags only turn from false to true and
// values are replaced only by ones actually received, so an empty or partial reply loses nothing.
// Returns true only if something changed; repeating the same answer gives false.
bool MergeGraphicsAnswers(std::string_view bytes, TerminalAnswers& answers) {
  std::string rest;
  const TerminalAnswers late = ParseGraphicsAnswers(bytes, rest);
  const TerminalAnswers before = answers;
  answers.answered = answers.answered || late.answered;
  answers.sixel = answers.sixel || late.sixel;
  answers.kitty = answers.kitty || late.kitty;
  if (!late.deviceAttributes.empty()) answers.deviceAttributes = late.deviceAttributes;
  // The width alone decides for both, because the parser never sets one without the other.
  if (late.sixelMaxWidth > 0) {
    answers.sixelMaxWidth = late.sixelMaxWidth;
    answers.sixelMaxHeight = late.sixelMaxHeight;
  }
  if (late.colourRegisters > 0) answers.colourRegisters = late.colourRegisters;
  return answers.answered != before.answered || answers.sixel != before.sixel ||
         answers.kitty != before.kitty || answers.deviceAttributes != before.deviceAttributes ||
         answers.sixelMaxWidth != before.sixelMaxWidth ||
         answers.sixelMaxHeight != before.sixelMaxHeight ||
         answers.colourRegisters != before.colourRegisters;
}

// A size the terminal did not report becomes the default, and a reported one is capped at
// kSaneSixelLimit, so a huge answer cannot lead to a picture of that size.
void SixelLimits(const TerminalAnswers& answers, int& width, int& height) {
  width = answers.sixelMaxWidth > 0 ? answers.sixelMaxWidth : kDefaultSixelLimit;
  height = answers.sixelMaxHeight > 0 ? answers.sixelMaxHeight : kDefaultSixelLimit;
  width = std::min(width, kSaneSixelLimit);
  height = std::min(height, kSaneSixelLimit);
}

bool KittyFrameEdits(const GetEnv& env) {
  return Env(env, "TERM") == "xterm-kitty" || !Env(env, "KITTY_WINDOW_ID").empty();
}

// The kitty check comes first, so a Konsole started from kitty, which inherits KITTY_WINDOW_ID,
// gives false here. The two functions are never both true.
bool KittyPieces(const GetEnv& env) {
  return !KittyFrameEdits(env) && !Env(env, "KONSOLE_VERSION").empty();
}

bool SixelCellRows(const GetEnv& env) {
  const std::string term = Env(env, "TERM");
  // Checked before the others because a Konsole started from xterm or mlterm can inherit their
  // variables.
  if (!Env(env, "KONSOLE_VERSION").empty()) return false;
  // Accepts "foot" and names such as "foot-extra", but not other names that merely begin with
  // foot.
  return !Env(env, "XTERM_VERSION").empty() || !Env(env, "MLTERM").empty() || term == "foot" ||
         term.rfind("foot-", 0) == 0;
}

// Gives the same words that ForcedMethod accepts, so the name in a message can be used as the
// OLMA_GRAPHICS setting.
const char* GraphicsMethodName(GraphicsMethod method) {
  switch (method) {
    case GraphicsMethod::kKitty:
      return "kitty";
    case GraphicsMethod::kSixel:
      return "sixel";
    case GraphicsMethod::kITerm2:
      return "iterm2";
    case GraphicsMethod::kSymbols:
      return "symbols";
    case GraphicsMethod::kNone:
      break;
  }
  return "none";
}

// Works from the strongest evidence to the weakest and returns at the first that decides:
// multiplexer limits, the user's setting, a dumb terminal, the terminal's answers, TERM_PROGRAM,
// libchafa's database, then symbols or nothing. Moving a step changes which evidence wins.
GraphicsMethod ChooseGraphicsMethod(const GetEnv& env, const TerminalAnswers& answers,
                                    std::string* reason, const TmuxFacts* tmux) {
  // `reason` may be null, when the caller wants only the method.
  auto because = [reason](GraphicsMethod m, std::string why) {
    if (reason) *reason = std::move(why);
    return m;
  };
  const std::optional<GraphicsMethod> forced = ForcedMethod(env);
  // True only when kitty, sixel or iterm2 is forced. Forced symbols or none need no pixels, so
  // they skip both multiplexer branches and are returned as asked further down.
  const bool pixels =
      forced && *forced != GraphicsMethod::kSymbols && *forced != GraphicsMethod::kNone;
  // Inside a multiplexer a picture that cannot reach the glass gives symbol art, never a black
  // screen: `why` it cannot, said for the setting that asked for it or for the choice.
  auto symbols = [&](const std::string& why) {
    return because(GraphicsMethod::kSymbols, pixels ? std::string("OLMA_GRAPHICS asks for ") +
                                                          GraphicsMethodName(*forced) + ", but " +
                                                          why + ": symbol art"
                                                    : "inside " + why);
  };
  if (InsideScreen(env) && (!forced || pixels))
    return symbols("GNU screen, which passes no pictures through");
  if (InsideTmux(env) && (!forced || pixels)) {
    if (!tmux || !tmux->known)
      return symbols("tmux, which could not be asked about its pane and the outer terminal");
    const std::string version = "tmux " + tmux->version;
    if (!tmux->passthrough)
      return symbols(version +
                     ", which lets no pictures through: its allow-passthrough is off (set -g "
                     "allow-passthrough on in ~/.tmux.conf)");
    const std::string client = ClientName(*tmux);
    // Sixel is sent on the user's word even if the outer terminal is not known to show it, but
    // only after passthrough was found to be on.
    if (forced == GraphicsMethod::kSixel)
      return because(GraphicsMethod::kSixel, "OLMA_GRAPHICS asks for it: through " + version +
                                                 "'s passthrough to the outer terminal (" + client +
                                                 ")");
    // Only forced kitty or iterm2 can get here: sixel has just returned, and symbols and none
    // never enter this branch.
    if (forced) return symbols(version + ", through which these pictures cannot be placed");
    const std::string sixel = SixelClient(*tmux);
    if (!sixel.empty())
      return because(GraphicsMethod::kSixel, "inside " + version + " with passthrough on, in " +
                                                 client + " (" + sixel +
                                                 "), which shows sixel pictures: sent through "
                                                 "the passthrough");
    if (KittyClient(*tmux))
      return symbols(version + " with passthrough on, in kitty (" + client +
                     "), whose pictures cannot be placed through tmux: symbol art");
    // Affects only the wording of the reason; the result is symbol art either way.
    const bool xterm =
        StartsWith(tmux->clientType, "XTerm") || tmux->clientEnv.count("XTERM_VERSION");
    return symbols(version + " with passthrough on, in " + client +
                   (xterm ? ", which shows sixel pictures only as a VT340 (xterm -ti vt340), "
                            "something tmux cannot tell"
                          : ", not known to show sixel pictures") +
                   " (OLMA_GRAPHICS=sixel sends them through): symbol art");
  }
  if (forced) return because(*forced, "OLMA_GRAPHICS asks for it");
  if (DumbTerminal(env)) return because(GraphicsMethod::kNone, "TERM is unset or dumb");
  // Kitty is asked before sixel, so a terminal that reports both gets kitty graphics.
  if (answers.kitty)
    return because(GraphicsMethod::kKitty, "the terminal answered the kitty graphics query");
  if (answers.sixel)
    return because(GraphicsMethod::kSixel, "the terminal's device attributes list sixel (4)");
  const std::string program = Env(env, "TERM_PROGRAM");
  if (program == "iTerm.app" || program == "WezTerm")
    return because(GraphicsMethod::kITerm2, "TERM_PROGRAM is " + program);
  // The library is first loaded here, so a terminal already decided by its answers or by
  // TERM_PROGRAM does not pay for it.
  const ChafaCapabilities caps = DetectWithChafa(env);
  if (caps.kitty)
    return because(GraphicsMethod::kKitty,
                   "libchafa's terminal database knows kitty graphics here");
  // A terminal that answered DA1 without sixel is believed over the database.
  if (caps.sixel && !answers.answered)
    return because(GraphicsMethod::kSixel,
                   "libchafa's terminal database knows sixel here, nothing answered");
  if (caps.iterm2)
    return because(GraphicsMethod::kITerm2, "libchafa's terminal database knows iTerm2 images");
  const std::string none = answers.answered ? "the terminal answered without pixel graphics"
                                            : "no answer, and no pixel graphics known here";
  // Symbol art is made of Unicode characters, which another locale could not show properly.
  if (!Utf8Locale(env))
    return because(GraphicsMethod::kNone, none + ", and symbol art needs a UTF-8 locale");
  return because(GraphicsMethod::kSymbols, none + ": Unicode symbol art");
}

// Starts from the known modes, drops those with too many colours for the terminal, then keeps only
// the ones named in OLMA_DISPLAY_MODES if that is given. The variable can narrow the set but never
// add a mode.
std::set<int> OfferedModes(GraphicsMethod method, const GetEnv& env,
                           const TerminalAnswers& answers) {
  std::set<int> modes;
  if (method == GraphicsMethod::kNone) return modes;
  // One register per colour keeps the colours exact; a terminal with fewer registers gets only
  // the modes that fit, as an older display adapter would offer.
  const bool fewRegisters = method == GraphicsMethod::kSixel && answers.colourRegisters > 0;
  // With 16 registers reported, a mode of 16 colours stays and one of 256 goes. A count of 0 means
  // none was reported and sets no limit.
  for (const auto& m : KnownGraphicsModes())
    if (!fewRegisters || m.colours <= answers.colourRegisters) modes.insert(m.number);
  const std::string list = Env(env, "OLMA_DISPLAY_MODES");
  // An unset variable, or one holding only separators, counts as no list and leaves the modes as
  // they are.
  if (list.find_first_not_of(" \t,;") == std::string::npos) return modes;
  // Any list that is given limits the modes, so a list without known mode numbers offers none.
  std::set<int> limited;
  std::size_t i = 0;
  while (i < list.size()) {
    // Anything but a digit separates numbers, so "18h, 19" is read as 18 and 19.
    if (!std::isdigit(static_cast<unsigned char>(list[i]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < list.size() && std::isdigit(static_cast<unsigned char>(list[j]))) ++j;
    // At most six digits are kept, as stoi would throw on a number too large for an int. "1234567"
    // is looked up as 123456.
    const std::string number = list.substr(i, std::min<std::size_t>(j - i, 6));
    if (modes.count(std::stoi(number))) limited.insert(std::stoi(number));
    // Jumps past the whole run of digits, including those cut off above, so that the rest is not
    // read as another mode number.
    i = j;
  }
  return limited;
}

}  // namespace olma
