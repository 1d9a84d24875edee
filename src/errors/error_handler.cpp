#include "errors/error_handler.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/error_numbers.h"

namespace olma {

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

bool ErrorHandler::Probe(const std::function<int()>& op, SourcePlace where) {
  ErrorProbe = 1;
  const bool succeeded = Step(op, where);
  ErrorProbe = 0;
  return succeeded;
}

bool ErrorHandler::Fail(int number, SourcePlace where) {
  return Step([number] { return number; }, where);
}

ErrorHandler::Answer ErrorHandler::Handle(int number, int location) {
  if (ErrorProbe == 1) {
    ErrorProbe = 0;
    return Answer::kSkip;
  }
  if (DrawingActive == 1) throw DrawingFailure{number, location};
  // The error line does not nest: a failure while it waits (say in the help it opened) is
  // skipped, and the line goes on waiting for its answer.
  if (lineActive_ || !errorLine_) return Answer::kSkip;
  lineActive_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{lineActive_};
  return errorLine_(number, location);
}

}  // namespace olma
