// How zelmara-cli tells a person where a batch stands, on stderr: a progress bar redrawn in place
// when stderr is a terminal, one line per file otherwise (logs, pipes, CI).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace zel::cli {

// Seconds since the batch started; replaceable so that tests see fixed times.
using Clock = std::function<double()>;
// A clock that reads the steady clock, counting from its creation.
Clock SteadyClock();

// Receives the events of a batch, in order: BatchStarted, then for every file FileStarted and
// either FileWritten or FileFailed, then BatchFinished. `index` counts from 0.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void BatchStarted(std::size_t total) = 0;
  virtual void FileStarted(std::size_t index, const std::string& input) = 0;
  virtual void FileWritten(std::size_t index, const std::string& input,
                           const std::string& output) = 0;
  virtual void FileFailed(std::size_t index, const std::string& input,
                          const std::string& reason) = 0;
  virtual void BatchFinished(std::size_t written, std::size_t failed) = 0;
  // Between FileStarted and the file's end: whether the file is streamed (read and written row
  // by row) or made whole, and why it is not streamed.
  virtual void FileRoute(std::size_t /*index*/, const std::string& /*input*/, bool /*streamed*/,
                         const std::string& /*why_not*/) {}
  // While a file is written: `made` of its `total` rows are done. May come from another thread.
  virtual void RowsWritten(std::size_t /*index*/, int /*made*/, int /*total*/) {}
};

// The line --verbose prints for a file's route (without the newline).
std::string RouteLine(const std::string& input, bool streamed, const std::string& why_not);

// One line per file: "[2/5] a.jpg -> out/a.jpg (0.4 s)", an error line for a file that failed, and
// a summary line at the end. With `quiet`, only the error lines.
// With `verbose`, also each file's route.
std::unique_ptr<Reporter> MakeLineReporter(std::ostream& out, Clock clock, bool quiet = false,
                                           bool verbose = false);

// A bar redrawn in place on a terminal `columns` wide: files done, the file at work, time elapsed
// and an estimate of the time left; within a file, the bar follows the rows written. Error lines,
// the summary and (with `verbose`) each file's route are printed above it. With a
// positive `redraw_every`, a thread also redraws it at that interval while a file is at work, so
// the elapsed time moves during a large picture; the reporter's calls must then come from one
// thread.
std::unique_ptr<Reporter> MakeBarReporter(
    std::ostream& out, Clock clock, std::size_t columns,
    std::chrono::milliseconds redraw_every = std::chrono::milliseconds(0), bool verbose = false);

// The bar's text, at most `columns` - 1 columns wide, so that the terminal never wraps it.
std::string RenderBar(std::size_t done, std::size_t total, const std::string& current,
                      double elapsed_seconds, std::size_t columns);
// The same with the file at work `part` done (0 ... 1): the bar and the estimate count it, and its
// percentage follows the count.
std::string RenderBar(std::size_t done, std::size_t total, const std::string& current,
                      double elapsed_seconds, std::size_t columns, double part);

// "0:07", "12:34", "1:02:03" (whole seconds, rounded down).
std::string FormatDuration(double seconds);

// The summary line (without the newline), the same for both reporters.
std::string SummaryLine(std::size_t written, std::size_t failed, double elapsed_seconds);

}  // namespace zel::cli
