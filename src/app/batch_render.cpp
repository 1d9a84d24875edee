#include "app/batch_render.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "app/animated_gif.h"
#include "app/program.h"
#include "console/png.h"
#include "console/sixel.h"
#include "console/svg.h"
#include "draw/field_reader.h"
#include "platform/error_numbers.h"
#include "platform/posix_system.h"
#include "ui/colour_roles.h"
#include "ui/numbers.h"

namespace olma {
namespace {

// A display that shows nothing and can show every mode.
class NoDisplay : public Display {
 public:
  void ShowText(const TextScreen&) override {}
  void ShowGraphics(const GraphicsScreen&) override {}
  void LeaveGraphics() override {}
  bool CanShowMode(int mode) const override { return FindGraphicsMode(mode) != nullptr; }
  void Beep() override {}
  void BeginChild() override {}
  void EndChild() override {}
};

// A request to end (SIGTERM, SIGINT, SIGQUIT, SIGHUP) while the sets are drawn: the set being
// drawn stops as on Esc, so that no file is left half written, and the program then ends by
// the same signal. 0 while none came.
volatile std::sig_atomic_t gEndSignal = 0;

void OnEndSignal(int sig) {
  gEndSignal = sig;
}

// The handlers for the time of one batch, the old ones back after it.
class EndSignals {
 public:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP};
  EndSignals() {
    gEndSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t k = 0; k < std::size(kSignals); ++k) {
      sigaction(kSignals[k], nullptr, &old_[k]);
      // A signal ignored by whoever started us stays ignored (nohup).
      if (old_[k].sa_handler != SIG_IGN) sigaction(kSignals[k], &action, nullptr);
    }
  }
  ~EndSignals() {
    for (std::size_t k = 0; k < std::size(kSignals); ++k) sigaction(kSignals[k], &old_[k], nullptr);
  }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  struct sigaction old_[std::size(kSignals)];
};

// Nobody is there to press keys: a poll finds none (Esc once a request to end came), and a
// message that waits for a key is answered at once with Enter, so that the check goes on to
// the next set.
class NoKeys : public Keyboard {
 public:
  std::optional<Key> Read(std::optional<std::chrono::milliseconds> timeout) override {
    if (gEndSignal) return Key::Char(27);
    if (timeout && timeout->count() == 0) return std::nullopt;
    return Key::Char('\r');
  }
};

// The real files, without the pauses that let a person watch each step.
class NoPauseSystem : public PosixSystem {
 public:
  void Sleep(std::chrono::milliseconds) override {}
};

// Adds the time since it was made, or since the last Lap, to one of the timings on every Lap.
class Stopwatch {
 public:
  explicit Stopwatch(bool on) : on_(on) {
    if (on_) last_ = std::chrono::steady_clock::now();
  }
  void Lap(double* total) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    *total += std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point last_;
  static inline std::mutex mutex_;
};

// A failure that would have gone to the error line, ending the work on one set.
struct StepFailure {
  int number;
  int location;
};

// One thread's own program on devices that need no terminal.
struct Worker {
  NoDisplay display;
  NoKeys keys;
  NoPauseSystem system;
  Program program{display, keys, system};

  explicit Worker(const FileNames& files) {
    program.SetStartState();
    program.ProbeDisplayModes();
    program.ResetTextScreen();
    program.files() = files;
    program.errors().SetErrorLine([](int number, int location) -> ErrorHandler::Answer {
      throw StepFailure{number, location};
    });
  }
};

// What the first pass found out about one set.
struct SetCheck {
  bool ok = false;
  std::string problem;
  int nodesX = 0, nodesY = 0;
  std::vector<double> stepsX, stepsY;
  double low = 0, high = 0;
};

// What an error number stands for, after a message that names only the number.
std::string Why(int number) {
  const std::string meaning = err::Meaning(number);
  return meaning.empty() ? "" : " (" + meaning + ")";
}

std::string ErrorText(int number, int location) {
  return "Error" + NumberToText(static_cast<long long>(number)) +
         " at Adr =" + NumberToText(static_cast<long long>(location)) + Why(number);
}

