/*
 * Keeps the process-wide threading settings in two atomics and runs row bands on threads.
 * SetThreadingOptions stores the settings with negatives raised to 0, BandCount reads them to pick
 * a band count, and RunBands splits the rows, runs band 0 on the calling thread, joins every
 * started thread and then rethrows the first captured exception in band order.
 */
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace zel {

namespace {

std::atomic<int> g_threads{0};
std::atomic<std::int64_t> g_min_pixels{ThreadingOptions{}.min_pixels};

}  // namespace

void SetThreadingOptions(const ThreadingOptions& options) noexcept {
  g_threads = std::max(0, options.threads);
  g_min_pixels = std::max<std::int64_t>(0, options.min_pixels);
}

ThreadingOptions GetThreadingOptions() noexcept {
  return ThreadingOptions{g_threads.load(), g_min_pixels.load()};
}

int BandCount(std::int64_t pixels, int rows) noexcept {
  if (rows <= 1 || pixels < g_min_pixels.load()) return 1;
  int threads = g_threads.load();
  // hardware_concurrency may report 0, so the clamp keeps at least one band and caps the automatic
  // count at 8.
  if (threads == 0)
    threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  return std::clamp(threads, 1, rows);
}

void RunBands(int rows, int bands, const std::function<void(int, int)>& band) {
  bands = std::clamp(bands, 1, std::max(rows, 1));
  // Band i starts at rows * i / bands in 64 bits; for rows 10 and bands 3 the bands are 0-3, 3-6
  // and 6-10.
  auto first = [&](int i) { return static_cast<int>(static_cast<std::int64_t>(rows) * i / bands); };
  if (bands == 1) {
    band(0, rows);
    return;
  }
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(bands));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(bands - 1));
  auto run = [&](int i) {
    try {
      band(first(i), first(i + 1));
    } catch (...) {
      errors[static_cast<std::size_t>(i)] = std::current_exception();
    }
  };
  try {
    for (int i = 1; i < bands; ++i)
      threads.emplace_back(run, i);
  } catch (...) {
    // A thread could not be started: do its band (and the rest) here.
    for (int i = static_cast<int>(threads.size()) + 1; i < bands; ++i)
      run(i);
  }
  run(0);
  for (auto& t : threads)
    t.join();
  // Scanning in band order means the lowest-numbered failing band's exception is the one rethrown.
  for (const auto& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace zel
