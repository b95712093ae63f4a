// HD Photo / JPEG XR pictures. jxrlib ends the whole process (a failed assertion) on some damaged
// files and has no limit of its own, so it decodes in the helper process (zelmara-decoder, see
// HelperProcess.cpp); the picture comes back as B, G, R rows.
#include <algorithm>
#include <cstring>
#include <string>

#include "Codecs.h"
#include "HelperProtocol.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io::detail {

void ReadJpegXr(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                TIEBitmap& out) {
  const std::string failure = CannotReadAs(src, format);
  constexpr auto kSide = static_cast<std::uint64_t>(TIEBitmap::kMaxSide);
  HelperRun run;
  run.arguments = {"jxr", std::to_string(limits.max_pixels), std::to_string(kSide)};
  run.memory_limit = HelperMemoryLimit(limits.max_pixels, src.size);
  // A few seconds, and more for a large file: a fast decoder takes well under a second for 4 MB.
  run.seconds = std::min(5.0 + static_cast<double>(src.size) / (4 << 20), 120.0);
  run.max_output = limits.max_pixels != 0 ? 12 + 3 * limits.max_pixels : UINT64_MAX;
  const HelperAnswer answer = ParseHelperAnswer(RunDecodeHelper(run, src, failure), failure);
  CheckPixelLimit(src, answer.width, answer.height, limits);
  if (answer.tag != std::string(helper::kPicture, 4)) {
    throw ImageIOError(failure + "the decoding helper gave no picture");
  }
  TIEBitmap picture(static_cast<int>(answer.width), static_cast<int>(answer.height),
                    RowOrder::TopDown);
  const std::size_t row = std::size_t{answer.width} * 3;
  for (std::uint32_t y = 0; y < answer.height; ++y) {
    std::memcpy(picture.Scanline(static_cast<int>(y)), answer.payload.data() + y * row, row);
  }
  out = std::move(picture);
}

}  // namespace zel::io::detail
