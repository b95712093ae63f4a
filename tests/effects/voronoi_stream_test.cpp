// VoronoiStream against the plain literal ApplyVoronoi on the whole picture: the rows pushed one by
// one (the unneeded ones left out or not), the result read back in awkward rectangles and orders,
// byte for byte, with the generator's state after Finish; which rows the result needs; misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "EffectError.h"
#include "Random.h"
#include "ReferenceEffects.h"
#include "TIEBitmap.h"
#include "TestPictures.h"
#include "VoronoiStages.h"
#include "VoronoiStream.h"

namespace zel {
namespace {

struct Case {
  int w, h, cell, randomness;
  bool edges, emboss;
  int kind;  // 0 random, 1 blocky, 2 photo-like, 3 flat
  DistanceWidth distances = DistanceWidth::Automatic;
  std::uint32_t picture_seed = 7, generator_seed = 11;
  int tile_columns = VoronoiMethod{}.tile_columns;
};

std::string Describe(const Case& c) {
  return std::to_string(c.w) + "x" + std::to_string(c.h) + " cell " + std::to_string(c.cell) +
         " randomness " + std::to_string(c.randomness) + " edges " + std::to_string(c.edges) +
         " emboss " + std::to_string(c.emboss) + " kind " + std::to_string(c.kind) + " distances " +
         std::to_string(static_cast<int>(c.distances)) + " tiles " +
         std::to_string(c.tile_columns) + " seed " + std::to_string(c.generator_seed);
}

TIEBitmap Picture(const Case& c) {
  switch (c.kind) {
    case 0:
      return test::RandomPicture(c.w, c.h, RowOrder::TopDown, c.picture_seed);
    case 1:
      return test::BlockyPicture(c.w, c.h, RowOrder::TopDown, c.picture_seed);
    case 2:
      return test::PhotoLikePicture(c.w, c.h, RowOrder::TopDown, c.picture_seed);
    default:
      return test::FlatPicture(c.w, c.h, RowOrder::BottomUp, TRGB24{200, 5, 255});
  }
}

// The literal whole-picture result and the generator's state after it.
TIEBitmap Expected(const TIEBitmap& picture, const Case& c, std::uint32_t& state_after) {
  TIEBitmap out = picture;
  ref::Generator generator(c.generator_seed);
  ref::ApplyVoronoi(out, c.cell, c.randomness, c.edges, c.emboss, generator);
  state_after = generator.State();
  return out;
}

// A stream made with the generator at c.generator_seed and fed from `picture`: every row, or only
// the needed ones, with draws of the shared generator in between that must not matter.
std::unique_ptr<VoronoiStream> Fed(const TIEBitmap& picture, const Case& c, bool every_row,
                                   bool draw_between) {
  SetRandomSeed(c.generator_seed);
  auto s = std::make_unique<VoronoiStream>(c.w, c.h, c.cell, c.randomness, c.edges, c.emboss,
                                           VoronoiMethod{c.distances, c.tile_columns});
  for (int y = 0; y < c.h; ++y) {
    if (every_row || s->NeedsRow(y)) s->PushRow(y, picture.Row(y));
    if (draw_between) Random(1000);
  }
  s->Finish();
  return s;
}

struct Rect {
  int y0, y1, x0, n;
};

// Reads the rectangle into a buffer with guard bytes after every row and compares it with the
// expected result; the guards must stay as they were.
void ExpectRect(const VoronoiStream& s, const TIEBitmap& expected, const Rect& r,
                const std::string& where) {
  const std::ptrdiff_t row_bytes = 3 * static_cast<std::ptrdiff_t>(r.n);
  const std::ptrdiff_t stride = row_bytes + 5;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(stride * (r.y1 - r.y0)) + 1, 0xC3);
  s.Rows(r.y0, r.y1, r.x0, r.n, out.data(), stride);
  const std::string rect = where + " rows [" + std::to_string(r.y0) + ", " + std::to_string(r.y1) +
                           ") columns [" + std::to_string(r.x0) + ", +" + std::to_string(r.n) + ")";
  for (int y = r.y0; y < r.y1; ++y) {
    const std::uint8_t* got = out.data() + (y - r.y0) * stride;
    const auto* want = reinterpret_cast<const std::uint8_t*>(expected.Row(y) + r.x0);
    for (std::ptrdiff_t i = 0; i < row_bytes; ++i) {
      ASSERT_EQ(got[i], want[i]) << rect << ": row " << y << " byte " << i;
    }
    for (std::ptrdiff_t i = row_bytes; i < stride; ++i)
      ASSERT_EQ(got[i], 0xC3) << rect << ": written past the row " << y;
  }
}

// The rectangles of one reading: the whole picture at once; every row on its own from the bottom
// up; bands of random heights cut into random pieces, the bands in random order; and a few awkward
// ones (the last row, the last two, a band through the middle of a row of cells, one column).
std::vector<Rect> Readings(const Case& c, std::mt19937& rng) {
  std::vector<Rect> rects{{0, c.h, 0, c.w}};
  for (int y = c.h - 1; y >= 0; --y)
    rects.push_back({y, y + 1, 0, c.w});
  std::vector<Rect> tiles;
  for (int y0 = 0; y0 < c.h;) {
    const int y1 = std::min(c.h, y0 + 1 + static_cast<int>(rng() % (2u * c.cell + 3)));
    for (int x0 = 0; x0 < c.w;) {
      const int n = std::min(c.w - x0, 1 + static_cast<int>(rng() % 40u));
      tiles.push_back({y0, y1, x0, n});
      x0 += n;
    }
    y0 = y1;
  }
  std::shuffle(tiles.begin(), tiles.end(), rng);
  rects.insert(rects.end(), tiles.begin(), tiles.end());
  const int mid = std::min(c.h - 1, c.cell / 2);
  rects.push_back({c.h - 1, c.h, 0, c.w});
  rects.push_back({std::max(0, c.h - 2), c.h, 0, c.w});
  rects.push_back({mid, std::min(c.h, mid + c.cell), c.w / 3, c.w - c.w / 3});
  rects.push_back({0, c.h, c.w - 1, 1});
  rects.push_back({0, 0, 0, c.w});  // empty
  return rects;
}

void ExpectSameAsWhole(const Case& c, int variant) {
  const std::string where = Describe(c);
  const TIEBitmap picture = Picture(c);
  std::uint32_t state_after = 0;
  const TIEBitmap expected = Expected(picture, c, state_after);
  const auto s = Fed(picture, c, variant % 2 == 1, variant % 3 == 2);
  ASSERT_EQ(RandomState(), state_after) << where;
  std::mt19937 rng(c.generator_seed);
  for (const Rect& r : Readings(c, rng)) {
    ExpectRect(*s, expected, r, where);
    if (testing::Test::HasFatalFailure()) return;
  }
}

const Case kCases[] = {
    // Each option on its own and together.
    {64, 48, 8, 50, false, false, 0},
    {64, 48, 8, 50, true, false, 0},
    {64, 48, 8, 50, false, true, 0},
    {64, 48, 8, 50, true, true, 0},
    // No jitter and the most; equal colours everywhere, so the nudge reaches far.
    {70, 45, 10, 0, true, true, 1},
    {70, 45, 10, 100, true, false, 1},
    {33, 90, 16, 100, true, true, 3},
    {47, 61, 9, 30, false, true, 3},
    // Just two grid rows and columns; one grid row or column too few, or none: the whole picture.
    {17, 17, 8, 100, true, true, 0},
    {90, 9, 8, 50, true, true, 0},
    {9, 90, 8, 50, true, false, 2},
    {50, 40, 60, 100, true, true, 0},
    {1, 50, 4, 50, true, true, 0},
    {40, 1, 4, 50, false, false, 0},
    {1, 1, 1, 50, true, true, 0},
    // Cells of one to three pixels: every row or nearly is a corner row.
    {40, 35, 1, 100, true, true, 0},
    {41, 29, 2, 70, true, false, 1},
    {300, 5, 3, 50, true, true, 0},
    // Cells larger than the bands read, and than most of the picture.
    {40, 30, 25, 100, true, true, 2},
    {130, 120, 50, 80, true, true, 1},
    // Pixels far from every seed of their block, whose chunks fall back to wide distances.
    {520, 460, 210, 100, true, true, 2},
    // Rows wider than one chunk of the nearest-seed pass.
    {600, 26, 12, 70, true, true, 2},
    // Every way of computing distances.
    {64, 48, 8, 100, true, true, 0, DistanceWidth::AtLeast32},
    {64, 48, 8, 100, true, false, 1, DistanceWidth::Always64},
    {260, 40, 9, 60, false, true, 2, DistanceWidth::Always64},
    // Rows made in tiles of a few columns, down to one: the tiles' margins meet exactly.
    {64, 48, 8, 100, true, true, 0, DistanceWidth::Automatic, 7, 11, 1},
    {70, 45, 10, 50, true, false, 2, DistanceWidth::Automatic, 7, 11, 5},
    {300, 30, 9, 70, true, true, 1, DistanceWidth::Automatic, 7, 11, 37},
};

class VoronoiStreamCases : public testing::TestWithParam<int> {};

TEST_P(VoronoiStreamCases, SameAsTheWholePicture) {
  const int i = GetParam();
  for (int variant = 0; variant < 3; ++variant) {
    Case c = kCases[i];
    c.picture_seed += static_cast<std::uint32_t>(variant);
    c.generator_seed = 1000u * static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(variant);
    ExpectSameAsWhole(c, variant);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, VoronoiStreamCases,
                         testing::Range(0, static_cast<int>(std::size(kCases))));

TEST(VoronoiStream, RandomSmallPictures) {
  std::mt19937 rng(20261213u);
  for (int i = 0; i < 80; ++i) {
    Case c;
    c.w = 1 + static_cast<int>(rng() % 90u);
    c.h = 1 + static_cast<int>(rng() % 90u);
    c.cell = rng() % 3 == 0 ? 8 + static_cast<int>(rng() % 43u) : 1 + static_cast<int>(rng() % 16u);
    c.randomness = static_cast<int>(rng() % 101u);
    c.edges = rng() % 2;
    c.emboss = rng() % 2;
    c.kind = static_cast<int>(rng() % 4u);
    c.picture_seed = rng();
    c.generator_seed = rng();
    if (rng() % 2) c.tile_columns = 1 + static_cast<int>(rng() % 30u);
    ExpectSameAsWhole(c, i);
    if (HasFatalFailure()) return;
  }
}

// Rows that NeedsRow leaves out, and rows after LastRowNeeded, do not change the literal result
// (of the rows asked for); a stream fed only up to LastRowNeeded gives those rows.
TEST(VoronoiStream, RowsItDoesNotNeedDoNotMatter) {
  const Case cases[] = {
      {64, 48, 8, 50, true, true, 1},
      {50, 71, 10, 100, true, false, 3},
      {33, 40, 3, 20, false, true, 1},
      {45, 60, 25, 90, true, true, 0},
      {90, 9, 8, 50, true, true, 1},
      // Row 15 depends on a seed of the lowest table row of the block of row 19 (corner row 35).
      {22, 43, 7, 93, false, true, 0, DistanceWidth::Automatic, 3773598732u, 3831999446u},
  };
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    const std::string where = Describe(c);
    const TIEBitmap picture = Picture(c);
    std::uint32_t state_after = 0;
    const TIEBitmap expected = Expected(picture, c, state_after);
    SetRandomSeed(c.generator_seed);
    const VoronoiStream probe(c.w, c.h, c.cell, c.randomness, c.edges, c.emboss);

    TIEBitmap scrambled = picture;
    const TIEBitmap noise = test::RandomPicture(c.w, c.h, RowOrder::TopDown, c.picture_seed + 1);
    for (int y = 0; y < c.h; ++y) {
      if (!probe.NeedsRow(y)) std::copy_n(noise.Row(y), c.w, scrambled.Row(y));
    }
    std::uint32_t unused = 0;
    EXPECT_TRUE(test::SamePixels(Expected(scrambled, c, unused), expected)) << where;

    // Every single row, a band through a row of cells, and one ending a row before the last.
    std::vector<Rect> bands{Rect{c.cell / 2, c.cell / 2 + c.cell, 3, c.w / 2},
                            Rect{c.h - 5, c.h - 1, 0, c.w}};
    for (int y = 0; y < c.h; ++y)
      bands.push_back(Rect{y, y + 1, 0, c.w});
    for (const Rect& band : bands) {
      const Rect r{std::max(0, band.y0), std::min(c.h, band.y1), std::min(band.x0, c.w - 1),
                   std::max(1, std::min(band.n, c.w - std::min(band.x0, c.w - 1)))};
      const int last = probe.LastRowNeeded(r.y0, r.y1);
      ASSERT_GE(last, 0) << where;
      ASSERT_TRUE(probe.NeedsRow(last)) << where << " last " << last;
      TIEBitmap cut = picture;
      for (int y = last + 1; y < c.h; ++y)
        std::copy_n(noise.Row(y), c.w, cut.Row(y));
      const TIEBitmap cut_result = Expected(cut, c, unused);
      for (int y = r.y0; y < r.y1; ++y) {
        ASSERT_TRUE(std::equal(cut_result.Row(y), cut_result.Row(y) + c.w, expected.Row(y)))
            << where << " rows [" << r.y0 << ", " << r.y1 << ") last " << last << " row " << y;
      }
      SetRandomSeed(c.generator_seed);
      VoronoiStream partial(c.w, c.h, c.cell, c.randomness, c.edges, c.emboss);
      for (int y = 0; y <= last; ++y) {
        if (partial.NeedsRow(y) || rng() % 2) partial.PushRow(y, picture.Row(y));
      }
      partial.FinishPartial(last + 1);
      EXPECT_EQ(RandomState(), state_after) << where;
      ExpectRect(partial, expected, r, where + " partial");
      if (HasFatalFailure()) return;
    }
  }
}

TEST(VoronoiStream, LastRowNeededOfEmptyAndClippedRanges) {
  const VoronoiStream s(40, 30, 8, 50, true, true);
  EXPECT_EQ(s.LastRowNeeded(5, 5), -1);
  EXPECT_EQ(s.LastRowNeeded(30, 40), -1);
  EXPECT_EQ(s.LastRowNeeded(-10, 0), -1);
  EXPECT_EQ(s.LastRowNeeded(-10, 100), s.LastRowNeeded(0, 30));
  EXPECT_FALSE(s.NeedsRow(-1));
  EXPECT_FALSE(s.NeedsRow(30));
}

// Misuse, each on a fresh stream of 40 x 30 pixels with cells of 8 (corner rows 0, 8, 16, 24).
TEST(VoronoiStream, Misuse) {
  enum Kind { kLogic, kOutOfRange };
  const TIEBitmap picture = test::RandomPicture(40, 30, RowOrder::TopDown, 3);
  auto push = [&](VoronoiStream& s, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      s.PushRow(y, picture.Row(y));
  };
  std::uint8_t out[3 * 40 * 30];
  const struct {
    const char* what;
    Kind kind;
    std::function<void(VoronoiStream&)> misuse;
  } cases[] = {
      {"row before the last pushed", kLogic,
       [&](VoronoiStream& s) { push(s, 0, 6), push(s, 3, 4); }},
      {"row pushed twice", kLogic, [&](VoronoiStream& s) { push(s, 0, 9), push(s, 8, 9); }},
      {"row below the picture", kLogic, [&](VoronoiStream& s) { push(s, 30, 31); }},
      {"row above the picture", kLogic, [&](VoronoiStream& s) { push(s, -1, 0); }},
      {"needed row left out", kLogic, [&](VoronoiStream& s) { push(s, 0, 1), push(s, 9, 10); }},
      {"row after Finish", kLogic,
       [&](VoronoiStream& s) { push(s, 0, 30), s.Finish(), push(s, 29, 30); }},
      {"Finish without rows", kLogic, [&](VoronoiStream& s) { s.Finish(); }},
      {"Finish with the last needed row missing", kLogic,
       [&](VoronoiStream& s) { push(s, 0, 24), s.Finish(); }},
      {"FinishPartial with a needed row missing", kLogic,
       [&](VoronoiStream& s) { push(s, 0, 9), s.FinishPartial(17); }},
      {"Finish twice", kLogic, [&](VoronoiStream& s) { push(s, 0, 30), s.Finish(), s.Finish(); }},
      {"Rows before Finish", kLogic,
       [&](VoronoiStream& s) { push(s, 0, 30), s.Rows(0, 1, 0, 40, out, 120); }},
      {"Rows needing rows never pushed", kLogic,
       [&](VoronoiStream& s) {
         push(s, 0, 17), s.FinishPartial(17), s.Rows(20, 21, 0, 40, out, 120);
       }},
      {"Rows below the picture", kOutOfRange,
       [&](VoronoiStream& s) { push(s, 0, 30), s.Finish(), s.Rows(29, 31, 0, 40, out, 120); }},
      {"Rows upside down", kOutOfRange,
       [&](VoronoiStream& s) { push(s, 0, 30), s.Finish(), s.Rows(5, 4, 0, 40, out, 120); }},
      {"Rows past the right border", kOutOfRange,
       [&](VoronoiStream& s) { push(s, 0, 30), s.Finish(), s.Rows(0, 1, 30, 11, out, 120); }},
      {"Rows left of the picture", kOutOfRange,
       [&](VoronoiStream& s) { push(s, 0, 30), s.Finish(), s.Rows(0, 1, -1, 2, out, 120); }},
  };
  for (const auto& c : cases) {
    VoronoiStream s(40, 30, 8, 50, true, false);
    try {
      c.misuse(s);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::out_of_range&) {
      EXPECT_EQ(c.kind, kOutOfRange) << c.what;
    } catch (const std::logic_error&) {
      EXPECT_EQ(c.kind, kLogic) << c.what;
    }
  }
  // Settings ApplyVoronoi refuses, and sizes no picture has.
  const struct {
    int w, h, cell, randomness;
  } refused[] = {{0, 10, 8, 50},
                 {10, 0, 8, 50},
                 {-1, 10, 8, 50},
                 {10, 10, 0, 50},
                 {10, 10, 8, 101},
                 {10, 10, 8, -1},
                 {TIEBitmap::kMaxSide + 1, 1, 8, 50}};
  for (const auto& r : refused) {
    EXPECT_THROW(VoronoiStream(r.w, r.h, r.cell, r.randomness, false, false), EffectError)
        << r.w << "x" << r.h << " cell " << r.cell << " randomness " << r.randomness;
  }
}

}  // namespace
}  // namespace zel
