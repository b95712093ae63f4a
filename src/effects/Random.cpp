/*
 * Holds the single generator state that every function here reads or rewrites; it starts from a
 * clock-derived seed.
 */
#include "Random.h"

#include <chrono>

namespace zel {

namespace {

std::uint32_t ClockSeed() noexcept {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  // XORing the high 32 bits of the tick count into the low ones lets the seed also depend on the
  // high half.
  return static_cast<std::uint32_t>(ticks) ^
         static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks) >> 32);
}

// Seeded once when the program starts, before main.
std::uint32_t g_state = ClockSeed();

}  // namespace

std::int32_t Random(std::int32_t n) noexcept {
  return DrawFrom(g_state, static_cast<std::uint32_t>(n));
}

void SetRandomSeed(std::uint32_t seed) noexcept {
  g_state = seed;
}

std::uint32_t RandomState() noexcept {
  return g_state;
}

void SkipRandom(std::uint64_t steps) noexcept {
  g_state = RandomJump::Steps(steps)(g_state);
}

}  // namespace zel
