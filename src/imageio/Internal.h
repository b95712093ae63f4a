// Shared between the parts of the image-file layer; not part of its interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileBytes.h"
#include "ImageIO.h"

namespace zel::io::detail {

// ---------------------------------------------------------------------------------------------
// What is read

// An open file or a block of memory.
struct Source {
  std::string name;  // the path, or a description of the memory block, for messages
  std::string path;  // "" for memory
  int fd = -1;       // open file descriptor, or -1 for memory
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;  // bytes in the file or the block

  bool InMemory() const { return fd < 0; }
};

// Limits and settings of one read.
struct ReadLimits {
  std::uint64_t max_pixels = 0;  // 0: no limit
};

// What the content checks see: the source's first bytes and its last bytes. For a small source
// both are all of it.
struct ContentProbe {
  const std::uint8_t* head = nullptr;
  std::size_t head_size = 0;
  const std::uint8_t* tail = nullptr;
  std::size_t tail_size = 0;
  std::uint64_t total_size = 0;
};

struct FormatDecl;

// The pixels a writer takes: a bitmap's rows, or rows made on demand in any order (each asked for
// once when the writer goes front to back). `make` fills rows [y0, y1), columns [x0, x0 + n) with
// B, G, R pixels, `stride` bytes apart, and may be called from a worker thread of the writer.
struct PictureRows {
  int width = 0;
  int height = 0;
  const TIEBitmap* picture = nullptr;  // set: the bitmap's rows (and its alpha plane, where kept)
  bool alpha = false;                  // the bitmap's alpha plane goes to the file
  std::function<void(int y0, int y1, int x0, int n, std::uint8_t* out, std::ptrdiff_t stride)> make;
  // Told the number of rows made so far, as they are made.
  std::function<void(int rows_made)> progress;
};

using ReadFn = void (*)(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                        TIEBitmap& out);
// Writes the picture in `format` (variant chosen by `extension`) to the open file descriptor
// `fd`, or throws ImageIOError with the reason only (the caller adds the file name).
using WriteFn = void (*)(const TIEBitmap& picture, const FormatDecl& format,
                         std::string_view extension, int quality, int fd);
// Writes the rows in `format` (variant `extension`) to `fd`, front to back, holding no more than
// a band of them; throws ImageIOError with the reason only.
using RowWriteFn = void (*)(const PictureRows& rows, const FormatDecl& format,
                            std::string_view extension, int quality, int fd);
using ContentCheckFn = bool (*)(const ContentProbe& probe);
// Runs before the reader; throws ImageIOError when the file cannot be read.
using PreCheckFn = void (*)(const Source& src, const FormatDecl& format, const ReadLimits& limits);
// The extension remembered as the format of the file last read (`src`) or written (`extension`),
// for formats with variants.
using VariantFn = std::string (*)(const Source* src, std::string_view extension);

// One entry of the open dialog: its place in the list (3 ... 28: the first two entries, all
// pictures and all files, belong to no format), its text and its patterns ("*.jpg;*.jpeg").
struct OpenEntry {
  int position = 0;
  const char* text = "";
  const char* patterns = "";
};
// One entry of the save dialog: its place (1 ... 15), its text and its pattern.
struct SaveEntry {
  int position = 0;
  const char* text = "";
  const char* pattern = "";
};

// How a format's content is recognised.
struct Content {
  const char* description = "";    // for people: "FF D8 FF"; "" when it carries no signature
  ContentCheckFn check = nullptr;  // null when it carries no signature
  // False when only some files of the format carry the signature (Targa's footer): then, as for
  // a format without a signature, its reader would take almost anything, so a content that names
  // another format is tried first.
  bool always_present = true;
};

struct Reader {
  const char* library = "";  // for people: "libvips"; "" when the format is not read
  ReadFn read = nullptr;
};
struct Writer {
  const char* library = "";  // "" when the format is not written
  WriteFn write = nullptr;
  // The writer goes back in the file as it writes: a pipe gets the file through a temporary file.
  bool seeks = false;
};

// Reading and writing row by row, without the whole picture in memory.
struct Streaming {
  // libvips decodes the files front to back in one pass (files that it cannot, such as
  // interlaced ones, are still read whole; RowReader says why).
  bool read = false;
  ContentCheckFn read_if = nullptr;  // null: every file of the format; else the ones it accepts
  RowWriteFn write = nullptr;        // null: written whole
  std::vector<std::string> whole_variants{};  // extensions of variants that are written whole
  const char* note = "";                      // for people: what is still read or written whole
};

// Everything about one format, in one place. The dialogs' lists, the extension lists, the choice
// of the reader and of the writer, the command-line help and docs/formats.md are made from these.
struct FormatDecl {
  const char* id = "";                  // short name: "jpeg"
  const char* name = "";                // for people: "JPEG"
  std::vector<std::string> extensions;  // lower case, without the dot; the first is the usual one
  std::vector<OpenEntry> open{};        // its entries in the open dialog
  std::vector<SaveEntry> save{};        // its entries in the save dialog
  Content content{};
  Reader reader{};
  Writer writer{};
  bool keeps_alpha = false;  // the writer stores the alpha plane
  // The library's own name of the format: ImageMagick's coder ("PCX"), FFmpeg's demuxers
  // ("mpeg,mpegvideo"), libvips' loader ("jpegload_source"); "" where the codec needs none.
  const char* coder = "";
  std::vector<PreCheckFn> pre_checks{};
  VariantFn variant = nullptr;  // null: the first extension
  // Files of this format often look like another format to the content checks (camera RAW files
  // are TIFF files), so when both readers fail, this reader's error says more.
  bool own_error_first = false;
  const char* note = "";  // what is special about it, for people ("" when nothing)
  Streaming streaming{};
};

// The declarations, in the order of the open dialog's first entry.
const std::vector<FormatDecl>& Declarations();
const FormatDecl& DeclarationOf(const FileFormat& format);
const FormatDecl* DeclarationForExtension(std::string_view extension);
const FormatDecl* DeclarationForContent(const ContentProbe& probe);
// The extension to remember after reading `src` as `format` or writing it under `extension`.
std::string VariantOf(const FormatDecl& format, const Source* src, std::string_view extension);

// The format a read of `src` (named with `extension`) tries first and the one it tries after it
// (null when none): the extension's format and the content's, in the order LoadSource uses.
struct ReadOrder {
  const FormatDecl* first = nullptr;
  const FormatDecl* second = nullptr;
};
ReadOrder ReadOrderFor(const Source& src, std::string_view extension);
ReadOrder ReadOrderFor(const ContentProbe& probe, std::string_view extension);

// Reads `src` whole into `picture` as ImageFile's loads do: the reader by the extension, then by
// the content. Throws ImageIOError; `picture` is unchanged then.
void LoadSource(const Source& src, std::string_view extension, std::uint64_t max_pixels,
                TIEBitmap& picture, std::string& last_format);

// ---------------------------------------------------------------------------------------------
// Shared checks and helpers of the readers

// Throws when width x height exceeds the limit or the bitmap's largest side (checked before any
// pixel memory is taken).
void CheckPixelLimit(const Source& src, std::uint64_t width, std::uint64_t height,
                     const ReadLimits& limits);

// "Cannot read "NAME" as FORMAT: "
std::string CannotReadAs(const Source& src, const FormatDecl& format);

// Text for a person from the system's error number.
std::string SystemReason(int error_number);

// Every byte of the source: the file read with pread from its start, or a copy of the memory.
std::vector<std::uint8_t> ReadWholeSource(const Source& src);
// The first `size` bytes of the source (fewer when it is shorter).
std::vector<std::uint8_t> ReadHead(const Source& src, std::size_t size);

// A file opened for reading, closed when this goes. Throws ImageIOError with the message for a
// person ("Cannot open file "..." ...") when it cannot be opened or is not a regular file.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const Source& source() const { return src_; }

