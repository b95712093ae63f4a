// The process-wide pseudo-random generator behind Random: a 32-bit linear congruential generator,
// seeded once at start-up from a high-resolution clock. One unlocked state: draw from one thread
// only.
#pragma once

#include <cstdint>

namespace zel {

// One draw: advances the state (state = state * 134775813 + 1 mod 2^32), then returns
// (state * n) >> 32 in 64-bit unsigned arithmetic, so 0 ... n - 1 with n taken as unsigned, and
// Random(0) = 0. Every call advances the state, Random(0) included.
std::int32_t Random(std::int32_t n) noexcept;

// Sets the state to `seed`, so the following draws are reproducible.
void SetRandomSeed(std::uint32_t seed) noexcept;
// The current state.
std::uint32_t RandomState() noexcept;
// Seeds the state from the high-resolution clock, as happens once at start-up.
void RandomizeFromClock() noexcept;
// Advances the state by `steps` draws without computing them, in O(log steps).
void SkipRandom(std::uint64_t steps) noexcept;

// The generator's step, for code that draws many numbers in a row from a local copy of the state.
inline constexpr std::uint32_t kRandomMultiplier = 134775813u;
constexpr std::uint32_t NextRandomState(std::uint32_t state) noexcept {
  return state * kRandomMultiplier + 1u;
}
constexpr std::uint32_t ScaleRandom(std::uint32_t state, std::uint32_t n) noexcept {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
}

}  // namespace zel
