/*
 * Reports a batch's progress to a stream, in one of two ways. The first prints one line per file.
 * The second keeps a single redrawn line with a bar, a count, the elapsed time and an estimate of
 * the time left. A background thread redraws that line on a timer and shares the reporter's state
 * under one mutex. BatchStarted must come first, since it sets the total and start time the other
 * calls read, and BatchFinished stops the timer thread. Time comes from an injected Clock in
 * seconds, so tests can supply their own.
 */
#include "Progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace zel::cli {

namespace {

constexpr const char* kProgram = "zelmara-cli";
// The carriage return goes back to column 0 and ESC[K erases to the end of the line, so whatever
// follows replaces the bar instead of mixing with it.
constexpr const char* kClearLine = "\r\x1b[K";

// Display columns of UTF-8 text, counting every character as one column.
std::size_t Columns(const std::string& text) {
  // Counts only bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" (two bytes) is one
  // column; a wide character also counts as one.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The end of `text` that fits in `columns`, starting with "..." when something was cut off.
std::string Tail(const std::string& text, std::size_t columns) {
  if (Columns(text) <= columns) return text;
  // With no room beyond the dots, only dots are returned: 2 columns give "..", 0 gives "".
  if (columns <= 3) return std::string(columns, '.');
  // Walks backward from the end, counting lead bytes only: "abcdef" in 5 columns keeps 2
  // characters and gives "...ef".
  std::size_t keep = columns - 3;
  std::size_t start = text.size();
  while (start > 0 && keep > 0) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) --keep;
  }
  // Skip continuation bytes so the kept part begins with a whole character.
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    ++start;
  std::string tail = "...";
  tail.append(text, start, std::string::npos);
  return tail;
}

// One decimal, so 2.345 seconds prints as "2.3 s".
std::string Seconds(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f s", seconds);
  return buffer;
}

// The index is zero-based: index 0 of 3 prints "[1/3]".
std::string Counter(std::size_t index, std::size_t total) {
  std::string counter = "[";
  counter += std::to_string(index + 1);
  counter += '/';
  counter += std::to_string(total);
  counter += ']';
  return counter;
}

// Prints complete lines with no cursor control; quiet drops success lines and the summary, and
// route lines appear only when verbose.
class LineReporter final : public Reporter {
 public:
  LineReporter(std::ostream& out, Clock clock, bool quiet, bool verbose)
      : out_(out), clock_(std::move(clock)), quiet_(quiet), verbose_(verbose) {}

  void BatchStarted(std::size_t total) override {
    total_ = total;
    started_ = clock_();
  }
  // Records when the file began, so FileWritten can print that file's own duration.
  void FileStarted(std::size_t, const std::string&) override { file_started_ = clock_(); }
  void FileWritten(std::size_t index, const std::string& input,
                   const std::string& output) override {
    if (quiet_) return;
    out_ << Counter(index, total_) << ' ' << input << " -> " << output << " ("
         << Seconds(clock_() - file_started_) << ")\n"
         << std::flush;
  }
  // Failures are printed even when quiet.
  void FileFailed(std::size_t, const std::string& input, const std::string& reason) override {
    out_ << kProgram << ": " << input << ": " << reason << '\n' << std::flush;
  }
  void BatchFinished(std::size_t written, std::size_t failed) override {
    if (quiet_) return;
    out_ << SummaryLine(written, failed, clock_() - started_) << '\n' << std::flush;
  }
  void FileRoute(std::size_t, const std::string& input, bool streamed,
                 const std::string& why_not) override {
    if (verbose_) out_ << RouteLine(input, streamed, why_not) << '\n' << std::flush;
  }

 private:
  std::ostream& out_;
  Clock clock_;
  bool quiet_;
  bool verbose_;
  std::size_t total_ = 0;
  double started_ = 0;
  double file_started_ = 0;
};

class BarReporter final : public Reporter {
 public:
  BarReporter(std::ostream& out, Clock clock, std::size_t columns,
              std::chrono::milliseconds redraw_every, bool verbose)
      : out_(out),
        clock_(std::move(clock)),
        columns_(columns),
        redraw_every_(redraw_every),
        verbose_(verbose) {}

