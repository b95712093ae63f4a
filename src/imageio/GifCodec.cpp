// GIF: read by libvips, whose decoder leaves the fully clear pixels black. Other programs show
// the colour the file gives them, the palette entry of the transparent index, and so does this
// reader: every fully clear pixel gets that colour.
#include <cstdint>
#include <optional>
#include <vector>

#include "Codecs.h"

namespace zel::io::detail {

namespace {

struct Colour {
  std::uint8_t r, g, b;
};

// The palette colour of the first frame's transparent index: the frame's local palette, else
// the global one. Nothing when the frame has no transparent index, or when the frame does not
// begin within the first `kScan` bytes.
std::optional<Colour> TransparentColour(const Source& src) {
  constexpr std::size_t kScan = 64 * 1024;
  const std::vector<std::uint8_t> b = ReadHead(src, kScan);
  const std::size_t n = b.size();
  if (n < 13) return std::nullopt;
  auto table_size = [](std::uint8_t flags) { return std::size_t{3} << ((flags & 7) + 1); };
  std::size_t global = 0, global_size = 0;
  std::size_t pos = 13;
  if ((b[10] & 0x80) != 0) {
    global = pos;
    global_size = table_size(b[10]);
    pos += global_size;
  }
  std::optional<int> index;
  while (pos < n) {
    if (b[pos] == 0x21 && pos + 1 < n) {
      // An extension; the graphic control extension carries the transparent index.
      const std::uint8_t label = b[pos + 1];
      pos += 2;
      if (label == 0xF9 && pos + 5 < n && b[pos] >= 4) {
        index = (b[pos + 1] & 1) != 0 ? std::optional<int>(b[pos + 4]) : std::nullopt;
      }
      while (pos < n && b[pos] != 0)
        pos += b[pos] + 1;
      ++pos;
    } else if (b[pos] == 0x2C && pos + 10 <= n) {
      if (!index) return std::nullopt;
      const std::uint8_t flags = b[pos + 9];
      std::size_t table = global, size = global_size;
      if ((flags & 0x80) != 0) {
        table = pos + 10;
        size = table_size(flags);
      }
      const std::size_t at = table + 3 * static_cast<std::size_t>(*index);
      if (size == 0 || 3 * static_cast<std::size_t>(*index) + 3 > size || at + 3 > n) {
        return std::nullopt;
      }
      return Colour{b[at], b[at + 1], b[at + 2]};
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

void ReadGif(const Source& src, const FormatDecl& format, const ReadLimits& limits,
             TIEBitmap& out) {
  ReadWithVips(src, format, limits, out);
  if (!out.HasAlpha()) return;
  const std::optional<Colour> colour = TransparentColour(src);
  if (!colour) return;
  for (int y = 0; y < out.Height(); ++y) {
    const std::uint8_t* a = out.AlphaRow(y);
    TRGB24* p = out.Row(y);
    for (int x = 0; x < out.Width(); ++x) {
      if (a[x] == 0) p[x] = {colour->b, colour->g, colour->r};
    }
  }
}

}  // namespace zel::io::detail
