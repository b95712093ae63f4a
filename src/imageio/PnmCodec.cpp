// The portable maps (P1 ... P6): the header's checks before a reader sees the file, the choice
// between the binary reader (libvips) and the text reader (ImageMagick), and the variant a map
// is remembered by (.pbm, .pgm, .ppm).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "Codecs.h"

namespace zel::io::detail {

namespace {

// The first two bytes of the source ("" when it is shorter).
std::string Magic(const Source& src) {
  const std::vector<std::uint8_t> head = ReadHead(src, 2);
  return head.size() == 2 ? std::string(head.begin(), head.end()) : std::string();
}

// The width and height in a portable map's header, or false when the header is damaged. (libvips
// takes a width of 0 as 1.) For the binary forms also the number of bytes the header and the pixels
// take, so that a file that stops short can be told from a complete one.
bool PnmSize(const Source& src, std::uint64_t& width, std::uint64_t& height,
             std::uint64_t& needed_bytes) {
  const std::vector<std::uint8_t> head = ReadHead(src, 1024);
  const std::size_t n = head.size();
  std::size_t pos = 2;
  const char kind = n >= 2 ? static_cast<char>(head[1]) : '0';
  std::uint64_t values[3] = {0, 0, 255};
  const int count = kind == '1' || kind == '4' ? 2 : 3;
  for (int i = 0; i < count; ++i) {
    std::uint64_t& value = values[i];
    value = 0;
    // White space and comments, then the digits of one number.
    while (pos < n && (std::isspace(head[pos]) || head[pos] == '#')) {
      if (head[pos] == '#') {
        while (pos < n && head[pos] != '\n' && head[pos] != '\r')
          ++pos;
      } else {
        ++pos;
      }
    }
    const std::size_t start = pos;
    while (pos < n && std::isdigit(head[pos]) && value < (1ull << 40)) {
      value = value * 10 + static_cast<std::uint64_t>(head[pos++] - '0');
    }
    if (pos == start || (pos < n && !std::isspace(head[pos]) && head[pos] != '#')) return false;
  }
  width = values[0];
  height = values[1];
  // One white space character ends the header; the pixels follow.
  // Sizes up to 2^40 each way: the product is formed in 128 bits and saturated.
  using Wide = unsigned __int128;
  const Wide header = pos + 1;
  const Wide sample = values[2] > 255 ? 2 : 1;
  Wide needed = 0;
  if (kind == '4') needed = header + Wide{(width + 7) / 8} * height;
  if (kind == '5') needed = header + Wide{width} * height * sample;
  if (kind == '6') needed = header + Wide{width} * height * sample * 3;
  needed_bytes = needed > Wide{UINT64_MAX} ? UINT64_MAX : static_cast<std::uint64_t>(needed);
  return true;
}

bool IsText(const std::string& magic) {
  return magic == "P1" || magic == "P2" || magic == "P3";
}

}  // namespace

void CheckPortableMap(const Source& src, const FormatDecl& format, const ReadLimits& limits) {
  std::uint64_t width = 0, height = 0, needed = 0;
  if (!PnmSize(src, width, height, needed)) {
    throw ImageIOError(CannotReadAs(src, format) + "the header is damaged");
  }
  CheckPixelLimit(src, width, height, limits);
  // libvips does not always notice binary pixels that stop short; the size tells.
  if (src.size < needed) throw ImageIOError(CannotReadAs(src, format) + "the file is cut off");
}

void ReadPortableMap(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                     TIEBitmap& out) {
  // libvips reads a text map that stops short as complete, with a black remainder; ImageMagick's
  // reader refuses it.
  if (IsText(Magic(src))) {
    ReadWithMagickCoder(src, format, limits, "PNM", out);
  } else {
    ReadWithVips(src, format, limits, out);
  }
}

std::string PortableMapVariant(const Source* src, std::string_view extension) {
  if (src != nullptr) {
    const std::string magic = Magic(*src);
    if (magic == "P1" || magic == "P4") return "pbm";
    if (magic == "P2" || magic == "P5") return "pgm";
    return "ppm";
  }
  return extension == "pgm" || extension == "pbm" ? std::string(extension) : "ppm";
}

}  // namespace zel::io::detail
