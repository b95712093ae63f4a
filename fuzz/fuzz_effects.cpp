// The effects against their plain literal versions, byte for byte, on pictures of random size
// (0 to 300 pixels each way), both row orders and random settings; the generator's state after
// the call must match too, and the padding bytes after each row must stay untouched. Settings the
// effects refuse must throw EffectError and leave the picture as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Effects.h"
#include "Kernels.h"
#include "Random.h"
#include "ReferenceEffects.h"
#include "TestPictures.h"
#include "VoronoiParams.h"

namespace {

using zel::RowOrder;
using zel::TIEBitmap;

// Only the library's copy gets this byte in its row padding; the check at the end finds any write
// past a row's pixels.
constexpr std::uint8_t kPadding = 0xA5;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_effects: %s\n", what.c_str());
  std::abort();
}

// Each side may be 0, so empty pictures are tested too. The row order, the seed and one of five
// kinds of content all come from the fuzzer's bytes.
TIEBitmap MakePicture(FuzzedDataProvider& in) {
  const int w = in.ConsumeIntegralInRange(0, 300);
  const int h = in.ConsumeIntegralInRange(0, 300);
  const RowOrder order = in.ConsumeBool() ? RowOrder::TopDown : RowOrder::BottomUp;
  const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return zel::test::RandomPicture(w, h, order, seed);
    case 1:
      return zel::test::BlockyPicture(w, h, order, seed, in.ConsumeIntegralInRange(1, 6));
    case 2:
      return zel::test::PhotoLikePicture(w, h, order, seed);
    case 3: {
      const zel::TRGB24 colour{in.ConsumeIntegral<std::uint8_t>(),
                               in.ConsumeIntegral<std::uint8_t>(),
                               in.ConsumeIntegral<std::uint8_t>()};
      return zel::test::FlatPicture(w, h, order, colour);
    }
    default: {
      // The fuzzer's own bytes, repeated over the picture.
      TIEBitmap picture(w, h, order);
      // If the data has run out, bytes is empty and the loop never starts. i carries on across
      // rows: with 5 bytes and w = 2, row 0 takes bytes 0 1 2 3 4 0 and row 1 starts at byte 1.
      // Only 3 * w bytes are written per row, so the padding is left alone.
      const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(64);
      std::size_t i = 0;
      for (int y = 0; y < h && !bytes.empty(); ++y) {
        std::uint8_t* row = picture.Scanline(y);
        for (int x = 0; x < 3 * w; ++x, ++i)
          row[x] = bytes[i % bytes.size()];
      }
      return picture;
    }
  }
}