  ~BarReporter() override { StopTicker(); }

  void BatchStarted(std::size_t total) override {
    {
      std::lock_guard lock(mutex_);
      total_ = total;
      started_ = clock_();
    }
    // While one large picture is at work, the elapsed time still moves.
    if (redraw_every_.count() > 0) ticker_ = std::thread([this] { Tick(); });
  }
  void FileStarted(std::size_t, const std::string& input) override {
    std::lock_guard lock(mutex_);
    current_ = input;
    part_ = 0;
    Draw();
  }
  void FileWritten(std::size_t, const std::string&, const std::string&) override {
    std::lock_guard lock(mutex_);
    ++done_;
    part_ = 0;
    Draw();
  }
  void FileRoute(std::size_t, const std::string& input, bool streamed,
                 const std::string& why_not) override {
    if (!verbose_) return;
    std::lock_guard lock(mutex_);
    // A route line clears the bar, takes its own line, and the bar is redrawn beneath it.
    out_ << kClearLine << RouteLine(input, streamed, why_not) << '\n';
    Draw();
  }
  void RowsWritten(std::size_t, int made, int total) override {
    // A non-positive total is ignored, which also keeps the division below from dividing by zero.
    if (total <= 0) return;
    std::lock_guard lock(mutex_);
    const double part = std::clamp(static_cast<double>(made) / total, 0.0, 1.0);
    // Redrawn when the percentage moves, not for every band.
    if (static_cast<int>(part * 100) == static_cast<int>(part_ * 100)) {
      // Same whole percentage as before: 0.412 after 0.405 both give 41, so the fraction is kept
      // but nothing is redrawn.
      part_ = part;
      return;
    }
    part_ = part;
    Draw();
  }
  void FileFailed(std::size_t, const std::string& input, const std::string& reason) override {
    std::lock_guard lock(mutex_);
    // A failed file still counts as done, so the bar and the estimate move on.
    ++done_;
    part_ = 0;
    out_ << kClearLine << kProgram << ": " << input << ": " << reason << '\n';
    Draw();
  }
  void BatchFinished(std::size_t written, std::size_t failed) override {
    // Stopped before taking the lock: the ticker needs the mutex to wake and see stop_, so joining
    // it while holding the lock would never return.
    StopTicker();
    std::lock_guard lock(mutex_);
    out_ << kClearLine << SummaryLine(written, failed, clock_() - started_) << '\n' << std::flush;
  }

 private:
  // Called with the mutex held.
  void Draw() {
    // No newline, so the next Draw or kClearLine overwrites this line.
    out_ << kClearLine << RenderBar(done_, total_, current_, clock_() - started_, columns_, part_)
         << std::flush;
  }

  void Tick() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      // The predicate returns true once stop_ is set, which ends the wait at once rather than
      // after a full period; between files (current_ empty) nothing is drawn.
      if (wake_.wait_for(lock, redraw_every_, [this] { return stop_; })) break;
      if (!current_.empty()) Draw();
    }
  }

  // stop_ is set under the lock so the waiting predicate sees it. A second call, such as the
  // destructor's after BatchFinished, finds the thread not joinable and skips the join.
  void StopTicker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
  }

  std::ostream& out_;
  Clock clock_;
  std::size_t columns_;
  std::chrono::milliseconds redraw_every_;
  bool verbose_;
  std::mutex mutex_;  // guards the stream and everything below
  std::condition_variable wake_;
  std::thread ticker_;
  bool stop_ = false;
  std::size_t total_ = 0;
  std::size_t done_ = 0;
  std::string current_;
  double part_ = 0;  // of the file at work
  double started_ = 0;
};

}  // namespace

