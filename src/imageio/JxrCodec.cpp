// HD Photo / JPEG XR pictures, decoded with jxrlib and converted by it to 24-bit B, G, R.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "Internal.h"

// jxrlib's header defines min and max as macros: it comes after every C++ header.
// clang-format off
#include <JXRGlue.h>
#undef min
#undef max
// clang-format on

namespace zel::io::detail {

namespace {

// Everything jxrlib hands out, released in one place.
struct JxrResources {
  PKFactory* factory = nullptr;
  PKCodecFactory* codecs = nullptr;
  WMPStream* stream = nullptr;
  PKImageDecode* decoder = nullptr;
  PKFormatConverter* converter = nullptr;

  ~JxrResources() {
    if (converter != nullptr) converter->Release(&converter);
    // A decoder set up with Initialize does not own its stream.
    if (decoder != nullptr) decoder->Release(&decoder);
    if (stream != nullptr) stream->Close(&stream);
    if (codecs != nullptr) codecs->Release(&codecs);
    if (factory != nullptr) factory->Release(&factory);
  }
};

}  // namespace

void LoadJpegXr(const Source& src, const ReadLimits& limits, TIEBitmap& out) {
  const std::string failure = "Cannot read \"" + src.name + "\" as HD Photo / JPEG XR: ";
  std::vector<std::uint8_t> bytes;
  if (src.InMemory()) {
    bytes.assign(src.data, src.data + src.size);
  } else {
    bytes.resize(static_cast<std::size_t>(src.size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          ::pread(src.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw ImageIOError(failure + SystemReason(n < 0 ? errno : EIO));
      done += static_cast<std::size_t>(n);
    }
  }
  auto damaged = [&](ERR err) {
    return ImageIOError(failure + "the file is damaged or not of this format (error " +
                        std::to_string(err) + ")");
  };
  JxrResources r;
  ERR err = PKCreateFactory(&r.factory, PK_SDK_VERSION);
  if (err >= 0) err = PKCreateCodecFactory(&r.codecs, WMP_SDK_VERSION);
  if (err >= 0) err = r.factory->CreateStreamFromMemory(&r.stream, bytes.data(), bytes.size());
  if (err < 0) throw ImageIOError(failure + "the decoder cannot start");
  err = PKImageDecode_Create_WMP(&r.decoder);
  if (err >= 0) err = r.decoder->Initialize(r.decoder, r.stream);
  if (err < 0) throw damaged(err);
  // jxrlib decodes a cut-off file without complaint, the rest of the picture grey: the
  // container's offsets and byte counts tell whether the coded data is all there.
  const WmpDEMisc& layout = r.decoder->WMP.wmiDEMisc;
  const std::uint64_t image_end =
      std::uint64_t{layout.uImageOffset} + std::uint64_t{layout.uImageByteCount};
  const std::uint64_t alpha_end =
      std::uint64_t{layout.uAlphaOffset} + std::uint64_t{layout.uAlphaByteCount};
  if (layout.uImageByteCount == 0 || image_end > bytes.size() || alpha_end > bytes.size()) {
    throw ImageIOError(failure + "the file is cut off");
  }
  I32 width = 0, height = 0;
  r.decoder->GetSize(r.decoder, &width, &height);
  CheckPixelLimit(src, static_cast<std::uint64_t>(width > 0 ? width : 0),
                  static_cast<std::uint64_t>(height > 0 ? height : 0), limits);
  r.decoder->WMP.wmiSCP.uAlphaMode = 0;  // colours only
  err = r.codecs->CreateFormatConverter(&r.converter);
  if (err >= 0) {
    err = r.converter->Initialize(r.converter, r.decoder, nullptr, GUID_PKPixelFormat24bppBGR);
  }
  if (err < 0) throw damaged(err);
  TIEBitmap picture;
  picture.Allocate(width, height, RowOrder::TopDown);
  PKRect rect = {0, 0, width, height};
  err = r.converter->Copy(r.converter, &rect, picture.Bits(), static_cast<U32>(picture.RowBytes()));
  if (err < 0) throw damaged(err);
  out = std::move(picture);
}

}  // namespace zel::io::detail