// The interactive drawing's first pass over one set alone.
SetCheck CheckSet(Worker& w, int number) {
  SetCheck c;
  Program& p = w.program;
  p.working().BeginNumber = p.working().EndNumber = NumberToText(static_cast<long long>(number));
  DataFiles& d = p.data();
  try {
    if (!d.FindDataFiles()) {
      c.problem = "File(s) with number " + FormatNumber(number, 3) + " not found !";
    } else if (!d.ScanDataFiles()) {
      c.problem = "Data files are incorrect !";
    } else {
      c.ok = true;
      c.nodesX = d.NodeCountX;
      c.nodesY = d.NodeCountY;
      c.stepsX = d.XSteps;
      c.stepsY = d.YSteps;
      c.low = d.FieldMin;
      c.high = d.FieldMax;
    }
  } catch (const StepFailure& f) {
    c.problem = ErrorText(f.number, f.location);
  }
  p.windows().WindowDepth = 0;
  p.ResetTextScreen();
  return c;
}

// What every set is drawn with: the counts, the spacings and the common value range.
struct Grid {
  int nodesX = 0, nodesY = 0;
  std::vector<double> stepsX, stepsY;
  double low = 1.0E+306, high = -1.0E+306;
};

int SlotOfMode(const DisplayModeTable& modes, int mode) {
  for (int slot = 0; slot <= modes.LastDisplayMode; ++slot)
    if (modes.DisplayModeInfo[0][slot] == mode) return slot;
  return -1;
}

// Empty when the file was written, else why not (the system's own words for the failure).
std::string WriteFile(System& sys, const std::string& path, const std::string& bytes) {
  int fd = -1;
  if (sys.Create(path, fd) != 0) return std::strerror(errno);
  int failure = sys.Write(fd, bytes) != 0 ? errno : 0;
  if (sys.Close(fd) != 0 && failure == 0) failure = errno;
  return failure == 0 ? "" : std::strerror(failure);
}

// A set's picture kept to go out in set order: the file's bytes, or a GIF's frame.
struct Picture {
  std::string bytes;
  GifFrame frame;
};

// The interactive drawing's second pass for one set; the problem, or empty when it was written
// (or, with `keep`, kept there).
std::string DrawSet(Worker& w, const Grid& grid, const RenderOptions& options, int number,
                    const std::string& path, Picture* keep = nullptr) {
  RenderTimings* t = options.timings;
  Stopwatch watch(t != nullptr);
  Program& p = w.program;
  DataFiles& d = p.data();
  FieldDrawing& f = p.drawing();
  d.NodeCountX = grid.nodesX;
  d.NodeCountY = grid.nodesY;
  d.XSteps = grid.stepsX;
  d.YSteps = grid.stepsY;
  d.FieldMin = grid.low;
  d.FieldMax = grid.high;
  d.FieldValues.assign(
      static_cast<std::size_t>(grid.nodesY + 1) * static_cast<std::size_t>(grid.nodesX + 1), 0.0);
  const bool svg = options.format == RenderOptions::Format::kSvg;
  std::vector<VectorLine> lines;
  f.recordedLines = svg ? &lines : nullptr;
  FieldReader file(p.errors(), p.sys());
  file.SetInterrupt([] { return gEndSignal != 0; });
  ErrorHandler& errors = p.errors();
  std::string problem;
  errors.BeginDrawing();
  try {
    f.StartDrawing(SlotOfMode(p.modes(), options.mode), options.framed);
    if (!f.DrawNumberedSet(file, FormatNumber(number, 3))) problem = "Cancelled !";
  } catch (const DrawingFailure& failure) {
    file.Release();
    problem = "There was error" + NumberToText(static_cast<long long>(failure.number)) +
              " at address" + NumberToText(static_cast<long long>(failure.location)) +
              " while drawing !" + Why(failure.number);
  }
  errors.EndDrawing();
  f.recordedLines = nullptr;
  if (t) watch.Lap(&t->secondPass);
  if (!problem.empty()) return problem;
  const GraphicsScreen& gs = p.console().graphics();
  if (options.format == RenderOptions::Format::kGif && keep) {
    keep->frame = FrameOf(gs);
    if (t) watch.Lap(&t->encode);
    return "";
  }
  std::string bytes;
  if (svg) {
    VectorShapes shapes;
    const DrawingLayout& l = f.layout;
    if (l.framed) shapes.boxes.push_back({0, 0, l.width - 1, l.stripBottom, f.StripColour, true});
    shapes.boxes.push_back({l.areaLeft, l.areaTop, l.areaRight, l.areaBottom, f.AreaColour, true});
    if (l.framed)
      shapes.boxes.push_back(
          {l.areaLeft, l.areaTop, l.areaRight, l.areaBottom, f.FrameColour, false});
    shapes.lines = std::move(lines);
    bytes = EncodeSvg(gs, shapes);
  } else if (options.format == RenderOptions::Format::kSixel) {
    // What a sixel terminal is sent for this drawing when it shows it at its own size, by the
    // terminal's own encoder, so that `cat` of the file shows it there.
    bytes = EncodeSixelImage(gs, gs.pixels(), gs.width(), gs.height());
  } else {
    bytes = EncodePng(gs);
  }
  if (t) watch.Lap(&t->encode);
  if (keep) {
    keep->bytes = std::move(bytes);
    return keep->bytes.empty() ? "cannot encode the picture" : "";
  }
  const std::string failure = bytes.empty() ? "nothing to encode" : WriteFile(p.sys(), path, bytes);
  if (t) watch.Lap(&t->write);
  return failure.empty() ? "" : "cannot write " + path + ": " + failure;
}

