/*
 * Test helpers for the image-file tests. A self-deleting temporary folder gives each test its own
 * place for files, and raw bytes can be written to a file and read back. Pictures can be compared
 * channel by channel, or by their alpha planes. Fixture files are produced either by the library's
 * own saver or by ImageMagick, and libvips is started for tests that build fixtures with it.
 */
#include "IoTestSupport.h"

#include <magick/MagickCore.h>
#include <vips/vips8>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zel::io::test {

// mkdtemp replaces the trailing XXXXXX inside the string's own buffer and creates the folder, so
// tmpl holds the real name afterwards. A failure throws before path_ is set.
ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zel-io-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

// Every filesystem call here takes the error_code overload, so a destructor running during a
// failed test never throws and simply gives up on what it cannot remove.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Folders made read-only by a test must be writable again to be emptied.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator yields a folder before its next increment enters it, so adding permissions here
    // lets the walk then descend into a folder a test had locked. Symlinked folders are skipped
    // because permissions() follows links and would change their targets outside the scratch
    // folder.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  // The top folder is not among the entries the iterator yields, so it is unlocked separately
  // before remove_all.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// Lists only the top level. Sorting makes the result independent of the order the filesystem
// returns entries in. This overload throws if the folder cannot be read.
std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Any existing file is truncated. A failure to open also leaves the stream failed, so the single
// check after the write reports both cases.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The stream state is not checked: a missing or unreadable file gives an empty vector instead of
// an error.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Mismatched sizes add a non-fatal gtest failure and report max 256, one above the largest
// possible channel difference of 255, so any tolerance check on max fails too. The mean stays 0 in
// that case. For equal sizes, for example, pixels (10,20,30) and (12,20,25) differ by 2, 0 and 5,
// which gives max 5 and adds 7 to the sum.
Difference Compare(const TIEBitmap& a, const TIEBitmap& b) {
  Difference d;
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    ADD_FAILURE() << "sizes differ: " << a.Width() << "x" << a.Height() << " and " << b.Width()
                  << "x" << b.Height();
    d.max = 256;
    return d;
  }
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const TRGB24 p = a.Pixel(x, y), q = b.Pixel(x, y);
      for (const int diff : {p.B - q.B, p.G - q.G, p.R - q.R}) {
        d.max = std::max(d.max, std::abs(diff));
        sum += std::abs(diff);
      }
    }
  }
  // n counts channels, not pixels. An empty picture gives mean 0 instead of dividing by zero.
  const double n = 3.0 * a.Width() * a.Height();
  d.mean = n > 0 ? sum / n : 0;
  return d;
}

// AddAlpha(255) creates the plane, and the loop then overwrites every value with a left-to-right
// ramp. For width 5 the columns get 0, 63, 127, 191 and 255, truncated. The max(1, …) keeps width
// 1 from dividing by zero, which gives that single column 0.
TIEBitmap WithAlpha(TIEBitmap picture) {
  picture.AddAlpha(255);
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* a = picture.AlphaRow(y);
    for (int x = 0; x < picture.Width(); ++x) {
      a[x] = static_cast<std::uint8_t>((x * 255) / std::max(1, picture.Width() - 1));
    }
  }
  return picture;
}

// Returns false when either picture lacks an alpha plane or the sizes differ, so two pictures
// without alpha never count as equal here.
bool SameAlpha(const TIEBitmap& a, const TIEBitmap& b) {
  if (!a.HasAlpha() || !b.HasAlpha() || a.Width() != b.Width() || a.Height() != b.Height()) {
    return false;
  }
  for (int y = 0; y < a.Height(); ++y) {
    if (!std::equal(a.AlphaRow(y), a.AlphaRow(y) + a.Width(), b.AlphaRow(y))) return false;
  }
  return true;
}

// The extension in the file name is the only format information given to SaveToFile. The scratch
// folder, and the file with it, is removed when this returns.
std::vector<std::uint8_t> Encode(const TIEBitmap& picture, const std::string& extension) {
  ScratchDir dir;
  const std::string path = dir.File("picture." + extension);
  ImageFile().SaveToFile(path, picture);
  return ReadBytes(path);
}

// MagickCoreGenesis runs on every call. The pixels are packed as R, G, B bytes, top row first,
// matching the "RGB"/CharPixel layout given to ConstituteImage.
std::vector<std::uint8_t> MagickEncode(const TIEBitmap& picture, const std::string& coder) {
  MagickCoreGenesis("zelmara-test", MagickFalse);
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const TRGB24 p = picture.Pixel(x, y);
      rgb.insert(rgb.end(), {p.R, p.G, p.B});
    }
  }
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* image =
      ConstituteImage(static_cast<size_t>(picture.Width()), static_cast<size_t>(picture.Height()),
                      "RGB", CharPixel, rgb.data(), exception);
  ImageInfo* info = AcquireImageInfo();
  // The coder name is set on the image info, on the image and as a "coder:" filename prefix, so
  // ImageToBlob writes that format.
  CopyMagickString(info->magick, coder.c_str(), MaxTextExtent);
  CopyMagickString(image->magick, coder.c_str(), MaxTextExtent);
  CopyMagickString(info->filename, (coder + ":").c_str(), MaxTextExtent);
  size_t length = 0;
  void* blob = ImageToBlob(info, image, &length, exception);
  std::vector<std::uint8_t> out;
  if (blob != nullptr) {
    out.assign(static_cast<std::uint8_t*>(blob), static_cast<std::uint8_t*>(blob) + length);
    RelinquishMagickMemory(blob);
  }
  // All ImageMagick objects are released before the possible throw below, so a failed encode does
  // not leak them.
  DestroyImageInfo(info);
  DestroyImage(image);
  DestroyExceptionInfo(exception);
  if (out.empty()) throw std::runtime_error("ImageMagick could not write " + coder);
  return out;
}

// VIPS_INIT returns non-zero on failure, which is turned into an exception. Setting the cache
// maximum to 0 turns off libvips' operation cache so results are not reused between calls.
void EnsureVips() {
  if (VIPS_INIT("zelmara-test") != 0) throw std::runtime_error("cannot start libvips");
  vips_cache_set_max(0);
}

}  // namespace zel::io::test
