/*
 * Asks the terminal on standard input about its graphics, joins the answers with what the
 * environment and tmux say, and prints the conclusions as text. RunDiagnose does the input and
 * output: it finds the size, changes the terminal's settings only while it collects replies, and
 * hands the results on as plain values. Diagnose derives the colour mode, graphics method, limits
 * and modes from them, and FormatDiagnosis turns that into one string. Without a terminal the same
 * path runs with a size of zero and empty answers.
 */
#include "terminal/diagnose.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/launcher.h"
#include "terminal/key_decoder.h"

namespace olma {
namespace {

using Clock = std::chrono::steady_clock;

// The program itself waits this long at start-up; the diagnosis waits longer, to tell a slow
// answer from none.
constexpr int kProgramWaitMilliseconds = 150;
constexpr int kDiagnoseWaitMilliseconds = 1500;

std::string ColourModeText(ColourMode mode) {
  switch (mode) {
    case ColourMode::kTrueColour:
      return "24-bit colour, the exact VGA palette";
    case ColourMode::kLinux8:
      return "8 colours, bold for bright (the Linux console)";
    case ColourMode::k16:
      return "16 colours (SGR 30-37, 90-97 and 40-47)";
    case ColourMode::k256:
      return "256 colours, the nearest fixed entries 16-255";
  }
  return ColourModeName(mode);
}

std::string Line(const char* name, const std::string& value) {
  std::string line = name;
  line += ':';
  // Pads to 20 characters so that the values line up: "TERM:" has 5 and gets 15 blanks. A longer
  // name still gets one blank, so it does not run into its value.
  line.append(line.size() < 20 ? 20 - line.size() : 1, ' ');
  return line + value + "\n";
}

std::string TmuxText(const Diagnosis& d) {
  const TmuxFacts& t = d.tmux;
  if (!t.known)
    return "could not be asked (tmux display-message did not answer): no pictures through it";
  std::string text = t.version.empty() ? std::string("version unknown") : t.version;
  text += "; outer terminal " + (t.clientType.empty() ? std::string("not named") : t.clientType);
  if (!t.clientTerm.empty()) text += " (TERM " + t.clientTerm + ")";
  // The pane's offsets count from 0 and the report from 1: an offset of 0 reads as column 1.
  text += "; the pane at column " + std::to_string(t.paneLeft + 1) + ", row " +
          std::to_string(t.paneTop + 1) + " of it";
  text += t.passthrough ? "; allow-passthrough on"
                        : "; allow-passthrough off (set -g allow-passthrough on in ~/.tmux.conf "
                          "lets pictures through)";
  if (d.method == GraphicsMethod::kSixel) {
    text += t.focusEvents ? "; focus-events on: the picture is shown again after a window switch"
                          : "; focus-events off: turned on while a picture is shown, so that it "
                            "is shown again after a window switch";
  }
  return text;
}

}  // namespace

Diagnosis Diagnose(const GetEnv& env, bool terminal, const TerminalGeometry& geometry, bool asked,
                   int answerMilliseconds, const TerminalAnswers& answers, const TmuxFacts& tmux) {
  Diagnosis d;
  d.terminal = terminal;
  d.geometry = geometry;
  // An empty GetEnv cannot be called (std::function would throw), and the null given for an unset
  // variable must not reach std::string, so both are tested.
  const char* term = env ? env("TERM") : nullptr;
  d.term = term ? term : "";
  d.colours = ChooseColourMode(env);
  d.utf8 = Utf8Locale(env);
  d.mouse = MouseAllowed(env);
  d.asked = asked;
  d.answerMilliseconds = answerMilliseconds;
  d.answers = answers;
  d.insideTmux = InsideTmux(env);
  d.tmux = tmux;
  const char* vte = env ? env("VTE_VERSION") : nullptr;
  d.vte = vte ? vte : "";
  // Also fills in d.reason. The method has to be known before OfferedModes is called, which takes
  // it as an argument.
  d.method = ChooseGraphicsMethod(env, answers, &d.reason, &tmux);
  SixelLimits(answers, d.sixelMaxWidth, d.sixelMaxHeight);
  d.modes = OfferedModes(d.method, env, answers);
  const Launcher launcher = ReadLauncher(env);
  if (launcher.given) d.launcher = DescribeLauncher(launcher);
  return d;
}

std::string FormatDiagnosis(const Diagnosis& d) {
  std::string out = "OLMA terminal diagnosis\n";
  out += Line("Terminal", d.terminal ? (d.device.empty() ? "standard input" : d.device)
                                     : "none (standard input is not a terminal): only what the "
                                       "environment decides");
  const TerminalGeometry& g = d.geometry;
  std::string size = g.columns > 0 && g.rows > 0
                         ? std::to_string(g.columns) + " x " + std::to_string(g.rows) + " cells"
                         : std::string("unknown");
  // The column and row counts are divisors below, so both must be above 0. The divisions drop
  // remainders: 1000 pixels over 80 columns are reported as cells 12 wide.
  if (g.columns > 0 && g.rows > 0) {
    if (g.pixelWidth > 0 && g.pixelHeight > 0) {
      size += ", " + std::to_string(g.pixelWidth) + " x " + std::to_string(g.pixelHeight) +
              " pixels (cells of " + std::to_string(g.pixelWidth / g.columns) + " x " +
              std::to_string(g.pixelHeight / g.rows) + ")";
    } else {
      size += ", pixel size not told (cells taken as 8 x 16)";
    }
  }
  out += Line("Size", size);
  out += Line("TERM", d.term.empty() ? "(not set)" : d.term);
  out += Line("Colour mode", ColourModeText(d.colours));
  out += Line("Characters", d.utf8 ? "UTF-8"
                                   : "ASCII, lines from the DEC line-drawing set (the locale is "
                                     "not UTF-8)");
  std::string queries;
  // Three outcomes are kept apart: not asked, asked without a complete answer (-1), and answered
  // after a number of milliseconds.
  if (!d.asked) {
    queries = d.terminal ? "not sent" : "not sent (no terminal)";
  } else if (d.answerMilliseconds < 0) {
    queries = "no answer within " + std::to_string(kDiagnoseWaitMilliseconds) + " ms";
  } else {
    queries = "answered in " + std::to_string(d.answerMilliseconds) + " ms";
    if (d.answerMilliseconds > kProgramWaitMilliseconds)
      queries += ", later than the " + std::to_string(kProgramWaitMilliseconds) +
                 " ms the program waits at start-up (the late answer still counts for the next "
                 "drawing)";
  }
  out += Line("Queries", queries);
  const TerminalAnswers& a = d.answers;
  // Left out when nothing was asked, since "no answer" or "no" would then read as the terminal's
  // own reply.
  if (d.asked) {
    out += Line("Device attributes", a.deviceAttributes.empty()
                                         ? "no answer"
                                         : a.deviceAttributes + (a.sixel ? " (sixel)" : ""));
    out += Line("kitty graphics", a.kitty ? "yes" : "no");
  }
  const std::string limit =
      std::to_string(d.sixelMaxWidth) + " x " + std::to_string(d.sixelMaxHeight) + " pixels";
  out += Line("Sixel limit", a.sixelMaxWidth > 0 ? limit + " (the terminal's answer)"
                                                 : "no answer, " + limit + " assumed");
  out += Line("Colour registers",
              a.colourRegisters > 0 ? std::to_string(a.colourRegisters) : "no answer");
  out += Line("Graphics method", std::string(GraphicsMethodName(d.method)) + ", because " +
                                     (d.reason.empty() ? "of no particular reason" : d.reason));
  std::string modes;
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string&&.
  for (int m : d.modes) {
    if (!modes.empty()) modes += ' ';
    modes += std::to_string(m);
  }
  out += Line("Graphics modes", modes.empty() ? "none" : modes);
  if (d.insideTmux) out += Line("tmux", TmuxText(d));
  if (!d.vte.empty())
    out += Line("VTE",
                "VTE_VERSION " + d.vte +
                    ": xfce4-terminal keeps F1 (its help) and Alt+letters (its menus) for "
                    "itself unless told otherwise, and GNOME Terminal may too; F1 is OLMA's help "
                    "key. To free them: in xfce4-terminal, Edit > Preferences > Advanced, tick "
                    "\"Disable all menu access keys\" and \"Disable help window shortcut key\"; "
                    "in GNOME Terminal, Preferences > General, untick \"Enable mnemonics\", and "
                    "under Shortcuts set Help > Contents to disabled (Debian 12's GNOME Terminal "
                    "has both so already)");
  out += Line("Mouse", d.mouse ? "reported while the program acts on clicks (OLMA_MOUSE=off leaves "
                                 "it to the terminal)"
                               : "left to the terminal for selecting text (OLMA_MOUSE)");
  if (!d.launcher.empty()) out += Line("Launcher", d.launcher);
  return out;
}

int RunDiagnose() {
  const GetEnv& env = ProcessEnvironment();
  const bool terminal = isatty(STDIN_FILENO) == 1;
  TerminalGeometry geometry{0, 0, 0, 0};
  std::string device;
  bool asked = false;
  int answerMilliseconds = -1;
  TerminalAnswers answers;
  const TmuxFacts tmux = InsideTmux(env) ? AskTmux(env) : TmuxFacts{};
  if (terminal) {
    if (const char* name = ttyname(STDIN_FILENO)) device = name;
    winsize size{};
    // A terminal may report 0 x 0 cells when its size is not known; geometry then stays all zero,
    // which the report prints as unknown. The pixel sizes may be 0 on their own.
    if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
      geometry = TerminalGeometry{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
    termios original{};
    // The settings are read before anything is changed, as they are what gets restored. If that
    // fails, or no queries are needed, the terminal is left as it is and asked stays false.
    if (NeedsGraphicsQueries(env) && tcgetattr(STDIN_FILENO, &original) == 0) {
      // Raw only while asking, so the answers are neither echoed nor held for a line.
      termios raw = original;
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      // With VMIN and VTIME both 0, read returns at once with whatever is there; the waiting is
      // left to poll, which can keep to the deadline.
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      // Opened by name because the queries must go to the terminal, while standard output may be a
      // file. If it cannot be opened, the descriptor of standard input is written to instead.
      // O_NOCTTY keeps the open from making it the controlling terminal.
      int out = device.empty() ? -1 : open(device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      const int writeFd = out >= 0 ? out : STDIN_FILENO;
      if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        asked = true;
        const std::string queries = GraphicsQueries();
        ssize_t written = write(writeFd, queries.data(), queries.size());
        (void)written;
        KeyDecoder decoder;
        std::string replies;
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::milliseconds(kDiagnoseWaitMilliseconds);
        // Runs until the answers are complete, the deadline passes, or poll or read fails or
        // brings nothing. Answers may arrive over several reads, so they are gathered in one
        // string that is tested again each round.
        while (!GraphicsAnswersComplete(replies)) {
          // Rounded up: with 0.4 ms left, rounding down would give 0 and end the wait early. It is
          // worked out anew each round, so an interrupted poll does not extend the deadline.
          auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
          if (left.count() <= 0) break;
          pollfd p{STDIN_FILENO, POLLIN, 0};
          const int ready = poll(&p, 1, static_cast<int>(left.count()));
          if (ready < 0 && errno == EINTR) continue;
          if (ready <= 0) break;
          char buffer[1024];
          const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
          if (n <= 0) break;
          // All input goes through the decoder, and only what it hands over as replies is kept for
          // parsing.
          decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
          while (auto reply = decoder.TakeReply()) replies += *reply;
        }
        // Stays -1 when the answers are incomplete, though the replies that did come are still
        // parsed below.
        if (GraphicsAnswersComplete(replies))
          answerMilliseconds = static_cast<int>(
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        std::string rest;
        answers = ParseGraphicsAnswers(replies, rest);
        // Nothing of the answers may reach the shell after us.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &original);
      }
      if (out >= 0) close(out);
    }
  }
  Diagnosis d = Diagnose(env, terminal, geometry, asked, answerMilliseconds, answers, tmux);
  d.device = device;
  const std::string report = FormatDiagnosis(d);
  // A report that did not reach its reader (a full disk, a closed pipe) is a failure.
  const bool written = std::fwrite(report.data(), 1, report.size(), stdout) == report.size();
  // fwrite may only have filled the buffer, so a full disk can first show at the flush. The flush
  // stands first in the test so that it is run even after a short write.
  if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
    std::fprintf(stderr, "olma: cannot write the report: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace olma
