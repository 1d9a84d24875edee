#pragma once
// The central handler for every failing step: a probe skips it silently, the drawing takes it
// over while it has the graphics screen, and otherwise the error line on row 25 lets the user
// quit, retry, ignore or begin another program.

#include <functional>
#include <string>

namespace olma {

class Program;

// A place in the code, filled in at the caller by default arguments (like std::source_location,
// which not every compiler we build with provides).
struct SourcePlace {
  const char* file;
  unsigned line;
  static constexpr SourcePlace Current(const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};

// Thrown to the drawing's error exit while the drawing is active.
struct DrawingFailure {
  int number;
  int location;
};

// Unwinds to the program's entry: the program ends, or is replaced by another program file.
struct ProgramEnd {
  std::string replacement;  // empty: just end
};

class ErrorHandler {
 public:
  explicit ErrorHandler(Program& p) : p_(p) {}

  // Runs one step that may fail; `op` returns a run-time error number, 0 for success.
  // Returns true when the step succeeded, false when it failed and was skipped (a probe, or
  // Ignore). Retry runs the step again.
  bool Step(const std::function<int()>& op, SourcePlace where = SourcePlace::Current());

  // A failure found by a check rather than by performing an operation: handled as a step that
  // fails with this number each time it is tried.
  bool Fail(int number, SourcePlace where = SourcePlace::Current());

  // The stable location number of a place in the code.
  static int Location(const SourcePlace& where);

  enum class Answer { kRetry, kSkip };
  // Decides about one failure of the step at `location`: a probe or Ignore skips it, Retry runs
  // it again; the drawing's error exit, Quit and Begin leave by exception.
  Answer Handle(int number, int location);

  bool lineActive() const { return lineActive_; }

 private:
  Answer ShowErrorLine(int number, int location);

  Program& p_;
  bool lineActive_ = false;
};

}  // namespace olma
