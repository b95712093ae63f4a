// The battery of bad inputs: damaged, truncated, lying and oversized picture files, made in memory
// from small valid files, with what reading each must give. Shared by the command-line battery and
// the window's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel::test {

using Bytes = std::vector<std::uint8_t>;

// A small valid file of the format that `extension` selects (png, jpg, gif, tif, bmp, tga, pcx,
// psd), written by the image-file layer (hand-made for Photoshop, which is only read), of a
// photo-like picture of kValidWidth x kValidHeight pixels.
inline constexpr int kValidWidth = 64;
inline constexpr int kValidHeight = 48;
Bytes ValidFile(const std::string& extension);

// The same file cut short after `keep` of its bytes (a fraction of 0 ... 1).
Bytes Truncated(const Bytes& file, double keep);

// A valid PNG whose first chunk after the header (IHDR) carries a wrong checksum.
Bytes PngWithBadCrc();

// The valid file of `extension` with its header patched to claim width x height pixels (the
// sizes are limited to what the header's fields hold); the pixel data stays that of the small file.
Bytes ClaimingSize(const std::string& extension, std::uint32_t width, std::uint32_t height);

// A binary PPM header claiming width x height pixels, followed by a few bytes of pixels.
Bytes PpmClaimingSize(std::uint32_t width, std::uint32_t height);

// A PNG of width x height grey pixels, all 0, compressed as tightly as zlib can: 20000 x 20000
// pixels take a few hundred kilobytes and would need 400 MB decoded (1.2 GB as 24-bit).
Bytes PngBomb(std::uint32_t width, std::uint32_t height);

// What reading a bad file must give.
enum class Outcome {
  kReads,   // read as a picture (kValidWidth x kValidHeight)
  kRefused  // an error with a message; nothing written
};

struct BadFile {
  std::string name;  // file name, with the extension under which it is offered
  Bytes bytes;
  Outcome outcome;
  std::string message;  // a part the error message must contain ("" when any message will do)
};

// Empty, mislabelled, damaged and cut-off files, with the intact originals of the cut-off ones.
std::vector<BadFile> DamagedFiles();
// Headers claiming huge or impossible sizes, and a decompression bomb.
std::vector<BadFile> OversizedFiles();

// Writes bytes to a file; false when it cannot.
bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace zel::test
