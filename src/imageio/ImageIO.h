// Reading and writing image files. Whatever a file holds becomes a 24-bit B, G, R TIEBitmap (plus
// its alpha plane); the format is chosen by the file name's extension, then by the content.
// Every failure is an ImageIOError with a message for a person; a failed load leaves the target
// bitmap unchanged, a failed save leaves any existing file unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
  bool reads_rows = false;   // can be read row by row (RowReader), without the whole picture
  bool writes_rows = false;  // can be written row by row (ImageFile::SaveRows)
  std::string rows_note;     // which files or variants are still read or written whole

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

// Standard input, or another descriptor that can be read only once, front to back (a pipe).
// What a row reader takes from it is kept until its rows begin to come, so that a reader that
// gives up leaves the whole content to ImageFile::LoadFromPipe.
class InputPipe {
 public:
  // `name` is how messages name it.
  explicit InputPipe(int fd, std::string name = "standard input");
  ~InputPipe();
  InputPipe(const InputPipe&) = delete;
  InputPipe& operator=(const InputPipe&) = delete;

  const std::string& Name() const;

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Rows made on demand: rows [y0, y1), columns [x0, x0 + n) as B, G, R pixels, `stride` bytes
// apart. May be called from a worker thread of the writer.
using RowMaker =
    std::function<void(int y0, int y1, int x0, int n, std::uint8_t* out, std::ptrdiff_t stride)>;
// Told how many rows have been made so far, as a save goes on.
using RowProgress = std::function<void(int rows_made)>;

class RowReader;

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

  // Opens `path` to read it row by row (RowReader) and reads its header. Returns null, with the
  // reason for people in `why_not`, when it cannot be read that way or has a fault that
  // LoadFromFile reports (so the message is the same). A picture over the pixel limit throws the
  // ImageIOError LoadFromFile throws. Remembers the format as LoadFromFile does.
  std::unique_ptr<RowReader> OpenRows(const std::string& path, std::string& why_not);
  // The same for a pipe. When it returns null, what it took from the pipe is still there for
  // LoadFromPipe.
  std::unique_ptr<RowReader> OpenRows(InputPipe& pipe, std::string& why_not);

  // Reads the picture that comes through `pipe` (standard input). Throws ImageIOError; `picture`
  // is unchanged then.
  void LoadFromPipe(InputPipe& pipe, TIEBitmap& picture);

  // Writes `picture` to the open descriptor `fd` (standard output), which `name` names in
  // messages, in the format `extension` selects. Throws ImageIOError.
  void SaveToDescriptor(int fd, const std::string& name, std::string_view extension,
                        const TIEBitmap& picture);

  // Row by row: a picture of width x height pixels whose rows `rows` makes when the writer needs
  // them, so that the picture is never held whole. The file is the one SaveToFile (or
  // SaveToDescriptor) would write of the same pixels. Only for the formats whose writers go
  // front to back (CanSaveRows); throws ImageIOError.
  void SaveRows(const std::string& path, int width, int height, const RowMaker& rows,
                const RowProgress& progress = {});
  void SaveRowsToDescriptor(int fd, const std::string& name, std::string_view extension, int width,
                            int height, const RowMaker& rows, const RowProgress& progress = {});
  // Whether a save to `path` (or, with a descriptor, in the format `extension` selects) can go row
  // by row; when not, the reason for people.
  bool CanSaveRows(const std::string& path, std::string* why_not = nullptr) const;
  bool CanSaveRowsAs(std::string_view extension, std::string* why_not = nullptr) const;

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

// A picture read row by row from the top, for the formats that libvips decodes in one pass
// without holding the picture: the rows are exactly those LoadFromFile gives. Files it cannot
// read this way (other formats, interlaced or progressive files, pictures turned by an
// orientation tag, pictures with an alpha channel, an extension that names another format than
// the content) are left to LoadFromFile, which reads them whole and reports their errors.
class RowReader {
 public:
  // Made by ImageFile::OpenRows.
  struct State;
  explicit RowReader(std::unique_ptr<State> state);
  ~RowReader();
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  int Width() const;
  int Height() const;
  // Lower-case extension of the format read, as ImageFile::LastFormatExtension gives it.
  const std::string& FormatExtension() const;
  // The next row to be read (0 at first).
  int NextRow() const;
  // Reads the next `count` rows into `out`, rows `stride` bytes apart, each Width() B, G, R
  // pixels. Throws ImageIOError for a damaged or cut-off file.
  void ReadRows(int count, std::uint8_t* out, std::ptrdiff_t stride);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace zel::io
