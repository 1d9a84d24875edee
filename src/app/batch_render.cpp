#include "app/batch_render.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "app/animated_gif.h"
#include "draw/field_file.h"
#include "draw/field_reader.h"
#include "draw/surface.h"
#include "errors/error_handler.h"
#include "pictures/png.h"
#include "pictures/sixel.h"
#include "pictures/svg.h"
#include "platform/error_numbers.h"
#include "platform/posix_system.h"
#include "ui/colour_roles.h"
#include "ui/numbers.h"

namespace olma {
namespace {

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

// One thread's own drawing core, reader and error handler, whose error line ends the work on
// one set.
struct Worker {
  NoPauseSystem system;
  ErrorHandler errors;
  // One reader for every file the worker reads, so that its buffer is made once.
  FieldReader file{errors, system};
  GraphicsScreen screen;
  SurfaceRenderer surface{screen};
  FieldSet set;

  Worker() {
    file.SetInterrupt([] { return gEndSignal != 0; });
    errors.SetErrorLine([](int number, int location) -> ErrorHandler::Answer {
      throw StepFailure{number, location};
    });
    // A request to end stops the set being drawn as Esc does.
    surface.rowDone = [] { return gEndSignal == 0; };
    surface.tablesFit = [this](std::uint64_t bytes) { return TablesFit(bytes, system); };
  }
};

// What the first pass found out about one set: its counts and spacings, its range, and its
// values when they were kept for the second pass.
struct SetCheck {
  bool ok = false;
  std::string problem;
  FieldSet set;
  bool kept = false;
  ValueRange range;
};

// The memory the values kept for the second pass may take, over all sets of a run. A set that
// does not fit is read again when it is drawn.
class KeptValues {
 public:
  explicit KeptValues(std::uint64_t budget) : left_(budget) {}
  bool Take(std::uint64_t bytes) {
    std::uint64_t left = left_.load();
    while (left >= bytes)
      if (left_.compare_exchange_weak(left, left - bytes)) return true;
    return false;
  }
  void Give(std::uint64_t bytes) { left_ += bytes; }

