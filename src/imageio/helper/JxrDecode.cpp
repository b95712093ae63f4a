// HD Photo / JPEG XR, decoded by jxrlib and converted by it to 24-bit B, G, R. jxrlib ends the
// process on some damaged files (a failed assertion); in the helper that ends only the helper.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Decoders.h"
#include "HelperProtocol.h"

// jxrlib's header defines min and max as macros: it comes after every C++ header.
// clang-format off
#include <JXRGlue.h>
#undef min
#undef max
// clang-format on

namespace zel::io::helper {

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

std::runtime_error Damaged(ERR err) {
  return std::runtime_error("the file is damaged or not of this format (error " +
                            std::to_string(err) + ")");
}

}  // namespace

void DecodeJxr(const std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels,
               std::uint64_t max_side, Output& out) {
  JxrResources r;
  ERR err = PKCreateFactory(&r.factory, PK_SDK_VERSION);
  if (err >= 0) err = PKCreateCodecFactory(&r.codecs, WMP_SDK_VERSION);
  if (err >= 0) {
    err = r.factory->CreateStreamFromMemory(&r.stream, const_cast<std::uint8_t*>(bytes.data()),
                                            bytes.size());
  }
  if (err < 0) throw std::runtime_error("the decoder cannot start");
  err = PKImageDecode_Create_WMP(&r.decoder);
  if (err >= 0) err = r.decoder->Initialize(r.decoder, r.stream);
  if (err < 0) throw Damaged(err);
  // jxrlib decodes a cut-off file without complaint, the rest of the picture grey: the
  // container's offsets and byte counts tell whether the coded data is all there.
  const WmpDEMisc& layout = r.decoder->WMP.wmiDEMisc;
  const std::uint64_t image_end =
      std::uint64_t{layout.uImageOffset} + std::uint64_t{layout.uImageByteCount};
  const std::uint64_t alpha_end =
      std::uint64_t{layout.uAlphaOffset} + std::uint64_t{layout.uAlphaByteCount};
  if (layout.uImageByteCount == 0 || image_end > bytes.size() || alpha_end > bytes.size()) {
    throw std::runtime_error("the file is cut off");
  }
  I32 width = 0, height = 0;
  r.decoder->GetSize(r.decoder, &width, &height);
  if (width <= 0 || height <= 0) throw std::runtime_error("the picture has no pixels");
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  if (w > max_side || h > max_side || (max_pixels != 0 && w * h > max_pixels)) {
    out.Tag(kTooLarge) && out.U32(static_cast<std::uint32_t>(w)) &&
        out.U32(static_cast<std::uint32_t>(h));
    return;
  }
  r.decoder->WMP.wmiSCP.uAlphaMode = 0;  // colours only
  err = r.codecs->CreateFormatConverter(&r.converter);
  if (err >= 0) {
    err = r.converter->Initialize(r.converter, r.decoder, nullptr, GUID_PKPixelFormat24bppBGR);
  }
  if (err < 0) throw Damaged(err);
  // Rows padded to 4 bytes, as the converter likes them.
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(h));
  PKRect rect = {0, 0, width, height};
  err = r.converter->Copy(r.converter, &rect, pixels.data(), static_cast<U32>(stride));
  if (err < 0) throw Damaged(err);
  if (!out.Tag(kPicture) || !out.U32(static_cast<std::uint32_t>(w)) ||
      !out.U32(static_cast<std::uint32_t>(h))) {
    return;
  }
  for (std::size_t y = 0; y < h; ++y) {
    if (!out.Write(pixels.data() + y * stride, static_cast<std::size_t>(w) * 3)) return;
  }
}

}  // namespace zel::io::helper
