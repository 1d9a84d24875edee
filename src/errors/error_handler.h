#pragma once
// The central handler for every failing step: a probe skips it silently, the drawing takes it
// over while it has the graphics screen, and otherwise the error line (which the toolkit above
// installs) lets the user quit, retry, ignore or begin another program.

#include <functional>
#include <string>

namespace olma {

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
  enum class Answer { kRetry, kSkip };
  // Shows one failure and waits for the user's answer; Quit and Begin leave by exception.
  using ErrorLine = std::function<Answer(int number, int location)>;

  ErrorHandler() = default;
  // Without an error line every failure that is not probed is skipped.
  void SetErrorLine(ErrorLine line) { errorLine_ = std::move(line); }

  // Runs one step that may fail; `op` returns a run-time error number, 0 for success.
  // Returns true when the step succeeded, false when it failed and was skipped (a probe, or
  // Ignore). Retry runs the step again.
  bool Step(const std::function<int()>& op, SourcePlace where = SourcePlace::Current());

  // A failure found by a check rather than by performing an operation: handled as a step that
  // fails with this number each time it is tried.
  bool Fail(int number, SourcePlace where = SourcePlace::Current());

  // Runs a step whose failure is an answer rather than an error: it is skipped silently.
  // True when the step succeeded.
  bool Probe(const std::function<int()>& op, SourcePlace where = SourcePlace::Current());

  // The stable location number of a place in the code.
  static int Location(const SourcePlace& where);

  // Decides about one failure of the step at `location`: a probe or Ignore skips it, Retry runs
  // it again; the drawing's error exit, Quit and Begin leave by exception.
  Answer Handle(int number, int location);

  // Whether a probe is running (its first failure is skipped and ends the probe's hold).
  bool probing() const { return ErrorProbe == 1; }

  // While the drawing has the graphics screen, a failure goes to its error exit: Handle throws
  // a DrawingFailure in place of showing the error line.
  bool drawingActive() const { return DrawingActive == 1; }
  void BeginDrawing() { DrawingActive = 1; }
  void EndDrawing() { DrawingActive = 0; }
  // The drawing active for the lifetime of the scope, however it is left.
  class DrawingScope {
   public:
    explicit DrawingScope(ErrorHandler& errors) : errors_(errors) { errors_.BeginDrawing(); }
    ~DrawingScope() { errors_.EndDrawing(); }
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;

   private:
    ErrorHandler& errors_;
  };

 private:
  // 1 while a probe runs; only Probe sets it.
  int ErrorProbe = 0;
  // 1 while the drawing has the graphics screen.
  int DrawingActive = 0;
  ErrorLine errorLine_;
  bool lineActive_ = false;
};

}  // namespace olma
