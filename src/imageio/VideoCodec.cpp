// Videos: not read in this build.
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io::detail {

bool VideoSupported() {
  return false;
}

void LoadVideoFrame(const Source& src, const ReadLimits&, TIEBitmap&) {
  throw ImageIOError("Cannot read \"" + src.name + "\": videos are not supported");
}

}  // namespace zel::io::detail