// Progress of both passes on a terminal: one bar redrawn in place with the sets done of all,
// the rate and the time left; where standard error is not a terminal only the problems.
class RenderProgress {
 public:
  RenderProgress(std::ostream& err, bool bar, int count) : err_(err), bar_(bar), count_(count) {}

  void Step(const char* what) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (what != what_) {
      what_ = what;
      done_ = 0;
      shown_ = -1;
      start_ = now;
    }
    ++done_;
    if (!bar_) return;
    const int percent = static_cast<int>(100LL * done_ / count_);
    // Redrawn at each whole percent, and at most ten times a second in between.
    if (percent == shown_ && done_ < count_ && now - drawn_ < std::chrono::milliseconds(100))
      return;
    shown_ = percent;
    drawn_ = now;
    constexpr int kWidth = 20;
    const int filled = kWidth * done_ / count_;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? done_ / seconds : 0;
    char figures[96];
    if (rate > 0)
      std::snprintf(figures, sizeof figures, "%d/%d sets, %.1f sets/s, %.0f s left", done_, count_,
                    rate, (count_ - done_) / rate);
    else
      std::snprintf(figures, sizeof figures, "%d/%d sets", done_, count_);
    err_ << '\r' << what << " [" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << figures
         << "\x1b[K" << std::flush;
    onScreen_ = true;
  }
  // Problems go on lines of their own, above the bar.
  void Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (onScreen_) err_ << "\r\x1b[K";
    onScreen_ = false;
    shown_ = -1;
    err_ << line << '\n' << std::flush;
  }
  void End() {
    if (onScreen_) err_ << '\n' << std::flush;
    onScreen_ = false;
  }

 private:
  std::ostream& err_;
  bool bar_;
  int count_;
  const char* what_ = nullptr;
  int done_ = 0;
  int shown_ = -1;
  bool onScreen_ = false;
  std::chrono::steady_clock::time_point start_, drawn_;
  std::mutex mutex_;
};

// Pictures handed over in any order and passed on in set order, as soon as all before them are
// in; a set that was not drawn is handed over empty and skipped.
class InOrder {
 public:
  explicit InOrder(std::function<bool(Picture&)> emit) : emit_(std::move(emit)) {}
  void Hand(int k, std::optional<Picture> picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_[k] = std::move(picture);
    for (auto next = waiting_.find(next_); next != waiting_.end(); next = waiting_.find(next_)) {
      if (next->second && !emit_(*next->second)) failed_ = true;
      waiting_.erase(next);
      ++next_;
    }
  }
  bool failed() const { return failed_; }

 private:
  std::function<bool(Picture&)> emit_;
  std::map<int, std::optional<Picture>> waiting_;
  int next_ = 0;
  bool failed_ = false;
  std::mutex mutex_;
};

