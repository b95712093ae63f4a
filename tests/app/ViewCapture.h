// What the image view puts on the screen, for tests that compare it with a picture.
#pragma once

#include <QImage>
#include <QRect>

#include "ImageView.h"
#include "TIEBitmap.h"

namespace zel::app::test {

// The whole visible area of the view, as 32-bit RGB pixels.
inline QImage Screen(ImageView& view) {
  return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The part of the visible area where the view draws its picture.
inline QImage PictureOnScreen(ImageView& view) {
  return Screen(view).copy(QRect(view.PictureOrigin(), view.ShownSize()));
}

// A picture as the view should show it, as 32-bit RGB pixels.
inline QImage AsShown(const TIEBitmap& picture) {
  return PartAsQImage(picture, QRect(0, 0, picture.Width(), picture.Height()))
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace zel::app::test
