// Reading a picture row by row: the choice of the files that can be read that way, standard input
// kept for a second reader until rows come, and ImageFile's entry points for both.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "Codecs.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io {

// What has been taken from the pipe is kept (`kept`) while a reader may still give up; `pos` is
// where the next read starts in it.
struct InputPipe::State {
  int fd = -1;
  std::string name;
  std::vector<std::uint8_t> kept;
  std::size_t pos = 0;
  bool keeping = true;

  std::int64_t Read(void* buffer, std::size_t size) {
    if (pos < kept.size()) {
      const std::size_t n = std::min(size, kept.size() - pos);
      std::memcpy(buffer, kept.data() + pos, n);
      pos += n;
      if (!keeping && pos == kept.size()) {
        kept = {};
        pos = 0;
      }
      return static_cast<std::int64_t>(n);
    }
    ssize_t got;
    do {
      got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got > 0 && keeping) {
      const auto* bytes = static_cast<const std::uint8_t*>(buffer);
      kept.insert(kept.end(), bytes, bytes + got);
      pos = kept.size();
    }
    return got;
  }
  // Back to the first byte; only while keeping.
  void Rewind() { pos = 0; }
  // Rows have begun: what was taken and read need not be kept.
  void StopKeeping() {
    keeping = false;
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(pos));
    pos = 0;
  }
  // Everything: what was kept and the rest of the pipe. Throws ImageIOError when it fails.
  std::vector<std::uint8_t> All() {
    std::vector<std::uint8_t> all(kept.begin() + static_cast<std::ptrdiff_t>(pos), kept.end());
    kept = {};
    pos = 0;
    keeping = false;
    std::uint8_t buffer[1 << 16];
    for (;;) {
      const std::int64_t got = Read(buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0)
        throw ImageIOError("Cannot read \"" + name + "\": " + detail::SystemReason(errno));
      all.insert(all.end(), buffer, buffer + got);
    }
    return all;
  }
};

InputPipe::InputPipe(int fd, std::string name) : state_(std::make_unique<State>()) {
  state_->fd = fd;
  state_->name = std::move(name);
}
InputPipe::~InputPipe() = default;
const std::string& InputPipe::Name() const {
  return state_->name;
}

struct RowReader::State {
  std::unique_ptr<detail::InputFile> file;  // null for a pipe
  InputPipe::State* pipe = nullptr;
  std::unique_ptr<detail::VipsRowDecoder> decoder;
  std::string extension;
  int next = 0;
};

RowReader::RowReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
RowReader::~RowReader() = default;

int RowReader::Width() const {
  return state_->decoder->Width();
}
int RowReader::Height() const {
  return state_->decoder->Height();
}
const std::string& RowReader::FormatExtension() const {
  return state_->extension;
}
int RowReader::NextRow() const {
  return state_->next;
}

void RowReader::ReadRows(int count, std::uint8_t* out, std::ptrdiff_t stride) {
  if (state_->pipe != nullptr && state_->pipe->keeping) state_->pipe->StopKeeping();
  state_->decoder->Read(count, out, stride);
  state_->next += count;
}

namespace {

using detail::FormatDecl;

// The one format a whole-picture read would try for this content and extension, when it is one
// that can be read row by row; null with the reason otherwise.
const FormatDecl* StreamingFormat(const detail::ReadOrder& order, const detail::ContentProbe& probe,
                                  std::string& why_not) {
  if (order.first == nullptr) {
    why_not = "it is not in any image format that can be read here";
    return nullptr;
  }
  if (order.second != nullptr) {
    why_not = std::string("its name says ") + order.first->name + " and its content " +
              order.second->name;
    return nullptr;
  }
  const FormatDecl& format = *order.first;
  const detail::Streaming& rows = format.streaming;
  if (!rows.read || (rows.read_if != nullptr && !rows.read_if(probe))) {
    why_not = std::string(format.name) + " files of this kind are read whole";
    return nullptr;
  }
  return &format;
}

std::unique_ptr<RowReader> Opened(std::unique_ptr<RowReader::State> state,
                                  std::unique_ptr<detail::VipsRowDecoder> decoder) {
  state->decoder = std::move(decoder);
  return std::make_unique<RowReader>(std::move(state));
}

}  // namespace

