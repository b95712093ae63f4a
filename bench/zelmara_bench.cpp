// Speed of the effects on photo-like pictures of 1, 5 and 20 megapixels (the last argument of every
// benchmark is the size in megapixels, so --benchmark_filter='/1$' picks the small cases).
//
// Every benchmark reports px_per_s, pixels per second of wall-clock time (the effects may use more
// than one thread, so processor time would undercount), and x_memcpy, its wall-clock time per call
// divided by the time of one memcpy of the picture's pixel bytes between two buffers that are
// already in memory, measured in the same run. The in-place effects start every call from the same
// picture and the same generator state; restoring them is not timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "CellsSvg.h"
#include "Effects.h"
#include "Random.h"
#include "TestPictures.h"
#include "VoronoiModes.h"

namespace {

using namespace zel;

// A 4:3 picture of about `megapixels` million pixels, stored bottom-up like a device bitmap.
const TIEBitmap& Photo(int megapixels) {
  static std::map<int, TIEBitmap> pictures;
  auto it = pictures.find(megapixels);
  if (it == pictures.end()) {
    const double pixels = megapixels * 1e6;
    const int width = static_cast<int>(std::lround(std::sqrt(pixels * 4.0 / 3.0)));
    const int height = static_cast<int>(std::lround(pixels / width));
    it = pictures
             .emplace(megapixels,
                      test::PhotoLikePicture(width, height, RowOrder::BottomUp, 20261212u))
             .first;
  }
  return it->second;
}

// Seconds of one memcpy of `bytes` bytes between two buffers that are already touched: the best of
// a few runs, measured once per size.
double MemcpySeconds(std::size_t bytes) {
  static std::map<std::size_t, double> measured;
  auto it = measured.find(bytes);
  if (it != measured.end()) return it->second;
  std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
  double best = 1e30;
  for (int i = 0; i < 7; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  benchmark::DoNotOptimize(to.data());
  measured.emplace(bytes, best);
  return best;
}

using Clock = std::chrono::steady_clock;

// Wall-clock and processor time (all threads of the process) of the timed calls together.
struct Spent {
  double seconds = 0;
  double cpu_seconds = 0;
};

void Report(benchmark::State& state, const TIEBitmap& picture, const Spent& spent) {
  const double pixels = static_cast<double>(picture.Width()) * picture.Height();
  const auto calls = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  const double per_call = spent.seconds / calls;
  state.counters["px_per_s"] = benchmark::Counter(pixels / per_call);
  state.counters["x_memcpy"] = benchmark::Counter(per_call / MemcpySeconds(picture.ByteCount()));
  // Processor milliseconds per call summed over the threads: with other work on the machine the
  // wall-clock time varies much more than this.
  state.counters["cpu_ms"] = benchmark::Counter(1000.0 * spent.cpu_seconds / calls);
}

// Times one call of `fn` and adds it to `spent`.
template <typename Fn>
void Timed(Spent& spent, Fn&& fn) {
  const std::clock_t cpu_start = std::clock();
  const auto start = Clock::now();
  fn();
  spent.seconds += std::chrono::duration<double>(Clock::now() - start).count();
  spent.cpu_seconds += static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
}

// Runs `effect(bitmap)` on a fresh copy of the picture in every iteration (the copy is not timed).
template <typename Effect>
void InPlace(benchmark::State& state, int megapixels, Effect&& effect) {
  const TIEBitmap& source = Photo(megapixels);
  MemcpySeconds(source.ByteCount());
  TIEBitmap work = source;
  Spent seconds;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.Bits(), source.Bits(), source.ByteCount());
    SetRandomSeed(12345u);
    state.ResumeTiming();
    Timed(seconds, [&] { effect(work); });
    benchmark::DoNotOptimize(work.Bits());
    benchmark::ClobberMemory();
  }
  Report(state, source, seconds);
}