// Runs work(worker, k) for k = 0 .. count - 1 over the workers' threads, each taking the next
// index when it is free.
template <class Work>
void ForEach(std::vector<std::unique_ptr<Worker>>& workers, int count, Work work) {
  // One worker needs no thread of its own: starting and joining one costs more than a small set.
  if (workers.size() == 1) {
    for (int k = 0; k < count; ++k) work(*workers.front(), k);
    return;
  }
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (auto& w : workers) {
    threads.emplace_back([&, worker = w.get()] {
      for (int k = next++; k < count; k = next++) work(*worker, k);
    });
  }
  for (std::thread& t : threads) t.join();
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int RenderSets(const RenderOptions& options, const FileNames& files, std::ostream& err) {
  if (!FindGraphicsMode(options.mode)) {
    err << "olma: mode " << options.mode << " is not a graphics mode; use 2, 8, 9, 11 or 12\n";
    return 2;
  }
  const bool toStandardOutput = options.out == "-";
  if (!toStandardOutput && !IsFolder(options.out)) {
    err << "olma: the picture folder '" << options.out << "' is not a folder\n";
    return 2;
  }
  // Set numbers are 16-bit numbers, as the Input dialog keeps them.
  // Named values, not a structured binding: clang 14 cannot capture one in a lambda.
  const std::pair<int, int> scale =
      options.scaleOf.value_or(std::pair<int, int>{options.begin, options.end});
  const int scaleBegin = scale.first, scaleEnd = scale.second;
  for (const int number : {options.begin, options.end, scaleBegin, scaleEnd}) {
    if (number < -32768 || number > 32767) {
      err << "olma: set number " << number << " is not between -32768 and 32767\n";
      return 2;
    }
  }
  if (options.begin > options.end) {
    err << "olma: no sets to draw: begin " << options.begin << " is after end " << options.end
        << "\n";
    return 1;
  }
  if (scaleBegin > options.begin || scaleEnd < options.end) {
    err << "olma: the sets " << options.begin << " to " << options.end
        << " are not all in the scale's range " << scaleBegin << " to " << scaleEnd << "\n";
    return 2;
  }
  const EndSignals endSignals;
  const int count = options.end - options.begin + 1;
  int jobs =
      options.jobs > 0 ? options.jobs : static_cast<int>(std::thread::hardware_concurrency());
  jobs = std::clamp(jobs, 1, count);
  RenderTimings* t = options.timings;
  Stopwatch watch(t != nullptr);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int k = 0; k < jobs; ++k) workers.push_back(std::make_unique<Worker>(files));
  if (t) watch.Lap(&t->setUp);
  const std::string base = files.FileBaseName;
  auto name = [&](int k) { return base + "_" + FormatNumber(options.begin + k, 3); };
  RenderProgress progress(err, options.progressBar, count);

  // First pass: every set on its own, as the interactive drawing checks the range (the scale's
  // whole range, when it is wider).
  const int scanned = scaleEnd - scaleBegin + 1;
  const int own = options.begin - scaleBegin;
  std::vector<SetCheck> scan(static_cast<std::size_t>(scanned));
  ForEach(workers, scanned, [&](Worker& w, int k) {
    if (gEndSignal) return;
    Stopwatch checking(t != nullptr);
    try {
      scan[static_cast<std::size_t>(k)] = CheckSet(w, scaleBegin + k);
    } catch (const std::exception& e) {
      scan[static_cast<std::size_t>(k)].problem = e.what();
    } catch (...) {
      scan[static_cast<std::size_t>(k)].problem = "unexpected failure";
    }
    if (t) checking.Lap(&t->firstPass);
    if (k >= own && k < own + count) progress.Step("checking");
  });
  // All sets must have the node counts of the first; all are scaled by their common range and
  // drawn with the spacings of the last, as one interactive run would be.
  Grid grid;
  bool first = true;
  for (SetCheck& c : scan) {
    if (!c.ok) continue;
    if (first) {
      grid.nodesX = c.nodesX;
      grid.nodesY = c.nodesY;
      first = false;
    } else if (c.nodesX != grid.nodesX || c.nodesY != grid.nodesY) {
      c.ok = false;
      c.problem = "Data files are incorrect !";
      continue;
    }
    grid.stepsX = c.stepsX;
    grid.stepsY = c.stepsY;
    grid.low = std::min(grid.low, c.low);
    grid.high = std::max(grid.high, c.high);
  }
  const std::vector<SetCheck> checks(scan.begin() + own, scan.begin() + own + count);
  for (int k = 0; k < count; ++k)
    if (!checks[k].ok) progress.Print(name(k) + ": " + checks[k].problem);

  // Second pass: the sets that passed, each drawn from a fresh screen.
  const bool gif = options.format == RenderOptions::Format::kGif;
  const std::string extension = options.format == RenderOptions::Format::kSvg     ? ".svg"
                                : options.format == RenderOptions::Format::kSixel ? ".six"
                                                                                  : ".png";
  // Standard output and a GIF take the pictures one after another in set order.
  NoPauseSystem outputSystem;
  int outputFd = toStandardOutput ? 1 : -1;
  const std::string gifPath = options.out + "/" + base + "_" + FormatNumber(options.begin, 3) +
                              "-" + FormatNumber(options.end, 3) + ".gif";
  const std::string destination = toStandardOutput ? "standard output"
                                  : gif            ? gifPath
                                                   : options.out;
  if (gif && !toStandardOutput && outputSystem.Create(gifPath, outputFd) != 0) {
    err << "olma: cannot write " << gifPath << "\n";
    return 1;
  }
  auto output = [&](const std::string& bytes) { return outputSystem.Write(outputFd, bytes) == 0; };
  AnimatedGif animation(output, options.delay);
  InOrder inOrder(
      [&](Picture& picture) { return gif ? animation.Add(picture.frame) : output(picture.bytes); });
  const bool ordered = toStandardOutput || gif;
  std::vector<std::string> drawProblems(static_cast<std::size_t>(count));
  ForEach(workers, count, [&](Worker& w, int k) {
    if (gEndSignal) return;
    std::optional<Picture> picture;
    if (checks[static_cast<std::size_t>(k)].ok) {
      if (ordered) picture.emplace();
      try {
        drawProblems[static_cast<std::size_t>(k)] =
            DrawSet(w, grid, options, options.begin + k, options.out + "/" + name(k) + extension,
                    picture ? &*picture : nullptr);
      } catch (const std::exception& e) {
        drawProblems[static_cast<std::size_t>(k)] = e.what();
      } catch (...) {
        drawProblems[static_cast<std::size_t>(k)] = "unexpected failure";
      }
      if (!drawProblems[static_cast<std::size_t>(k)].empty()) picture.reset();
    }
    if (ordered) inOrder.Hand(k, std::move(picture));
    progress.Step("drawing");
  });
  if (const int sig = gEndSignal) {
    // Every set stopped where it stood; the pictures already written stay, an unfinished GIF
    // does not.
    progress.End();
    for (auto& w : workers) w->system.CloseAll();
    outputSystem.CloseAll();
    err << "olma: ended by signal " << sig << " (" << strsignal(sig) << ")\n" << std::flush;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  bool outputFailed = inOrder.failed();
  // Without a single frame there is no GIF to end, and no file is left behind.
  if (gif && animation.frames() > 0) outputFailed = !animation.Finish() || outputFailed;
  if (gif && !toStandardOutput) {
    outputFailed = outputSystem.Close(outputFd) != 0 || outputFailed;
    if (animation.frames() == 0) std::remove(gifPath.c_str());
  }
  int drawn = 0;
  for (int k = 0; k < count; ++k) {
    if (!checks[k].ok) continue;
    if (drawProblems[k].empty()) {
      ++drawn;
    } else {
      progress.Print(name(k) + ": " + drawProblems[k]);
    }
  }
  progress.End();
  if (outputFailed) {
    err << "olma: cannot write " << destination << "\n";
    return 1;
  }
  if (drawn < count)
    err << "olma: " << drawn << " of " << count << " sets drawn into " << destination << "\n";
  return drawn == count ? 0 : 1;
}

}  // namespace olma
