#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Effects.h"
#include "Pixels.h"
#include "Random.h"
#include "ReferenceEffects.h"

namespace zel {
namespace {

TEST(Pixels, TRGB24IsBlueGreenRedInThreeBytes) {
  const TRGB24 p{0, 128, 255};  // red 255, green 128, blue 0
  std::uint8_t bytes[3];
  std::memcpy(bytes, &p, 3);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x80);
  EXPECT_EQ(bytes[2], 0xFF);
}

TEST(Pixels, ChannelClamp) {
  const struct {
    std::int32_t in;
    int out;
  } cases[] = {{-1, 0}, {0, 0}, {255, 255}, {256, 255}, {300, 255}, {-100000, 0}, {128, 128}};
  for (const auto& c : cases)
    EXPECT_EQ(ClampChannel(c.in), c.out) << c.in;
}

TEST(Pixels, CoordinateClamp) {
  EXPECT_EQ(ClampCoord(-1, 9), 0);
  EXPECT_EQ(ClampCoord(10, 9), 9);
  EXPECT_EQ(ClampCoord(5, 9), 5);
  EXPECT_EQ(ClampCoord(1, 0), 0);  // one pixel: every neighbour is pixel 0
}

TEST(Pixels, MulDiv) {
  const struct {
    std::int32_t a, b, c, expected;
  } cases[] = {
      {25, 50, 100, 13},
      {10, 5, 100, 1},
      {9, 50, 100, 5},
      {8, 6, 100, 0},
      {50, 100, 100, 50},
      {10, 50, 100, 5},
      {8, 100, 100, 8},
      {-25, 50, 100, -13},
      {25, -50, 100, -13},
      {-25, -50, 100, 13},
      {25, 50, -100, -13},
      {7, 1, 0, -1},
      {0x40000000, 4, 1, -1},                            // 2^32 does not fit
      {0x40000000, 2, 1, -1},                            // 2^31 does not fit
      {-0x40000000, 2, 1, INT32_MIN},                    // -2^31 fits
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},  // 64-bit product
      {3, 1, 2, 2},
      {-3, 1, 2, -2},
      {5, 1, 3, 2},
      {4, 1, 3, 1},
  };
  // The library's and the reference's versions, each against the answers written out.
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    EXPECT_EQ(ref::MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
  }
}

TEST(Pixels, ISqrtIsTheIntegerPartOfTheRoot) {
  for (std::int64_t s = 0; s < 200000; ++s) {
    const std::int64_t r = ISqrt(s);
    ASSERT_LE(r * r, s);
    ASSERT_GT((r + 1) * (r + 1), s);
    ASSERT_EQ(r, static_cast<std::int64_t>(std::sqrt(static_cast<long double>(s)))) << s;
  }
  for (const std::int64_t big : {99980001LL, 99980000LL, 4611686014132420609LL, 1LL << 62}) {
    const std::int64_t r = ISqrt(big);
    EXPECT_LE(r * r, big);
    EXPECT_GT((r + 1) * (r + 1), big);
  }
}

// Both the library's and the reference's square roots at perfect squares and just below them, where
// single and double precision round: 4097^2 is no single-precision number, (2^26 + 1)^2 no
// double-precision one, and 3037000499 is the largest root below 2^63.
TEST(Pixels, SquareRootsAreExactAtEveryScale) {
  for (const std::int64_t k : {1LL, 2LL, 4096LL, 4097LL, 9999LL, 16777217LL, 67108865LL,
                               1048576LL * 3, 2147483647LL, 3037000499LL}) {
    EXPECT_EQ(ISqrt(k * k), k) << k;
    EXPECT_EQ(ISqrt(k * k - 1), k - 1) << k;
    EXPECT_EQ(ref::IntegerSqrt(static_cast<std::uint64_t>(k * k)), static_cast<std::uint64_t>(k))
        << k;
    EXPECT_EQ(ref::IntegerSqrt(static_cast<std::uint64_t>(k * k - 1)),
              static_cast<std::uint64_t>(k - 1))
        << k;
  }
  EXPECT_EQ(ref::IntegerSqrt(0), 0u);
  EXPECT_EQ(ref::IntegerSqrt(~std::uint64_t{0}), 4294967295u);
}

