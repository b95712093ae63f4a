// Our own reader of uncompressed DICOM files; not part of the layer's interface.
#pragma once

#include "Internal.h"

namespace zel::io::detail {

// Reads the first frame of a DICOM file whose pixel data is uncompressed little endian (implicit
// or explicit value representations, with or without the meta header) into `out` and returns
// true; returns false, reading nothing, when the file uses another transfer syntax. Throws
// ImageIOError when the file is one of ours but cannot be read.
bool LoadUncompressedDicom(const Source& src, const ReadLimits& limits, TIEBitmap& out);

}  // namespace zel::io::detail