// Weights for Convolve whose sums stay within 32 bits, as the literal version needs.
std::vector<std::int32_t> MakeKernel(FuzzedDataProvider& in, bool& wide) {
  // The count of weights varies, squares among them. The vector gets one more entry, which holds
  // the divisor.
  static constexpr std::size_t kCounts[] = {9, 25, 49, 10, 16, 24, 26, 48, 50, 81};
  const std::size_t n = kCounts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kCounts) - 1)];
  // About one kernel in 16 takes weights from the whole int32 range; such kernels are run but not
  // compared.
  wide = in.ConsumeIntegralInRange(0, 15) == 0;
  // 2147483647 / (255 * 49) truncates to 171867, and 49 * 255 * 171867 = 2147478165 still fits in
  // int32.
  const std::int32_t limit = wide ? std::numeric_limits<std::int32_t>::max()
                                  : static_cast<std::int32_t>(2147483647 / (255 * 49));
  std::vector<std::int32_t> kernel(n + 1);
  const int style = in.ConsumeIntegralInRange(0, 2);
  for (std::size_t i = 0; i < n; ++i) {
    // There are three weight styles: large values up to the limit, small signed ones, or ones
    // mostly near zero.
    kernel[i] = style == 0   ? in.ConsumeIntegralInRange(-limit, limit)
                : style == 1 ? in.ConsumeIntegralInRange(-16, 16)
                             : in.ConsumeIntegralInRange(-2, 4);
  }
  // Half of the divisors fall in -64..64, where 0 comes up often and must be refused; the other
  // half are any int32.
  std::int32_t divisor =
      in.ConsumeBool() ? in.ConsumeIntegralInRange(-64, 64) : in.ConsumeIntegral<std::int32_t>();
  kernel[n] = divisor;
  return kernel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const TIEBitmap source = MakePicture(in);
  TIEBitmap lib = source;
  // ref gets no padding fill; only lib's padding is checked.
  TIEBitmap ref = source;
  zel::test::FillPadding(lib, kPadding);
  // The library's generator and the literal one start from the same seed, so their states can be
  // compared after the call.
  const std::uint32_t generator = in.ConsumeIntegral<std::uint32_t>();
  zel::SetRandomSeed(generator);
  zel::ref::Generator literal_generator(generator);

  std::string what;
  bool refused = false;
  bool compare = true;
  // Values 0 to 4 choose one effect each, and 5 falls through to the default, MultiplyComposite.
  const int effect = in.ConsumeIntegralInRange(0, 5);
  // Runs the library's effect. A refusal must come exactly for the settings it cannot take;
  // returns false when it refused.
  const auto RunLibrary = [&](bool valid, const auto& call) {
    // An EffectError on valid settings is rethrown to the outer catch, which reports it. On
    // invalid settings the refusal is recorded and false is returned, so the case skips the
    // literal version.
    try {
      call();
    } catch (const zel::EffectError&) {
      if (valid) throw;
      refused = true;
      return false;
    }
    if (!valid) Fail(what + " was not refused");
    return true;
  };
  try {
    switch (effect) {
      case 0: {
        // Mostly the sizes people use; now and then the extremes that are still allowed.
        constexpr std::int32_t kMaxCell = zel::kCellSizeParam.limit_max;
        // Half the time a common size. Otherwise the whole allowed range plus two values past each
        // end, so that both bounds are crossed.
        std::int32_t cell = in.ConsumeBool() ? in.ConsumeIntegralInRange(1, 60)
                                             : in.ConsumeIntegralInRange(-2, kMaxCell + 2);
        // Large draws sometimes snap to exactly kMaxCell, so the largest allowed size is reached
        // much more often than by chance.
        if (cell > 400 && cell <= kMaxCell && in.ConsumeBool()) cell = kMaxCell;
        const std::int32_t randomness = in.ConsumeIntegralInRange(-1, 101);
        const bool edges = in.ConsumeBool();
        const bool emboss = in.ConsumeBool();
        what = "ApplyVoronoi(" + std::to_string(cell) + ", " + std::to_string(randomness) + ", " +
               std::to_string(edges) + ", " + std::to_string(emboss) + ")";
        // Validity follows Accepts, the effect's own limits, not the tool's narrower ones that the
        // command line checks.
        const bool valid =
            zel::kCellSizeParam.Accepts(cell) && zel::kRandomnessParam.Accepts(randomness);
        if (!RunLibrary(valid, [&] { zel::ApplyVoronoi(lib, cell, randomness, edges, emboss); }))
          break;
        zel::ref::ApplyVoronoi(ref, cell, randomness, edges, emboss, literal_generator);
        break;
      }
      case 1: {
        bool wide = false;
        std::vector<std::int32_t> kernel = MakeKernel(in, wide);
        // One time in 32 the kernel is cut to 0 to 9 entries. Every such kernel must be refused,
        // and the last entry left, if any, then stands as the divisor.
        if (in.ConsumeIntegralInRange(0, 31) == 0) kernel.resize(in.ConsumeIntegralInRange(0, 9));
        if (in.ConsumeIntegralInRange(0, 7) == 0) {
          kernel =
              in.ConsumeBool()
                  ? std::vector<std::int32_t>(zel::SmoothKernel.begin(), zel::SmoothKernel.end())
                  : std::vector<std::int32_t>(zel::EmbossKernel.begin(), zel::EmbossKernel.end());
          // wide is cleared so that the stock kernels are always compared.
          wide = false;
        }
        const std::uint8_t bias = in.ConsumeIntegral<std::uint8_t>();
        what = "Convolve(" + std::to_string(kernel.size()) + " integers, divisor " +
               (kernel.empty() ? std::string("none") : std::to_string(kernel.back())) + ", bias " +
               std::to_string(bias) + ")";
        // At least ten entries are needed (nine weights and the divisor), and the last entry, the
        // divisor, must not be 0.
        const bool valid = kernel.size() >= 10 && kernel.back() != 0;
        if (!RunLibrary(valid, [&] { zel::Convolve(lib, kernel, bias); })) break;
        // Weights whose sums leave 32 bits are outside what the literal version can do.
        compare = !wide;
        if (compare) zel::ref::Convolve(ref, kernel, bias);
        break;
      }
      case 2: {
        // Each step is 1 three times in four and any int32 otherwise; only the pair (1, 1) is
        // accepted.
        const std::int32_t s1 =
            in.ConsumeIntegralInRange(0, 3) == 0 ? in.ConsumeIntegral<std::int32_t>() : 1;
        const std::int32_t s2 =
            in.ConsumeIntegralInRange(0, 3) == 0 ? in.ConsumeIntegral<std::int32_t>() : 1;
        what = "DetectEdges(" + std::to_string(s1) + ", " + std::to_string(s2) + ")";
        const bool valid = s1 == 1 && s2 == 1;
        if (!RunLibrary(valid, [&] { zel::DetectEdges(lib, s1, s2); })) break;
        zel::ref::DetectEdges(ref, s1, s2);
        break;
      }
      case 3: {
        // Threshold is called without RunLibrary: any EffectError it throws reaches the outer
        // catch as a refusal of valid settings.
        const std::int32_t level = in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 258)
                                                    : in.ConsumeIntegral<std::int32_t>();
        const zel::TColor low = in.ConsumeIntegral<std::int32_t>();
        const zel::TColor high = in.ConsumeBool() ? in.ConsumeIntegral<std::int32_t>()
                                                  : in.ConsumeIntegralInRange(0, 0xFFFFFF);
        what = "Threshold(" + std::to_string(level) + ", " + std::to_string(low) + ", " +
               std::to_string(high) + ")";
        zel::Threshold(lib, level, low, high);
        zel::ref::Threshold(ref, level, low, high);
        break;
      }
      case 4: {
        const std::int32_t range = in.ConsumeBool() ? in.ConsumeIntegralInRange(-1, 600)
                                                    : in.ConsumeIntegral<std::int32_t>();
        const bool mono = in.ConsumeBool();
        what = "AddNoise(" + std::to_string(range) + ", " + std::to_string(mono) + ")";
        // Only a negative range is refused.
        if (!RunLibrary(range >= 0, [&] { zel::AddNoise(lib, range, mono); })) break;
        zel::ref::AddNoise(ref, range, mono, literal_generator);
        break;
      }
      default: {
        // The mask: a different picture of the same size, or of another size (refused).
        const bool same_size = in.ConsumeIntegralInRange(0, 7) != 0;
        TIEBitmap mask = same_size ? zel::test::RandomPicture(
                                         source.Width(), source.Height(),
                                         in.ConsumeBool() ? RowOrder::TopDown : RowOrder::BottomUp,
                                         in.ConsumeIntegral<std::uint32_t>())
                                   : MakePicture(in);
        const bool valid = mask.Width() == source.Width() && mask.Height() == source.Height();
        what = "MultiplyComposite(mask " + std::to_string(mask.Width()) + " x " +
               std::to_string(mask.Height()) + ")";
        // The mask is passed to the call as well, so a copy shows whether the call changed it.
        const TIEBitmap mask_before = mask;
        if (!RunLibrary(valid, [&] { zel::MultiplyComposite(mask, lib); })) break;
        if (!zel::test::SamePixels(mask, mask_before)) Fail(what + " changed the mask");
        zel::ref::MultiplyComposite(mask, ref);
        break;
      }
    }
  } catch (const zel::EffectError& e) {
    Fail(what + " refused valid settings: " + e.what());
  }

  const std::string where = what + " on " + std::to_string(source.Width()) + " x " +
                            std::to_string(source.Height()) +
                            (source.Order() == RowOrder::TopDown ? " top-down" : " bottom-up");
  // After a refusal, the picture must equal the source and the generator must still hold the seed
  // it was set to.
  if (refused) {
    if (!zel::test::SamePixels(lib, source)) Fail(where + ": a refused call changed the picture");
    if (zel::RandomState() != generator) Fail(where + ": a refused call drew random numbers");
  } else if (compare) {
    if (zel::RandomState() != literal_generator.State()) {
      Fail(where + ": the generator's state differs from the literal version's");
    }
    if (!zel::test::SamePixels(lib, ref)) {
      Fail(where + " differs from the literal version: " + zel::test::FirstDifference(lib, ref));
    }
  }
  // The padding is checked after every call, refused and uncompared ones included.
  if (!zel::test::PaddingIs(lib, kPadding)) Fail(where + " wrote into the row padding");
  return 0;
}
