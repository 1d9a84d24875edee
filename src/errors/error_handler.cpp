#include "errors/error_handler.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "app/program.h"
#include "platform/error_numbers.h"
#include "ui/numbers.h"

namespace olma {

namespace {
constexpr int kRow = 25;
// The message field; the answers follow from two columns after it.
constexpr int kMessageWidth = 55;
constexpr int kLineRole = 19, kLetterRole = 20;
}  // namespace

int ErrorHandler::Location(const SourcePlace& where) {
  // A hash of the file's own name and the line: the same failing place always gives the same
  // number, whichever folder the program was built in.
  const char* file = where.file;
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  std::uint32_t h = 2166136261u;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 16777619u;
  };
  for (const char* c = file; *c; ++c) mix(static_cast<unsigned char>(*c));
  mix(':');
  for (char c : std::to_string(where.line)) mix(static_cast<unsigned char>(c));
  return static_cast<int>(h % 65536u);
}

bool ErrorHandler::Step(const std::function<int()>& op, SourcePlace where) {
  while (true) {
    int number = 0;
    // Memory that cannot be had is a failure of the step like any other: error 7.
    try {
      number = op();
    } catch (const std::bad_alloc&) {
      number = err::kOutOfMemory;
    }
    if (number == 0) return true;
    if (Handle(number, Location(where)) == Answer::kSkip) return false;
  }
}

bool ErrorHandler::Fail(int number, SourcePlace where) {
  return Step([number] { return number; }, where);
}

ErrorHandler::Answer ErrorHandler::Handle(int number, int location) {
  Globals& g = p_.g;
  if (g.ErrorProbe == 1) {
    g.ErrorProbe = 0;
    return Answer::kSkip;
  }
  if (g.DrawingActive == 1) throw DrawingFailure{number, location};
  // The error line does not nest: a failure while it waits (say in the help it opened) is
  // skipped, and the line goes on waiting for its answer.
  if (lineActive_) return Answer::kSkip;
  return ShowErrorLine(number, location);
}

ErrorHandler::Answer ErrorHandler::ShowErrorLine(int number, int location) {
  Globals& g = p_.g;
  TextOutput& o = p_.out;
  TextScreen& screen = p_.console.text();
  lineActive_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{lineActive_};

  screen.ShowCursor(false);
  const std::string savedTopic = g.HelpTopic;
  p_.keys.Beep();
  // When the window stack cannot take the row (itself a failure, skipped while the line is
  // active), a copy of our own still gives the status line back.
  std::array<Cell, kScreenColumns> row25;
  for (int c = 1; c <= kScreenColumns; ++c) row25[c - 1] = screen.At(kRow, c);
  const int depth = p_.windows.WindowDepth;
  p_.windows.Save(1, kRow, kScreenColumns, 1);
  const bool onStack = p_.windows.WindowDepth == depth + 1;
  auto restoreRow = [&] {
    if (onStack) {
      p_.windows.Restore();
    } else {
      for (int c = 1; c <= kScreenColumns; ++c) screen.Put(kRow, c, row25[c - 1]);
    }
  };

  std::string message = " Error" + NumberToText(static_cast<long long>(number)) +
                        " at Adr =" + NumberToText(static_cast<long long>(location)) + " ";
  message.resize(kMessageWidth, ' ');
  o.PrintAt(1, kRow, kLineRole, message);
  int column = kMessageWidth + 2;
  for (const char* answer : {"Quit", "Retry", "Ignore", "Begin"}) {
    o.PrintAt(column - 1, kRow, kLineRole, " ");
    o.PrintAt(column, kRow, kLetterRole, std::string(1, answer[0]));
    o.PrintAt(column + 1, kRow, kLineRole, answer + 1);
    column += static_cast<int>(std::strlen(answer)) + 1;
  }
  o.PrintAt(column - 1, kRow, kLineRole, " ");

  while (true) {
    g.HelpTopic = "0000001";
    KeyResult key;
    p_.keys.GetKey(key);
    // A global hot key pressed here is not passed on.
    g.AbortCode = 0;
    g.PendingMenu = 0;
    g.PendingCommand = 0;
    g.HelpTopic = savedTopic;
    switch (key.code) {
      case 'Q':
      case 'q':
        p_.QuitProgram();
      case 'R':
      case 'r':
        restoreRow();
        return Answer::kRetry;
      case 'I':
      case 'i':
        restoreRow();
        return Answer::kSkip;
      case 'B':
      case 'b':
        restoreRow();
        throw ProgramEnd{(g.FileBaseName.empty() ? std::string("d505") : g.FileBaseName) + ".tbc"};
      default:
        p_.keys.Beep();
        break;
    }
  }
}

}  // namespace olma
