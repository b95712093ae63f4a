// Enhanced metafiles: the header gives the frame, the picture's size; libemf2svg turns the records
// into an SVG document of that size in the helper process (it is not hardened against damaged
// files and prints diagnostics of its own, so it runs where neither can harm the caller); librsvg
// draws the document through libvips here.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Codecs.h"
#include "HelperProtocol.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io::detail {

namespace {

std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | b[offset + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(v);
}

// The picture's size in pixels: the frame (in 0.01 mm) at the reference device's resolution,
// else the bounds in device units.
void FrameSize(const std::vector<std::uint8_t>& header, const std::string& failure,
               std::uint64_t& width, std::uint64_t& height) {
  if (header.size() < 88 || I32(header, 0) != 1 ||
      std::memcmp(header.data() + 40, " EMF", 4) != 0) {
    throw ImageIOError(failure + "the header is damaged");
  }
  const double frame_w = static_cast<double>(I32(header, 32)) - I32(header, 24);
  const double frame_h = static_cast<double>(I32(header, 36)) - I32(header, 28);
  const double device_w = I32(header, 72), device_h = I32(header, 76);
  const double mm_w = I32(header, 80), mm_h = I32(header, 84);
  double w = 0, h = 0;
  if (frame_w > 0 && frame_h > 0 && device_w > 0 && device_h > 0 && mm_w > 0 && mm_h > 0) {
    w = frame_w * device_w / (mm_w * 100.0);
    h = frame_h * device_h / (mm_h * 100.0);
  } else {
    w = static_cast<double>(I32(header, 16)) - I32(header, 8) + 1;
    h = static_cast<double>(I32(header, 20)) - I32(header, 12) + 1;
  }
  if (!(w >= 0.5 && h >= 0.5)) throw ImageIOError(failure + "its frame is empty");
  // Beyond 2^40 a side it is refused as too large all the same.
  width = static_cast<std::uint64_t>(std::llround(std::min(w, 1e12)));
  height = static_cast<std::uint64_t>(std::llround(std::min(h, 1e12)));
}

}  // namespace

void ReadEnhancedMetafile(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                          TIEBitmap& out) {
  const std::string failure = CannotReadAs(src, format);
  std::uint64_t width = 0, height = 0;
  FrameSize(ReadHead(src, 88), failure, width, height);
  CheckPixelLimit(src, width, height, limits);

  HelperRun run;
  run.arguments = {"emf", std::to_string(width), std::to_string(height)};
  run.memory_limit =
      HelperMemoryLimit(0, src.size) == 0
          ? 0
          : std::min(HelperMemoryLimit(0, src.size), (std::uint64_t{1} << 30) + 64 * src.size);
  run.seconds = std::min(5.0 + static_cast<double>(src.size) / (1 << 20), 120.0);
  run.max_output = (std::uint64_t{256} << 20) + 64 * src.size;
  const HelperAnswer answer = ParseHelperAnswer(RunDecodeHelper(run, src, failure), failure);
  if (answer.tag != std::string(helper::kText, 4)) {
    throw ImageIOError(failure + "the decoding helper gave no drawing");
  }
  RenderSvg(std::string(answer.payload.begin(), answer.payload.end()), static_cast<int>(width),
            static_cast<int>(height), failure, out);
}

}  // namespace zel::io::detail
