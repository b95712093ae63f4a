// Helpers shared by the image-file tests: a scratch folder, files made from bytes, and picture
// comparisons with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "TIEBitmap.h"

namespace zel::io::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Appends v to b as 2 or 4 bytes, least significant first, as the file headers in the tests store
// it.
inline void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// Largest and mean absolute difference over all channels; sizes must match.
struct Difference {
  int max = 0;
  double mean = 0;
};
Difference Compare(const TIEBitmap& a, const TIEBitmap& b);

// A picture with an alpha plane: a gradient of opacity with a few fully clear pixels.
TIEBitmap WithAlpha(TIEBitmap picture);
// True when both carry alpha planes with the same values.
bool SameAlpha(const TIEBitmap& a, const TIEBitmap& b);

// The message of the ImageIOError that `fn` throws ("" and a test failure when none is thrown).
template <typename Fn>
std::string ErrorOf(Fn&& fn) {
  try {
    fn();
  } catch (const ImageIOError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no ImageIOError was thrown";
  return {};
}

// A picture file made by the library itself, as bytes.
std::vector<std::uint8_t> Encode(const TIEBitmap& picture, const std::string& extension);

// A picture file made by ImageMagick's coder `coder` ("ICO", "PSD", "FAX"...), as bytes.
std::vector<std::uint8_t> MagickEncode(const TIEBitmap& picture, const std::string& coder);

// Starts libvips for tests that make fixtures with it (safe to call more than once).
void EnsureVips();

}  // namespace zel::io::test