void BM_Memcpy(benchmark::State& state) {
  const TIEBitmap& source = Photo(static_cast<int>(state.range(0)));
  const std::size_t bytes = source.ByteCount();
  MemcpySeconds(bytes);
  std::vector<std::uint8_t> to(bytes, 0);
  Spent seconds;
  for (auto _ : state) {
    Timed(seconds, [&] { std::memcpy(to.data(), source.Bits(), bytes); });
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  Report(state, source, seconds);
}

void BM_ApplyVoronoi(benchmark::State& state) {
  const bool edges = state.range(0) != 0, emboss = state.range(1) != 0;
  InPlace(state, static_cast<int>(state.range(2)),
          [&](TIEBitmap& b) { ApplyVoronoi(b, 10, 50, edges, emboss); });
}

// The looks: cell colour (0 sample, 1 mean) and outline width (0 none), with ApplyVoronoi's
// other settings; sample without outline is ApplyVoronoi itself.
void BM_ApplyVoronoiModes(benchmark::State& state) {
  CellModes modes;
  modes.colour = state.range(0) != 0 ? CellColour::Mean : CellColour::Sample;
  modes.outline_width = static_cast<double>(state.range(1));
  const bool emboss = state.range(2) != 0;
  InPlace(state, static_cast<int>(state.range(3)),
          [&](TIEBitmap& b) { ApplyVoronoiModes(b, 10, 50, false, emboss, modes); });
}

// The cells of the picture at cell size 10 as SVG, written to a file in the temporary directory
// (the plan of the cells is made once, outside the timing); with an outline of width 2 or none.
void BM_CellsSvg(benchmark::State& state) {
  const TIEBitmap& source = Photo(static_cast<int>(state.range(1)));
  MemcpySeconds(source.ByteCount());
  SetRandomSeed(12345u);
  const CellPlan plan = MakeCellPlan(source, 10, 50, false, CellColour::Sample);
  CellModes modes;
  modes.outline_width = static_cast<double>(state.range(0));
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "zelmara-bench-cells.svg";
  Spent seconds;
  SvgSummary summary;
  for (auto _ : state) {
    Timed(seconds, [&] {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      summary = WriteCellsSvg(plan, modes, out);
    });
  }
  std::filesystem::remove(path);
  Report(state, source, seconds);
  state.counters["cells"] = benchmark::Counter(static_cast<double>(summary.polygons));
  state.counters["MB"] = benchmark::Counter(static_cast<double>(summary.bytes) / 1e6);
}

void BM_ConvolveSmooth(benchmark::State& state) {
  InPlace(state, static_cast<int>(state.range(0)),
          [](TIEBitmap& b) { Convolve(b, SmoothKernel, 0); });
}

void BM_ConvolveEmboss(benchmark::State& state) {
  InPlace(state, static_cast<int>(state.range(0)),
          [](TIEBitmap& b) { Convolve(b, EmbossKernel, 0); });
}

void BM_DetectEdges(benchmark::State& state) {
  InPlace(state, static_cast<int>(state.range(0)), [](TIEBitmap& b) { DetectEdges(b, 1, 1); });
}

void BM_Threshold(benchmark::State& state) {
  InPlace(state, static_cast<int>(state.range(0)),
          [](TIEBitmap& b) { Threshold(b, 100, 0x00FFFFFF, 0); });
}

void BM_AddNoise(benchmark::State& state) {
  InPlace(state, static_cast<int>(state.range(0)), [](TIEBitmap& b) { AddNoise(b, 10, false); });
}

// The multiply composite of the edge overlay, with a mask of the five grey levels it produces.
void BM_Composite(benchmark::State& state) {
  const TIEBitmap& source = Photo(static_cast<int>(state.range(0)));
  TIEBitmap mask(source.Width(), source.Height(), source.Order());
  const std::uint8_t levels[] = {255, 255, 255, 191, 127, 63, 0};
  for (int y = 0; y < mask.Height(); ++y) {
    for (int x = 0; x < mask.Width(); ++x) {
      const std::uint8_t v = levels[static_cast<unsigned>(x / 3 + y / 5) % 7];
      mask.Pixel(x, y) = TRGB24{v, v, v};
    }
  }
  InPlace(state, static_cast<int>(state.range(0)),
          [&](TIEBitmap& b) { MultiplyComposite(mask, b); });
}

// Assign into a bitmap that already holds a picture of the same size, as Preview does.
void BM_Assign(benchmark::State& state) {
  const TIEBitmap& source = Photo(static_cast<int>(state.range(0)));
  MemcpySeconds(source.ByteCount());
  TIEBitmap target = source;
  Spent seconds;
  for (auto _ : state) {
    Timed(seconds, [&] { target.Assign(source); });
    benchmark::DoNotOptimize(target.Bits());
    benchmark::ClobberMemory();
  }
  Report(state, source, seconds);
}

// Assign into an empty bitmap: the memory is new, so its pages are faulted in by the copy.
void BM_AssignFresh(benchmark::State& state) {
  const TIEBitmap& source = Photo(static_cast<int>(state.range(0)));
  MemcpySeconds(source.ByteCount());
  Spent seconds;
  for (auto _ : state) {
    TIEBitmap target;
    Timed(seconds, [&] { target.Assign(source); });
    benchmark::DoNotOptimize(target.Bits());
    benchmark::ClobberMemory();
  }
  Report(state, source, seconds);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("")->Unit(benchmark::kMillisecond);
  for (const int megapixels : {1, 5, 20})
    b->Arg(megapixels);
}

void VoronoiSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"edges", "emboss", ""})->Unit(benchmark::kMillisecond);
  for (const int megapixels : {1, 5, 20}) {
    for (const int edges : {0, 1}) {
      for (const int emboss : {0, 1})
        b->Args({edges, emboss, megapixels});
    }
  }
}

void ModesSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"mean", "outline", "emboss", ""})->Unit(benchmark::kMillisecond);
  for (const int megapixels : {1, 5, 20}) {
    for (const auto& looks : {std::array<int, 2>{1, 0}, {0, 2}, {1, 2}}) {
      for (const int emboss : {0, 1})
        b->Args({looks[0], looks[1], emboss, megapixels});
    }
  }
}

void SvgSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"outline", ""})->Unit(benchmark::kMillisecond);
  for (const int megapixels : {1, 5, 20}) {
    for (const int outline : {0, 2})
      b->Args({outline, megapixels});
  }
}

BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_ApplyVoronoi)->Apply(VoronoiSizes);
BENCHMARK(BM_ApplyVoronoiModes)->Apply(ModesSizes);
BENCHMARK(BM_CellsSvg)->Apply(SvgSizes);
BENCHMARK(BM_ConvolveSmooth)->Apply(Sizes);
BENCHMARK(BM_ConvolveEmboss)->Apply(Sizes);
BENCHMARK(BM_DetectEdges)->Apply(Sizes);
BENCHMARK(BM_Threshold)->Apply(Sizes);
BENCHMARK(BM_AddNoise)->Apply(Sizes);
BENCHMARK(BM_Composite)->Apply(Sizes);
BENCHMARK(BM_Assign)->Apply(Sizes);
BENCHMARK(BM_AssignFresh)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
