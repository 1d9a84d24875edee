#include "errors/error_handler.h"

#include <array>
#include <cstring>

#include "app/program.h"
#include "ui/numbers.h"

namespace olma {

int ErrorHandler::Location(const std::source_location& where) {
  // A hash of the file's own name and the line: the same failing place always gives the same
  // number, whichever folder the program was built in.
  const char* file = where.file_name();
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  std::uint32_t h = 2166136261u;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 16777619u;
  };
  for (const char* c = file; *c; ++c) mix(static_cast<unsigned char>(*c));
  mix(':');
  for (char c : std::to_string(where.line())) mix(static_cast<unsigned char>(c));
  return static_cast<int>(h % 65536u);
}

bool ErrorHandler::Step(const std::function<int()>& op, std::source_location where) {
  while (true) {
    const int number = op();
    if (number == 0) return true;
    Globals& g = p_.g;
    if (g.ErrorProbe == 1) {
      g.ErrorProbe = 0;
      return false;
    }
    const int location = Location(where);
    if (g.DrawingActive == 1) throw DrawingFailure{number, location};
    // The error line does not nest: a failure while it waits is skipped.
    if (lineActive_) return false;
    if (ShowErrorLine(number, location) == Answer::kIgnore) return false;
  }
}

bool ErrorHandler::Fail(int number, std::source_location where) {
  return Step([number] { return number; }, where);
}

ErrorHandler::Answer ErrorHandler::ShowErrorLine(int number, int location) {
  Globals& g = p_.g;
  TextOutput& o = p_.out;
  lineActive_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{lineActive_};

  p_.console.text().ShowCursor(false);
  const std::string savedTopic = g.HelpTopic;
  p_.keys.Beep();
  // A full window stack (itself a failure here) must not cost the status line: keep a copy.
  const bool onStack = p_.windows.WindowDepth < p_.windows.MaxWindowSlot;
  std::array<Cell, kScreenColumns> row25;
  for (int c = 1; c <= kScreenColumns; ++c) row25[c - 1] = p_.console.text().At(25, c);
  if (onStack) p_.windows.Save(1, 25, 80, 1);
  auto restoreRow = [&] {
    if (onStack) {
      p_.windows.Restore();
    } else {
      for (int c = 1; c <= kScreenColumns; ++c) p_.console.text().Put(25, c, row25[c - 1]);
    }
  };

  std::string message = " Error" + NumberToText(static_cast<long long>(number)) + " at Adr =" +
                        NumberToText(static_cast<long long>(location)) + " ";
  if (message.size() < 55) message.append(55 - message.size(), ' ');
  o.PrintAt(1, 25, 19, message);
  int column = static_cast<int>(message.size()) + 2;
  for (const char* answer : {"Quit", "Retry", "Ignore", "Begin"}) {
    o.PrintAt(column - 1, 25, 19, " ");
    o.PrintAt(column, 25, 20, std::string(1, answer[0]));
    o.PrintAt(column + 1, 25, 19, answer + 1);
    column += static_cast<int>(std::strlen(answer)) + 1;
  }
  o.PrintAt(column - 1, 25, 19, " ");

  while (true) {
    g.HelpTopic = "0000001";
    KeyResult key;
    p_.keys.GetKey(key);
    g.AbortCode = 0;
    g.HelpTopic = savedTopic;
    switch (key.code) {
      case 'Q':
      case 'q':
        p_.QuitProgram();
        break;
      case 'R':
      case 'r':
        restoreRow();
        return Answer::kRetry;
      case 'I':
      case 'i':
        restoreRow();
        return Answer::kIgnore;
      case 'B':
      case 'b':
        restoreRow();
        throw ProgramEnd{g.FileBaseName + ".tbc"};
      default:
        p_.keys.Beep();
        break;
    }
  }
}

}  // namespace olma