// The first draws of Random(1000) and the states after them for two seeds, worked out by hand
// from state = state * 134775813 + 1 (mod 2^32) and draw = state * 1000 div 2^32.
TEST(Random, KnownAnswersForTwoSeeds) {
  const struct {
    std::uint32_t seed;
    std::uint32_t states[6];
    std::int32_t draws[6];
  } cases[] = {
      {0,
       {1u, 134775814u, 3698175007u, 870078620u, 1172187917u, 2884733762u},
       {0, 31, 861, 202, 272, 671}},
      {2024,
       {2203305865u, 1204652462u, 527525991u, 2453939716u, 1326370325u, 1177868906u},
       {512, 280, 122, 571, 308, 274}},
  };
  for (const auto& c : cases) {
    SetRandomSeed(c.seed);
    ref::Generator literal(c.seed);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(Random(1000), c.draws[i]) << "seed " << c.seed << " draw " << i;
      EXPECT_EQ(RandomState(), c.states[i]) << "seed " << c.seed << " draw " << i;
      EXPECT_EQ(literal.Random(1000), c.draws[i]) << "seed " << c.seed << " draw " << i;
    }
    // The other ways to the same states: a local copy drawn from, and jumps.
    std::uint32_t local = c.seed;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(DrawFrom(local, 1000), c.draws[i]) << "seed " << c.seed << " draw " << i;
    EXPECT_EQ(local, c.states[5]);
    EXPECT_EQ(RandomJump::Steps(4)(c.seed), c.states[3]);
    SetRandomSeed(c.seed);
    SkipRandom(6);
    EXPECT_EQ(RandomState(), c.states[5]);
  }
}

TEST(Random, ZeroAndOneGiveZeroAndAdvance) {
  SetRandomSeed(7);
  const std::uint32_t s0 = RandomState();
  EXPECT_EQ(Random(0), 0);
  const std::uint32_t s1 = RandomState();
  EXPECT_NE(s1, s0);
  EXPECT_EQ(Random(1), 0);
  EXPECT_NE(RandomState(), s1);
}

TEST(Random, DrawsStayInRangeAndCoverIt) {
  SetRandomSeed(99);
  int seen[10] = {};
  for (int i = 0; i < 10000; ++i) {
    const std::int32_t v = Random(10);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);
    ++seen[v];
  }
  for (int v = 0; v < 10; ++v)
    EXPECT_GT(seen[v], 800) << v;
}

TEST(Random, SameSeedSameSequence) {
  SetRandomSeed(2024);
  std::int32_t a[16];
  for (auto& v : a)
    v = Random(1 << 30);
  SetRandomSeed(2024);
  for (const auto v : a)
    EXPECT_EQ(Random(1 << 30), v);
}

TEST(Random, SkipEqualsDrawing) {
  for (const std::uint64_t steps : {0ull, 1ull, 2ull, 3ull, 1000ull, 123457ull}) {
    SetRandomSeed(31337);
    for (std::uint64_t i = 0; i < steps; ++i)
      Random(5);
    const std::uint32_t drawn = RandomState();
    SetRandomSeed(31337);
    SkipRandom(steps);
    EXPECT_EQ(RandomState(), drawn) << steps;
  }
  // The period is 2^32: skipping it is no change.
  SetRandomSeed(5);
  SkipRandom(1ull << 32);
  EXPECT_EQ(RandomState(), 5u);
}

// The library's edge magnitude equals trunc(sqrt(s) / 1.8), computed exactly, for every sum of
// squares that can occur (|g| <= 3825 for both responses).
TEST(EdgeMagnitude, MatchesTheExactQuotientEverywhere) {
  const std::int32_t max_s = 2 * 3825 * 3825;
  for (std::int32_t s = 0; s <= max_s; ++s) {
    const int m = KirschMagnitude(s);
    const std::int32_t expected = ref::EdgeMagnitude(s);
    if (m != expected) FAIL() << "s = " << s << ": " << m << " vs " << expected;
  }
  EXPECT_EQ(ref::EdgeMagnitude(22600), 83);
  EXPECT_EQ(ref::EdgeMagnitude(5184), 40);
  EXPECT_EQ(ref::EdgeMagnitude(81 * 49), 35);  // exactly 5 * 7, never 34
}

}  // namespace
}  // namespace zel
