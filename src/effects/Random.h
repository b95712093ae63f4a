// The process-wide pseudo-random generator behind Random: a 32-bit linear congruential generator,
// seeded once at start-up from a high-resolution clock. One unlocked state: draw from one thread
// only.
//
// The step of the generator is defined here once. Code that draws many numbers from a local copy
// of the state (the noise rows, the noisy seed colours) and code that jumps over draws (SkipRandom,
// the bands of AddNoise) all go through NextRandomState, DrawFrom and RandomJump.
#pragma once

#include <cstdint>

namespace zel {

// One step of the generator: state -> state * kRandomMultiplier + kRandomIncrement (mod 2^32).
inline constexpr std::uint32_t kRandomMultiplier = 134775813u;
inline constexpr std::uint32_t kRandomIncrement = 1u;
constexpr std::uint32_t NextRandomState(std::uint32_t state) noexcept {
  return state * kRandomMultiplier + kRandomIncrement;
}

// The draw 0 ... n - 1 that the state `state` (already advanced) gives: (state * n) >> 32 in 64-bit
// unsigned arithmetic, so 0 when n is 0.
constexpr std::uint32_t ScaleRandom(std::uint32_t state, std::uint32_t n) noexcept {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
}

// One draw from a local copy of the state: advances it, then scales it to 0 ... n - 1.
constexpr std::int32_t DrawFrom(std::uint32_t& state, std::uint32_t n) noexcept {
  state = NextRandomState(state);
  return static_cast<std::int32_t>(ScaleRandom(state, n));
}

// `steps` steps of the generator at once: the affine map state -> state * mul + add, built from the
// one step by repeated squaring in O(log steps).
struct RandomJump {
  std::uint32_t mul = 1;
  std::uint32_t add = 0;

  static constexpr RandomJump Steps(std::uint64_t steps) noexcept {
    RandomJump total;
    RandomJump power{kRandomMultiplier, kRandomIncrement};  // 2^k steps
    while (steps != 0) {
      if (steps & 1u) total = power.After(total);
      power = power.After(power);
      steps >>= 1;
    }
    return total;
  }
  constexpr std::uint32_t operator()(std::uint32_t state) const noexcept {
    return state * mul + add;
  }

 private:
  // This jump made after `first`.
  constexpr RandomJump After(RandomJump first) const noexcept {
    return {first.mul * mul, first.add * mul + add};
  }
};
static_assert(RandomJump::Steps(1)(12345u) == NextRandomState(12345u));
static_assert(RandomJump::Steps(2)(7u) == NextRandomState(NextRandomState(7u)));

// One draw of the shared generator, 0 ... n - 1 with n taken as unsigned, and Random(0) = 0. Every
// call advances the state, Random(0) included.
std::int32_t Random(std::int32_t n) noexcept;

// Sets the state to `seed`, so the following draws are reproducible.
void SetRandomSeed(std::uint32_t seed) noexcept;
// The current state.
std::uint32_t RandomState() noexcept;
// Advances the state by `steps` draws without computing them, in O(log steps).
void SkipRandom(std::uint64_t steps) noexcept;

}  // namespace zel
