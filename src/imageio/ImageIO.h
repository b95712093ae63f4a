// Reading and writing image files. Whatever a file holds becomes a 24-bit B, G, R TIEBitmap (plus
// its alpha plane); the format is chosen by the file name's extension, then by the content.
// Every failure is an ImageIOError with a message for a person; a failed load leaves the target
// bitmap unchanged, a failed save leaves any existing file unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// One format as people and callers see it. Everything about a format is declared once in the
// image-file layer; the dialogs' lists, the extension lists, the command-line help and
// docs/formats.md are made from those declarations.
struct FileFormat {
  std::string id;                       // short name, "jpeg"
  std::string name;                     // for people, "JPEG"
  std::vector<std::string> extensions;  // lower case, without the dot; the first is the usual one
  std::string content;       // how the content is recognised ("" when it carries no signature)
  std::string read_with;     // the library that reads it ("" when it is not read)
  std::string write_with;    // the library that writes it ("" when it is not written)
  bool keeps_alpha = false;  // a save keeps the alpha plane
  std::string note;          // what is special about it ("" when nothing)

  bool CanRead() const { return !read_with.empty(); }
  bool CanWrite() const { return !write_with.empty(); }
};

// The formats, in the order of the open dialog's first entry.
const std::vector<FileFormat>& Formats();
// The format an extension selects (case-insensitive, with or without the dot), or null.
const FileFormat* FormatForExtension(std::string_view extension);
// The format whose signature the content carries, or null. `data` is the whole content or at
// least its first 4096 bytes (a Targa file is recognised by its footer only when all is given).
const FileFormat* FormatForContent(const void* data, std::size_t size);
// The lower-case extension of a file name, without the dot ("" when there is none).
std::string ExtensionOf(std::string_view path);
// `text` with the ASCII letters A ... Z turned into a ... z (other bytes as they are): for
// extensions and format names, whatever the locale.
std::string AsciiLower(std::string_view text);

// Default limit on the number of pixels of a picture that is read: 2^28, a 16384 x 16384 picture.
inline constexpr std::uint64_t kDefaultMaxPixels = 1ull << 28;

// Removes the temporary file of a save in progress when the process gets SIGINT, SIGTERM, SIGHUP
// or SIGQUIT, then lets the signal end the process as it would have. For programs that want
// that (the command-line tool); it replaces the handlers of those signals.
void RemoveTemporaryFilesOnSignals();

// Takes the bytes of a file in order; throws ImageIOError when they cannot be written.
using ByteSink = std::function<void(std::string_view)>;

// Writes a file that is not a picture (a vector document, say) as pictures are saved: `produce`
// hands its bytes to the sink, piece by piece, and they go to a temporary file in the target's
// folder that replaces `path` only once `produce` has returned, so a failure leaves any existing
// file as it was and no temporary file behind. A device or a pipe is written into directly.
// Throws ImageIOError; an exception from `produce` reaches the caller as it was thrown.
void WriteFileAtomically(const std::string& path,
                         const std::function<void(const ByteSink&)>& produce);

// Reads and writes pictures; remembers the format of the file it last read or wrote, which a save
// under a name whose extension selects no format uses (JPEG when there was none).
class ImageFile {
 public:
  ImageFile();

  // Reads the first image of `path` into `picture`. Throws ImageIOError; `picture` is unchanged
  // then.
  void LoadFromFile(const std::string& path, TIEBitmap& picture);
  // Writes `picture` to `path` in the format its extension selects, atomically. Throws
  // ImageIOError.
  void SaveToFile(const std::string& path, const TIEBitmap& picture);
  // Reads the first image of an in-memory file. `extension_hint` ("png", ".png", or a file name;
  // may be empty) plays the part of the file name's extension. Throws ImageIOError; `picture` is
  // unchanged then.
  void LoadFromMemory(const void* bytes, std::size_t size, std::string_view extension_hint,
                      TIEBitmap& picture);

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