 private:
  std::atomic<std::uint64_t> left_;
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

// The interactive drawing's first pass over one set alone; its values are kept when `keep`
// holds room for them.
SetCheck CheckSet(Worker& w, const FileNames& files, int number, KeptValues* keep) {
  SetCheck c;
  const std::string numberText = FormatNumber(number, 3);
  FieldReader& file = w.file;
  std::uint64_t taken = 0;
  auto room = [&](int nx, int ny) {
    const std::uint64_t bytes = FieldSet::ValueBytes(nx, ny);
    if (!keep || !keep->Take(bytes)) return false;
    taken = bytes;
    return true;
  };
  try {
    const SetScan scan = ScanSet(file, w.errors, w.system, files, numberText, c.set, room,
                                 [] { return gEndSignal != 0; });
    if (!scan.found) {
      c.problem = "File(s) with number " + numberText + " not found !";
    } else if (scan.reading.fault != SetFault::kNone || scan.tableRefused) {
      c.problem = "Data files are incorrect !";
    } else {
      c.ok = true;
      c.kept = scan.kept;
      c.range = scan.range;
    }
  } catch (const StepFailure& f) {
    file.Release();
    c.problem = ErrorText(f.number, f.location);
  }
  if (!c.kept) {
    std::vector<double>().swap(c.set.values);
    if (taken) keep->Give(taken);
  }
  return c;
}

// What every set is drawn with: the counts, the spacings and the common value range.
struct Grid {
  int nodesX = 0, nodesY = 0;
  std::vector<double> stepsX, stepsY;
  RangeFinder range;
};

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
std::string DrawSet(Worker& w, const Grid& grid, SetCheck& check, const RenderOptions& options,
                    const FileNames& files, int number, const std::string& path,
                    Picture* keep = nullptr) {
  RenderTimings* t = options.timings;
  Stopwatch watch(t != nullptr);
  FieldSet& set = w.set;
  SurfaceRenderer& f = w.surface;
  set.nodesX = grid.nodesX;
  set.nodesY = grid.nodesY;
  set.stepsX = grid.stepsX;
  set.stepsY = grid.stepsY;
  // Values the scan kept are drawn as they are; the others are read again.
  const bool kept = check.kept;
  if (kept) {
    set.values.swap(check.set.values);
    std::vector<double>().swap(check.set.values);
    check.kept = false;
  } else {
    set.values.assign(set.cells(), 0.0);
  }
  const bool svg = options.format == RenderOptions::Format::kSvg;
  std::vector<VectorLine> lines;
  f.recordedLines = svg ? &lines : nullptr;
  FieldReader& file = w.file;
  ErrorHandler& errors = w.errors;
  std::string problem;
  errors.BeginDrawing();
  try {
    const GraphicsMode& mode = *FindGraphicsMode(options.mode);
    w.screen.SetMode(mode.number);
    f.Start(mode, options.framed, set);
    const std::string numberText = FormatNumber(number, 3);
    f.BeginSet(numberText);
    const bool read =
        kept ? f.SkipRead(set) : f.ReadSet(file, SetFileName(files, numberText, 2), set);
    if (options.counts) ++(kept ? options.counts->kept : options.counts->readAgain);
    if (!read || !f.Finish(set, grid.range.range())) problem = "Cancelled !";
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
  const GraphicsScreen& gs = w.screen;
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
  const std::string failure =
      bytes.empty() ? "nothing to encode" : WriteFile(w.system, path, bytes);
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

// The workers' threads, started once for both passes: each pass is handed to all of them, and
// each takes the next index when it is free.
class Crew {
 public:
  explicit Crew(std::vector<std::unique_ptr<Worker>>& workers) : workers_(workers) {
    // One worker needs no thread of its own: starting and joining one costs more than a small set.
    if (workers.size() == 1) return;
    for (auto& w : workers) threads_.emplace_back([this, worker = w.get()] { Serve(*worker); });
  }
  ~Crew() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // Runs work(worker, k) for k = 0 .. count - 1 and returns when every call has returned.
  void ForEach(int count, const std::function<void(Worker&, int)>& work) {
    if (threads_.empty()) {
      for (int k = 0; k < count; ++k) work(*workers_.front(), k);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    work_ = &work;
    count_ = count;
    next_ = 0;
    busy_ = static_cast<int>(threads_.size());
    ++pass_;
    wake_.notify_all();
    done_.wait(lock, [this] { return busy_ == 0; });
    work_ = nullptr;
  }

 private:
  void Serve(Worker& worker) {
    int seen = 0;
    while (true) {
      const std::function<void(Worker&, int)>* work;
      int count;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return ending_ || pass_ != seen; });
        if (ending_) return;
        seen = pass_;
        work = work_;
        count = count_;
      }
      for (int k = next_++; k < count; k = next_++) (*work)(worker, k);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::unique_ptr<Worker>>& workers_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(Worker&, int)>* work_ = nullptr;
  int count_ = 0, busy_ = 0, pass_ = 0;
  bool ending_ = false;
  std::atomic<int> next_{0};
};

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
  // Plain names, not a structured binding: clang 14 cannot capture those in the lambdas below.
  const int scaleBegin = options.scaleOf ? options.scaleOf->first : options.begin;
  const int scaleEnd = options.scaleOf ? options.scaleOf->second : options.end;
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
  // Every set's buffers come and go at the same sizes: held in the heap they are used again;
  // mapped and unmapped for each set, the threads queue on the address space's lock and fault
  // every page in again.
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const int count = options.end - options.begin + 1;
  int jobs =
      options.jobs > 0 ? options.jobs : static_cast<int>(std::thread::hardware_concurrency());
  jobs = std::clamp(jobs, 1, count);
  RenderTimings* t = options.timings;
  Stopwatch watch(t != nullptr);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int k = 0; k < jobs; ++k) workers.push_back(std::make_unique<Worker>());
  Crew crew(workers);
  if (t) watch.Lap(&t->setUp);
  const std::string base = files.FileBaseName;
  auto name = [&](int k) { return base + "_" + FormatNumber(options.begin + k, 3); };
  RenderProgress progress(err, options.progressBar, count);

  // First pass: every set on its own, as the interactive drawing checks the range (the scale's
  // whole range, when it is wider).
  const int scanned = scaleEnd - scaleBegin + 1;
  const int own = options.begin - scaleBegin;
  std::vector<SetCheck> scan(static_cast<std::size_t>(scanned));
  KeptValues kept(options.keptBytes);
  crew.ForEach(scanned, [&](Worker& w, int k) {
    if (gEndSignal) return;
    Stopwatch checking(t != nullptr);
    try {
      // Only the sets this run draws keep their values.
      const bool drawn = k >= own && k < own + count;
      scan[static_cast<std::size_t>(k)] =
          CheckSet(w, files, scaleBegin + k, drawn ? &kept : nullptr);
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
      grid.nodesX = c.set.nodesX;
      grid.nodesY = c.set.nodesY;
      first = false;
    } else if (c.set.nodesX != grid.nodesX || c.set.nodesY != grid.nodesY) {
      c.ok = false;
      c.problem = "Data files are incorrect !";
      continue;
    }
    grid.stepsX = c.set.stepsX;
    grid.stepsY = c.set.stepsY;
    grid.range.Add(c.range);
  }
  std::vector<SetCheck> checks(std::make_move_iterator(scan.begin() + own),
                               std::make_move_iterator(scan.begin() + own + count));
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
  crew.ForEach(count, [&](Worker& w, int k) {
    if (gEndSignal) return;
    std::optional<Picture> picture;
    if (checks[static_cast<std::size_t>(k)].ok) {
      if (ordered) picture.emplace();
      try {
        drawProblems[static_cast<std::size_t>(k)] =
            DrawSet(w, grid, checks[static_cast<std::size_t>(k)], options, files, options.begin + k,
                    options.out + "/" + name(k) + extension, picture ? &*picture : nullptr);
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