 private:
  Source src_;
};

// ---------------------------------------------------------------------------------------------
// Row conversions between the files' R, G, B order and the bitmap's B, G, R order, compiled for
// the vector units the processor has. `dst` and `src` must not overlap.

// Three bytes a pixel: swaps the first and the third byte (R, G, B <-> B, G, R).
void SwapRedBlue(std::uint8_t* dst, const std::uint8_t* src, std::size_t pixels);
// One grey byte a pixel into three equal bytes.
void GreyToTriple(std::uint8_t* dst, const std::uint8_t* grey, std::size_t pixels);
// B, G, R pixels and their alpha bytes into R, G, B, A.
void BgrAlphaToRgba(std::uint8_t* dst, const std::uint8_t* bgr, const std::uint8_t* alpha,
                    std::size_t pixels);

// Puts decoded rows into a bitmap, turning the picture upright by its orientation tag (1 ... 8,
// as in Exif) and keeping alpha only when some pixel is not opaque.
class RowPlacer {
 public:
  // Allocates `out` for a source picture of width x height pixels.
  RowPlacer(TIEBitmap& out, int width, int height, int orientation, bool has_alpha);
  // Source row y, `bands` bytes per pixel: 1 grey, 2 grey + alpha, 3 R G B, 4 R G B A.
  void PutRow(int y, const std::uint8_t* row, int bands);
  // Drops an alpha plane that is opaque everywhere.
  void Finish();

 private:
  TIEBitmap& out_;
  int width_;
  int height_;
  int orientation_;
  bool has_alpha_;
  bool translucent_ = false;
};

// ---------------------------------------------------------------------------------------------
// Helper processes

// One run of the decoding helper (HelperProtocol.h).
struct HelperRun {
  std::vector<std::string> arguments;  // KIND and what follows MEMORY_LIMIT
  std::uint64_t memory_limit = 0;      // bytes of address space the helper may take
  double seconds = 0;                  // the deadline
  std::uint64_t max_output = 0;        // the most it may write
};

// The folder of the helper programs: $ZELMARA_LIBEXECDIR when set, else the folder that the
// installation puts them in, found from the running program's own place.
std::string HelperDirectory();

// Runs the helper on the source's bytes and returns what it wrote on its standard output. Throws
// ImageIOError, beginning with `failure`, when the helper is missing, cannot start, writes too
// much, runs past the deadline or dies; the helper is ended and reaped in every case.
std::vector<std::uint8_t> RunDecodeHelper(const HelperRun& run, const Source& src,
                                          const std::string& failure);

// The helper's answer: a picture ("PICT", its size and rows), a picture too large ("SIZE", its
// size) or a text ("TEXT"). A failure it reports, or an answer that is not whole, is thrown as
// ImageIOError beginning with `failure`.
struct HelperAnswer {
  std::string tag;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> payload;  // the rows (width x 3 bytes each) or the text
};
HelperAnswer ParseHelperAnswer(const std::vector<std::uint8_t>& output, const std::string& failure);

// A memory limit for a helper that decodes a picture of at most `max_pixels` (0: no limit) from
// `input_bytes` bytes.
std::uint64_t HelperMemoryLimit(std::uint64_t max_pixels, std::uint64_t input_bytes);

}  // namespace zel::io::detail
