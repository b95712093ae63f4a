// Reading and writing image files. Whatever a file holds becomes a 24-bit B, G, R TIEBitmap (plus
// its alpha plane); the format is chosen by the file name's extension, then by the content.
// Every failure is an ImageIOError with a message for a person; a failed load leaves the target
// bitmap unchanged, a failed save leaves any existing file unchanged.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "TIEBitmap.h"

namespace zel::io {

class ImageIOError : public std::runtime_error {
 public:
  explicit ImageIOError(const std::string& message) : std::runtime_error(message) {}
};

// One entry of a file dialog's filter list: its text and the patterns it selects ("*.jpg").
struct FilterEntry {
  std::string text;
  std::vector<std::string> patterns;
};

// The open dialog's entries, in order (the first is the one selected at first use).
const std::vector<FilterEntry>& OpenDialogFilters();
// The save dialog's entries, in order (the first is the one selected at first use).
const std::vector<FilterEntry>& SaveDialogFilters();

// Extensions (lower case, without the dot) that can be read, and that can be written.
std::vector<std::string> ReadableExtensions();
std::vector<std::string> WritableExtensions();

// Default limit on the number of pixels of a picture that is read: 2^28, a 16384 x 16384 picture.
inline constexpr std::uint64_t kDefaultMaxPixels = 1ull << 28;

// Reads and writes pictures; remembers the format of the file it last read or wrote, which a save
// under a name whose extension selects no format uses (JPEG when there was none).
class ImageFile {
 public:
  ImageFile();

  // Reads the first image of `path` into `picture`. Throws ImageIOError; `picture` is unchanged then.
  void LoadFromFile(const std::string& path, TIEBitmap& picture);
  // Writes `picture` to `path` in the format its extension selects, atomically. Throws ImageIOError.
  void SaveToFile(const std::string& path, const TIEBitmap& picture);

  // Pictures with more pixels than this are refused before any pixel memory is allocated; 0 lifts
  // the limit.
  void SetMaxPixels(std::uint64_t max_pixels) { max_pixels_ = max_pixels; }
  std::uint64_t MaxPixels() const { return max_pixels_; }

  // Quality 1 ... 100 for the lossy writers (JPEG, JPEG 2000); 0 means each writer's default.
  void SetQuality(int quality) { quality_ = quality; }
  int Quality() const { return quality_; }

  // Lower-case extension of the format last read or written ("" when none yet).
  const std::string& LastFormatExtension() const { return last_format_; }

 private:
  std::uint64_t max_pixels_ = kDefaultMaxPixels;
  int quality_ = 0;
  std::string last_format_;
};

}  // namespace zel::io
