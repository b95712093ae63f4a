// The hand-over between GIMP's drawables and the effects library's bitmap. GIMP's own conversions
// (babl) turn whatever the drawable holds into the 8-bit B, G, R the effect works on and back:
// - colour is read as 8-bit R'G'B' in the drawable's colour space, so an 8-bit RGB layer gives
//   its bytes unchanged; a grey layer gives R = G = B; higher precisions are rounded to 8 bits;
// - the mosaic is written back in the drawable's own format by the same conversions: a grey layer
//   takes the luminance of the mosaic's colours, as Image > Mode > Grayscale computes it, and a
//   higher precision gets the 8-bit values widened;
// - alpha is never read into the bitmap: every pixel written keeps the alpha the drawable has, at
//   the drawable's precision.
#pragma once

#include <libgimp/gimp.h>

#include <vector>

#include "TIEBitmap.h"

namespace zel::gimp {

// The colour of the whole drawable, top row first.
TIEBitmap ReadColour(gint32 drawable);

// Writes `mosaic` (the drawable's size) into the drawable, inside the selection only when there
// is one, through the shadow buffer and one merge: one undo step. Does nothing when the selection
// misses the drawable.
void WriteMosaic(gint32 drawable, const TIEBitmap& mosaic);

// Pixels in the drawable's 8-bit layout (1 to 4 bytes a pixel): what GIMP's drawable preview draws.
struct PreviewPixels {
  std::vector<guchar> bytes;
  int rowstride = 0;
};

// The pixels of `area` (drawable coordinates) as they will be after WriteMosaic.
PreviewPixels MosaicPreview(gint32 drawable, const TIEBitmap& mosaic, const GeglRectangle& area);

}  // namespace zel::gimp