Clock SteadyClock() {
  // Seconds since this clock was made, so start times are near zero.
  const auto start = std::chrono::steady_clock::now();
  return [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
}

std::unique_ptr<Reporter> MakeLineReporter(std::ostream& out, Clock clock, bool quiet,
                                           bool verbose) {
  return std::make_unique<LineReporter>(out, std::move(clock), quiet, verbose);
}

std::unique_ptr<Reporter> MakeBarReporter(std::ostream& out, Clock clock, std::size_t columns,
                                          std::chrono::milliseconds redraw_every, bool verbose) {
  return std::make_unique<BarReporter>(out, std::move(clock), columns, redraw_every, verbose);
}

std::string RouteLine(const std::string& input, bool streamed, const std::string& why_not) {
  std::string line = std::string(kProgram) + ": " + input + ": ";
  if (streamed) return line + "streamed, row by row";
  // With an empty why_not the line ends "made whole" with no parentheses.
  return line + "made whole" + (why_not.empty() ? std::string() : " (" + why_not + ")");
}

std::string FormatDuration(double seconds) {
  // Negative, NaN and infinite values show as 0; fractions are truncated, so 3725.9 gives
  // "1:02:05" and 75 gives "1:15".
  const long long total =
      seconds > 0 && std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  char buffer[48];
  if (h > 0) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", h, m, s);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", m, s);
  }
  return buffer;
}

std::string RenderBar(std::size_t done, std::size_t total, const std::string& current,
                      double elapsed_seconds, std::size_t columns) {
  return RenderBar(done, total, current, elapsed_seconds, columns, 0.0);
}

std::string RenderBar(std::size_t done, std::size_t total, const std::string& current,
                      double elapsed_seconds, std::size_t columns, double part) {
  // The line is kept at most columns - 1 wide; 0 or 1 columns leave width 0.
  const std::size_t width = columns > 1 ? columns - 1 : 0;
  done = std::min(done, total);
  // The fraction of the current file is dropped when it is not positive (NaN included) or when
  // every file is done, so progress never exceeds total.
  if (!(part > 0) || done >= total) part = 0;  // also NaN
  part = std::min(part, 1.0);
  const double progress = static_cast<double>(done) + part;

  std::string times = FormatDuration(elapsed_seconds);
  if (progress > 0 && done < total) {
    // Time per unit of progress times what remains. With 30 s elapsed and 2.5 of 10 files, that is
    // 30 / 2.5 × 7.5 = 90 s, shown as "~1:30 left".
    const double left = elapsed_seconds / progress * (static_cast<double>(total) - progress);
    times += ", ~" + FormatDuration(left) + " left";
  }
  std::string count = std::to_string(done) + "/" + std::to_string(total);
  if (part > 0) {
    count += ' ';
    count += std::to_string(static_cast<int>(part * 100));
    count += '%';
  }

  // The bar takes a quarter of the line, between 10 and 30 cells; it goes when space is short.
  std::size_t cells = std::clamp<std::size_t>(width / 4, 10, 30);
  std::string line;
  // The bar is drawn only if the brackets, spaces, count and times fit beside it. A width of 79
  // gives 19 cells; otherwise only the count and times are shown.
  if (width >= cells + 2 + 1 + count.size() + 2 + times.size()) {
    // 19 cells at 2.5 of 10 fill 4 (4.75 truncated); a total of 0 shows the bar full.
    const std::size_t filled = total > 0
                                   ? static_cast<std::size_t>(static_cast<double>(cells) *
                                                              progress / static_cast<double>(total))
                                   : cells;
    line = "[";
    line.append(filled, '#');
    line.append(cells - filled, '-');
    line += "] ";
  }
  line += count + "  " + times;
  // The current file goes last and is cut from the left, so the end of its name stays visible.
  if (done < total && !current.empty() && Columns(line) + 2 < width) {
    line += "  " + Tail(current, width - Columns(line) - 2);
  }
  // The whole line is cut as a last resort when even the count and times are too wide.
  return Columns(line) <= width ? line : Tail(line, width);
}

std::string SummaryLine(std::size_t written, std::size_t failed, double elapsed_seconds) {
  // Written 2, failed 1 and 4.26 s give "zelmara-cli: 3 files: 2 written, 1 failed (4.3 s)"; a
  // total of 1 says "file".
  const std::size_t total = written + failed;
  std::string line = std::string(kProgram) + ": " + std::to_string(total) +
                     (total == 1 ? " file: " : " files: ") + std::to_string(written) +
                     " written, " + std::to_string(failed) + " failed (" +
                     Seconds(elapsed_seconds) + ")";
  return line;
}

}  // namespace zel::cli
