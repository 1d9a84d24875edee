#include "app/command_line.h"

#include <charconv>
#include <set>

namespace olma {

namespace {

const std::set<int> kModes = {2, 8, 9, 11, 12};

// A whole decimal number within [low, high], or false.
bool WholeNumber(const std::string& text, int low, int high, int& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end && value >= low && value <= high;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
  CommandLine line;
  error.clear();
  bool rangeGiven = false, renderGiven = false, viewGiven = false;
  std::string renderOption, viewOption;
  auto setAction = [&](CommandLine::Action action, const std::string& option) {
    if (line.action != CommandLine::Action::kInteractive && line.action != action) {
      error = "option '" + option + "' cannot be combined with another action";
      return false;
    }
    line.action = action;
    return true;
  };

  for (std::size_t i = 0; i < arguments.size() && error.empty(); ++i) {
    std::string option = arguments[i];
    std::string value;
    bool hasValue = false;
    // --name=value as well as --name value.
    if (option.rfind("--", 0) == 0) {
      if (auto equals = option.find('='); equals != std::string::npos) {
        value = option.substr(equals + 1);
        option = option.substr(0, equals);
        hasValue = true;
      }
    }
    auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= arguments.size()) {
        error = "option '" + option + "' needs a value";
        return false;
      }
      value = arguments[++i];
      return true;
    };
    auto noValue = [&]() {
      if (!hasValue) return true;
      error = "option '" + option + "' takes no value";
      return false;
    };

    if (option == "--help" || option == "-h") {
      if (noValue()) setAction(CommandLine::Action::kHelp, option);
    } else if (option == "--version") {
      if (noValue()) setAction(CommandLine::Action::kVersion, option);
    } else if (option == "--diagnose") {
      if (noValue()) setAction(CommandLine::Action::kDiagnose, option);
    } else if (option == "--window") {
      if (noValue()) line.window = true;
    } else if (option == "--render") {
      if (noValue()) setAction(CommandLine::Action::kRender, option);
    } else if (option == "--check") {
      if (noValue()) setAction(CommandLine::Action::kCheck, option);
    } else if (option == "--begin" || option == "--end") {
      if (!takeValue()) break;
      int number = 0;
      if (!WholeNumber(value, 0, 999, number)) {
        error = "option '" + option + "': '" + value + "' is not a set number from 0 to 999";
        break;
      }
      (option == "--begin" ? line.begin : line.end) = number;
      rangeGiven = true;
    } else if (option == "--mode") {
      if (!takeValue()) break;
      if (!WholeNumber(value, 0, 99, line.mode) || !kModes.count(line.mode)) {
        error = "option '--mode': '" + value + "' is not a graphics mode (2, 8, 9, 11 or 12)";
        break;
      }
      viewGiven = true;
      viewOption = option;
    } else if (option == "--framed") {
      if (!noValue()) break;
      line.framed = true;
      viewGiven = true;
      viewOption = option;
    } else if (option == "--out") {
      if (!takeValue()) break;
      if (value.empty()) {
        error = "option '--out' needs a folder";
        break;
      }
      line.out = value;
      renderGiven = true;
      renderOption = option;
    } else if (option == "--format") {
      if (!takeValue()) break;
      if (value != "png" && value != "svg" && value != "sixel") {
        error = "option '--format': '" + value + "' is not png, svg or sixel";
        break;
      }
      line.format = value;
      renderGiven = true;
      renderOption = option;
    } else if (option == "--jobs") {
      if (!takeValue()) break;
      if (!WholeNumber(value, 1, 4096, line.jobs)) {
        error = "option '--jobs': '" + value + "' is not a number of jobs from 1 to 4096";
        break;
      }
      renderGiven = true;
      renderOption = option;
    } else if (option.rfind("-", 0) == 0) {
      error = "unknown option '" + option + "'";
    } else {
      error = "unexpected argument '" + option + "'";
    }
  }
  if (!error.empty()) return line;

  const bool batch =
      line.action == CommandLine::Action::kRender || line.action == CommandLine::Action::kCheck;
  if (line.window && line.action != CommandLine::Action::kInteractive) {
    error = "option '--window' belongs to the interactive run";
  } else if (rangeGiven && !batch) {
    error = "options '--begin' and '--end' belong to --render or --check";
  } else if (renderGiven && line.action != CommandLine::Action::kRender) {
    error = "option '" + renderOption + "' belongs to --render";
  } else if (viewGiven && !batch) {
    error = "option '" + viewOption + "' belongs to --render or --check";
  } else if (batch && line.end < line.begin) {
    error = "the range " + std::to_string(line.begin) + " to " + std::to_string(line.end) +
            " runs backwards: --end must not be below --begin";
  }
  line.viewGiven = viewGiven;
  return line;
}

std::string UsageText() {
  return R"(Usage: olma [OPTION]...
A full-screen front end for numerical algorithm programs: run an algorithm program and see
every output data set drawn as a surface with hidden lines removed.

With no option, OLMA takes the terminal and shows its menus (F1 gives help on anything).

Options:
      --window      show the screen in a desktop window of its own instead of the terminal
  -h, --help        show this text and exit
      --version     show the version and the libraries' versions and exit
      --diagnose    describe the terminal (size, colours, pictures) without taking it
      --render      draw the sets of a range into picture files, without a terminal
      --check       read the sets of a range as the drawing does and name every place
                      that would stop it or that it would read otherwise than written;
                      status 1 when there is any

Options of --render and --check:
      --begin N     the first set (default 201)
      --end N       the last set (default 211)
      --mode M      graphics mode 2, 8, 9, 11 or 12 (default 12: 640 x 480, 16 colours)
      --framed      the framed layout with the status strip (default: the full screen)
                      (--check without --mode or --framed checks every mode in both layouts)

Options of --render:
      --out DIR     the folder for the pictures (default: the current folder)
      --format F    png (default), svg, or sixel: the image a sixel terminal is sent,
                      which `cat` shows there
      --jobs N      how many sets to draw at once (default: one per processor)

Environment:
  OLMA_GRAPHICS       auto, kitty, sixel, iterm2, symbols or none: how pictures reach the
                      terminal (default auto)
  OLMA_DISPLAY_MODES  the graphics modes to offer, for example "12" or "2,9,12"
  OLMA_SAVE_PICTURES  a folder: every drawn set is also saved there as a PNG file
  OLMA_DISPLAY        window: the same as --window; terminal (the default): the terminal
  OLMA_MOUSE          off: the mouse is left to the terminal for selecting text

Exit status: 0 on success, 1 when something failed, 2 for a wrong command line or setting.
See olma(1) for the keys, the files and more.
)";
}

}  // namespace olma
