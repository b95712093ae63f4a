// The choice of the reader: the extension's format first, the content's when that fails or the
// extension selects none; the checks every read shares; and ImageFile's reading entry points.
#include <new>
#include <optional>
#include <utility>

#include "EffectError.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io {

namespace detail {

std::string CannotReadAs(const Source& src, const FormatDecl& format) {
  return "Cannot read \"" + src.name + "\" as " + format.name + ": ";
}

void CheckPixelLimit(const Source& src, std::uint64_t width, std::uint64_t height,
                     const ReadLimits& limits) {
  if (width == 0 || height == 0) {
    throw ImageIOError("Cannot read \"" + src.name + "\": the picture has no pixels");
  }
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  // The bitmap's own bound holds whatever the pixel limit says.
  constexpr auto kSide = static_cast<std::uint64_t>(TIEBitmap::kMaxSide);
  if (width > kSide || height > kSide) {
    throw ImageIOError("Cannot read \"" + src.name + "\": the picture is " + size +
                       ", more than the largest width or height of " + std::to_string(kSide) +
                       " pixels");
  }
  if (limits.max_pixels != 0 && width * height > limits.max_pixels) {
    throw ImageIOError("Cannot read \"" + src.name + "\": the picture is " + size +
                       ", more than the limit of " + std::to_string(limits.max_pixels) + " pixels");
  }
}

}  // namespace detail

namespace {

using detail::FormatDecl;
using detail::Source;

}  // namespace

namespace detail {

ReadOrder ReadOrderFor(const ContentProbe& probe, std::string_view extension) {
  const FormatDecl* by_extension = DeclarationForExtension(extension);
  const FormatDecl* by_content = DeclarationForContent(probe);
  if (by_content == by_extension) by_content = nullptr;
  const bool weak_extension = by_extension != nullptr && (by_extension->content.check == nullptr ||
                                                          !by_extension->content.always_present);
  if (weak_extension && by_content != nullptr) return {by_content, by_extension};
  if (by_extension == nullptr) return {by_content, nullptr};
  return {by_extension, by_content};
}

ReadOrder ReadOrderFor(const Source& src, std::string_view extension) {
  // The first bytes (all of them when the source is small) and the last.
  constexpr std::size_t kHead = 4096;
  constexpr std::size_t kTail = 64;
  if (src.InMemory() || src.size <= kHead) {
    const std::vector<std::uint8_t> all = ReadHead(src, kHead);
    return ReadOrderFor({all.data(), all.size(), all.data(), all.size(), src.size}, extension);
  }
  const std::vector<std::uint8_t> head = ReadHead(src, kHead);
  std::uint8_t tail[kTail] = {};
  const std::int64_t got = ReadAt(src.fd, tail, kTail, src.size - kTail);
  const std::size_t tail_size = got == static_cast<std::int64_t>(kTail) ? kTail : 0;
  return ReadOrderFor({head.data(), head.size(), tail, tail_size, src.size}, extension);
}

}  // namespace detail

namespace {

void Decode(const Source& src, const FormatDecl& format, const detail::ReadLimits& limits,
            TIEBitmap& out) {
  if (format.reader.read == nullptr) {
    throw ImageIOError("Cannot read \"" + src.name + "\": Zelmara cannot read " + format.name +
                       " files");
  }
  try {
    for (const detail::PreCheckFn check : format.pre_checks)
      check(src, format, limits);
    format.reader.read(src, format, limits, out);
  } catch (const std::bad_alloc&) {
    throw ImageIOError("Cannot read \"" + src.name + "\": there is not enough memory for it");
  } catch (const EffectError& e) {
    throw ImageIOError("Cannot read \"" + src.name + "\": " + e.what());
  }
}

}  // namespace

// Extension first; when its reader fails or it selects none, the content. A format whose files
// carry no signature (fax, wireless bitmap, mostly Targa) would read almost anything, so when the
// content names another format, that one is tried first.
void detail::LoadSource(const Source& src, std::string_view extension, std::uint64_t max_pixels,
                        TIEBitmap& picture, std::string& last_format) {
  if (src.size == 0) throw ImageIOError("Cannot read \"" + src.name + "\": the file is empty");
  const detail::ReadLimits limits{max_pixels};
  const FormatDecl* by_extension = detail::DeclarationForExtension(extension);
  const detail::ReadOrder choice = detail::ReadOrderFor(src, extension);
  const FormatDecl* by_content = choice.first == by_extension ? choice.second : choice.first;
  std::vector<const FormatDecl*> order;
  for (const FormatDecl* format : {choice.first, choice.second}) {
    if (format != nullptr) order.push_back(format);
  }
  if (order.empty()) {
    throw ImageIOError("Cannot read \"" + src.name +
                       "\": it is not in any image format that can be read here");
  }

  std::optional<ImageIOError> error;
  for (const FormatDecl* format : order) {
    TIEBitmap result;
    try {
      Decode(src, *format, limits, result);
    } catch (const ImageIOError& e) {
      // The content's verdict is the better guess: keep its error, unless the extension's format
      // is one whose files the content checks take for another format.
      const bool keep_own = by_extension != nullptr && by_extension->own_error_first;
      if (!error || (format == by_content && !keep_own)) error = e;
      continue;
    }
    picture = std::move(result);
    last_format = detail::VariantOf(*format, &src, {});
    return;
  }
  throw *error;
}

ImageFile::ImageFile() = default;

void ImageFile::LoadFromFile(const std::string& path, TIEBitmap& picture) {
  detail::InputFile file(path);
  detail::LoadSource(file.source(), ExtensionOf(path), max_pixels_, picture, last_format_);
}

void ImageFile::LoadFromMemory(const void* bytes, std::size_t size, std::string_view extension_hint,
                               TIEBitmap& picture) {
  Source src;
  src.name = "picture in memory";
  src.data = static_cast<const std::uint8_t*>(bytes);
  src.size = bytes == nullptr ? 0 : size;
  // "photo.png" and ".png" carry their extension; a bare "png" is the extension itself.
  std::string extension;
  if (!extension_hint.empty() && extension_hint.front() == '.') {
    extension = ExtensionOf(std::string("x").append(extension_hint));
  } else if (extension_hint.find_first_of("./") == std::string_view::npos) {
    extension = ExtensionOf(std::string("x.").append(extension_hint));
  } else {
    extension = ExtensionOf(extension_hint);
  }
  detail::LoadSource(src, extension, max_pixels_, picture, last_format_);
}

}  // namespace zel::io