std::unique_ptr<RowReader> ImageFile::OpenRows(const std::string& path, std::string& why_not) {
  auto state = std::make_unique<RowReader::State>();
  try {
    state->file = std::make_unique<detail::InputFile>(path);
  } catch (const ImageIOError& e) {
    why_not = e.what();
    return nullptr;
  }
  const detail::Source& src = state->file->source();
  if (src.size == 0) {
    why_not = "the file is empty";
    return nullptr;
  }
  const std::vector<std::uint8_t> head = detail::ReadHead(src, 4096);
  const detail::ContentProbe probe{head.data(), head.size(), head.data(), head.size(), src.size};
  const FormatDecl* format =
      StreamingFormat(detail::ReadOrderFor(src, ExtensionOf(path)), probe, why_not);
  if (format == nullptr) return nullptr;
  const detail::ReadLimits limits{max_pixels_};
  try {
    // The decoder checks the pixel limit itself, and throws where the whole read would.
    for (const detail::PreCheckFn check : format->pre_checks)
      check(src, *format, detail::ReadLimits{});
  } catch (const ImageIOError& e) {
    why_not = e.what();
    return nullptr;
  }
  auto decoder = detail::VipsRowDecoder::Open(src, nullptr, *format, limits, why_not);
  if (decoder == nullptr) return nullptr;
  state->extension = detail::VariantOf(*format, &src, {});
  last_format_ = state->extension;
  return Opened(std::move(state), std::move(decoder));
}

std::unique_ptr<RowReader> ImageFile::OpenRows(InputPipe& pipe, std::string& why_not) {
  InputPipe::State& p = pipe.state();
  if (!p.keeping || p.pos != 0) throw std::logic_error("InputPipe: read before");
  // The first bytes decide the format, as for a file without an extension.
  std::vector<std::uint8_t> head(4096);
  std::size_t got = 0;
  while (got < head.size()) {
    const std::int64_t n = p.Read(head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  p.Rewind();
  if (head.empty()) {
    why_not = "nothing came";
    return nullptr;
  }
  detail::Source src;
  src.name = p.name;
  src.data = head.data();
  src.size = head.size();
  const detail::ContentProbe probe{head.data(), head.size(), head.data(), head.size(), head.size()};
  const FormatDecl* format = StreamingFormat(detail::ReadOrderFor(probe, {}), probe, why_not);
  if (format == nullptr) return nullptr;
  const detail::PipeRead read = [&p](void* buffer, std::size_t size) {
    return p.Read(buffer, size);
  };
  const detail::ReadLimits limits{max_pixels_};
  std::unique_ptr<detail::VipsRowDecoder> decoder;
  try {
    decoder = detail::VipsRowDecoder::Open(src, &read, *format, limits, why_not);
  } catch (...) {
    p.Rewind();
    throw;
  }
  if (decoder == nullptr) {
    // All of it is left for the whole-picture read.
    p.Rewind();
    return nullptr;
  }
  auto state = std::make_unique<RowReader::State>();
  state->pipe = &p;
  state->extension = detail::VariantOf(*format, &src, {});
  last_format_ = state->extension;
  return Opened(std::move(state), std::move(decoder));
}

void ImageFile::LoadFromPipe(InputPipe& pipe, TIEBitmap& picture) {
  const std::vector<std::uint8_t> bytes = pipe.state().All();
  detail::Source src;
  src.name = pipe.Name();
  src.data = bytes.data();
  src.size = bytes.size();
  detail::LoadSource(src, {}, max_pixels_, picture, last_format_);
}

}  // namespace zel::io
