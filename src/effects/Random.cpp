#include "Random.h"

#include <chrono>

namespace zel {

namespace {

std::uint32_t ClockSeed() noexcept {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  return static_cast<std::uint32_t>(ticks) ^
         static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks) >> 32);
}

// Seeded once when the program starts, before main.
std::uint32_t g_state = ClockSeed();

}  // namespace

std::int32_t Random(std::int32_t n) noexcept {
  g_state = NextRandomState(g_state);
  return static_cast<std::int32_t>(ScaleRandom(g_state, static_cast<std::uint32_t>(n)));
}

void SetRandomSeed(std::uint32_t seed) noexcept {
  g_state = seed;
}

std::uint32_t RandomState() noexcept {
  return g_state;
}

void RandomizeFromClock() noexcept {
  g_state = ClockSeed();
}

void SkipRandom(std::uint64_t steps) noexcept {
  // Compose the affine step x -> a*x + c with itself by repeated squaring.
  std::uint32_t acc_mul = 1, acc_add = 0;
  std::uint32_t cur_mul = kRandomMultiplier, cur_add = 1;
  while (steps != 0) {
    if (steps & 1u) {
      acc_mul = acc_mul * cur_mul;
      acc_add = acc_add * cur_mul + cur_add;
    }
    cur_add = cur_add * cur_mul + cur_add;
    cur_mul = cur_mul * cur_mul;
    steps >>= 1;
  }
  g_state = g_state * acc_mul + acc_add;
}

}  // namespace zel
