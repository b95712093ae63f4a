// Runs a row filter with a square window over a picture in place, band by band, without a scratch
// copy of the picture: each band keeps copies of the few original rows its window still needs, and
// the rows next to a band's border are saved before any band starts writing. Internal to the
// effects library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Parallel.h"
#include "RowKernels.h"
#include "TIEBitmap.h"

namespace zel {

// The rows of a picture from row 0 and the signed stride.
struct RowAccess {
  std::uint8_t* row0 = nullptr;
  std::ptrdiff_t stride = 0;
  explicit RowAccess(TIEBitmap& bmp)
      : row0(bmp.Scanline(0)), stride(bmp.Height() > 0 ? bmp.Scanline(1) - bmp.Scanline(0) : 0) {}
  std::uint8_t* Row(int y) const { return row0 + static_cast<std::ptrdiff_t>(y) * stride; }
};

// Calls filter(rows, out, y, band_state) for every row y, where rows[k] (k = 0 ... 2r) is a padded
// copy (r pixels of padding) of the original row y + k - r limited to the picture, and out is row y
// of the picture. make_state() gives each band its own working data.
template <typename MakeState, typename Filter>
void StreamWindowRows(TIEBitmap& bmp, int r, MakeState&& make_state, Filter&& filter) {
  const int w = bmp.Width(), h = bmp.Height();
  if (w == 0 || h == 0) return;
  const RowAccess access(bmp);
  const std::size_t padded = 3 * (static_cast<std::size_t>(w) + 2 * static_cast<std::size_t>(r));
  const std::size_t lead = 3 * static_cast<std::size_t>(r);
  const int bands = BandCount(static_cast<std::int64_t>(w) * h, h);

  // Rows within r of a border between bands, saved before any band writes.
  std::vector<int> saved_rows;
  for (int i = 1; i < bands; ++i) {
    const int b = static_cast<int>(static_cast<std::int64_t>(h) * i / bands);
    for (int y = std::max(0, b - r); y <= std::min(h - 1, b + r - 1); ++y)
      saved_rows.push_back(y);
  }
  std::sort(saved_rows.begin(), saved_rows.end());
  saved_rows.erase(std::unique(saved_rows.begin(), saved_rows.end()), saved_rows.end());
  std::vector<std::uint8_t> saved(saved_rows.size() * padded);
  for (std::size_t k = 0; k < saved_rows.size(); ++k)
    rows::CopyPadded(access.Row(saved_rows[k]), saved.data() + k * padded + lead, w, r);

  RunBands(h, bands, [&](int y0, int y1) {
    auto state = make_state();
    const int slots = 2 * r + 2;
    std::vector<std::uint8_t> ring(static_cast<std::size_t>(slots) * padded);
    std::vector<int> tag(static_cast<std::size_t>(slots), -1);
    std::vector<const std::uint8_t*> window(static_cast<std::size_t>(2 * r + 1));
    auto original = [&](int y) -> const std::uint8_t* {
      y = std::clamp(y, 0, h - 1);
      if (y < y0 || y >= y1) {
        const auto it = std::lower_bound(saved_rows.begin(), saved_rows.end(), y);
        return saved.data() + static_cast<std::size_t>(it - saved_rows.begin()) * padded + lead;
      }
      const auto slot = static_cast<std::size_t>(y % slots);
      std::uint8_t* buf = ring.data() + slot * padded + lead;
      if (tag[slot] != y) {
        rows::CopyPadded(access.Row(y), buf, w, r);
        tag[slot] = y;
      }
      return buf;
    };
    for (int y = y0; y < y1; ++y) {
      for (int k = 0; k <= 2 * r; ++k)
        window[static_cast<std::size_t>(k)] = original(y + k - r);
      filter(window.data(), access.Row(y), y, state);
    }
  });
}

}  // namespace zel
