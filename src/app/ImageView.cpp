/*
 * Shows a picture in a scroll area and moves pictures between files and the view. ImageViewIO
 * loads a file into a local picture, turns it top-down with TopDown, and only then replaces the
 * view's picture and calls Update. Update records the shown size, which drives the scroll ranges
 * and PictureOrigin. paintEvent fills the background, then draws either the picture's rows in
 * place through RowsAsQImage or, for pictures with alpha or stored bottom-up, a converted part
 * from PartAsQImage.
 */
#include "ImageView.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace zel::app {

namespace {

std::string NativePath(const QString& path) {
  // Qt's local 8-bit file-name encoding, handed over as a std::string to the image layer.
  return QFile::encodeName(path).toStdString();
}

}  // namespace

QImage RowsAsQImage(const TIEBitmap& picture) {
  // A bottom-up picture gets a null image here; paintEvent then converts it with PartAsQImage
  // instead.
  if (picture.Empty() || picture.Order() != RowOrder::TopDown) return {};
  // The read-only constructor: Qt never writes into the picture or frees it.
  return QImage(picture.Scanline(0), picture.Width(), picture.Height(),
                static_cast<qsizetype>(picture.RowBytes()), QImage::Format_BGR888);
}

QImage PartAsQImage(const TIEBitmap& picture, const QRect& area) {
  const QRect part = area.intersected(QRect(0, 0, picture.Width(), picture.Height()));
  if (part.isEmpty()) return {};
  const bool alpha = picture.HasAlpha();
  QImage image(part.size(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
  // A null image is how QImage reports that it could not allocate its pixels.
  if (image.isNull()) throw std::bad_alloc();
  for (int y = 0; y < part.height(); ++y) {
    const TRGB24* row = picture.Row(part.top() + y) + part.left();
    if (alpha) {
      const std::uint8_t* a = picture.AlphaRow(part.top() + y) + part.left();
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < part.width(); ++x)
        out[x] = qRgba(row[x].R, row[x].G, row[x].B, a[x]);
    } else {
      std::uint8_t* out = image.scanLine(y);
      for (int x = 0; x < part.width(); ++x) {
        out[3 * x] = row[x].R;
        out[3 * x + 1] = row[x].G;
        out[3 * x + 2] = row[x].B;
      }
    }
  }
  return image;
}

TIEBitmap TopDown(TIEBitmap picture) {
  // The picture passes through unchanged when no conversion is needed.
  if (picture.Empty() || picture.Order() == RowOrder::TopDown) return picture;
  TIEBitmap out(picture.Width(), picture.Height(), RowOrder::TopDown);
  for (int y = 0; y < picture.Height(); ++y)
    std::memcpy(out.Scanline(y), picture.Scanline(y), picture.RowBytes());
  if (picture.HasAlpha()) {
    out.AddAlpha();
    // The alpha plane is stored top-down in either order.
    std::memcpy(
        out.AlphaRow(0), picture.AlphaRow(0),
        static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Height()));
  }
  return out;
}

void ImageViewIO::LoadFromFile(const QString& path) {
  TIEBitmap loaded;
  file_.LoadFromFile(NativePath(path), loaded);
  view_.IEBitmap() = TopDown(std::move(loaded));
  view_.Update();
  // A new picture is shown from its top-left corner; a preview keeps the place being looked at.
  view_.horizontalScrollBar()->setValue(0);
  view_.verticalScrollBar()->setValue(0);
}

void ImageViewIO::SaveToFile(const QString& path) {
  file_.SaveToFile(NativePath(path), view_.IEBitmap());
}

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setFocusPolicy(Qt::NoFocus);
  // paintEvent fills its whole area itself, so Qt does not need to clear the viewport first.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The view starts with a one-pixel placeholder in its own background colour.
  picture_.Allocate(1, 1, RowOrder::TopDown);
  TRGB24& pixel = picture_.Pixel(0, 0);
  pixel.R = static_cast<std::uint8_t>(qRed(kDefaultBackground));
  pixel.G = static_cast<std::uint8_t>(qGreen(kDefaultBackground));
  pixel.B = static_cast<std::uint8_t>(qBlue(kDefaultBackground));
  // shown_size_ matches the placeholder, so centring and scroll ranges work before the first
  // Update.
  shown_size_ = QSize(1, 1);
}

ImageView::~ImageView() = default;

ImageViewIO& ImageView::IO() {
  // Created on the first call and owned by the view; later calls return the same object.
  if (!io_) io_ = std::make_unique<ImageViewIO>(*this);
  return *io_;
}

void ImageView::Update() {
  // This is the only place where shown_size_ follows the picture; a picture changed without Update
  // is still laid out with the old size.
  shown_size_ = QSize(picture_.Width(), picture_.Height());
  UpdateScrollBars();
  viewport()->update();
}

QPoint ImageView::PictureOrigin() const {
  const QSize area = viewport()->size();
  // Centred when the picture fits, else shifted by the scroll value: a 60-pixel-wide picture in a
  // 100-pixel viewport starts at x = 20, while a 300-pixel one scrolled to 50 starts at x = -50.
  const int x = shown_size_.width() <= area.width() ? (area.width() - shown_size_.width()) / 2
                                                    : -horizontalScrollBar()->value();
  const int y = shown_size_.height() <= area.height() ? (area.height() - shown_size_.height()) / 2
                                                      : -verticalScrollBar()->value();
  return {x, y};
}

void ImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // The whole dirty rectangle is filled first, because the viewport is marked opaque and nothing
  // else clears it.
  painter.fillRect(event->rect(), Background());
  const QRect shown(PictureOrigin(), QSize(picture_.Width(), picture_.Height()));
  const QRect target = shown.intersected(event->rect());
  if (target.isEmpty()) return;
  // The same rectangle in picture coordinates: with the origin at (20, 10), target (25, 10, 5, 5)
  // reads source (5, 0, 5, 5).
  const QRect source = target.translated(-shown.topLeft());
  const QImage rows = RowsAsQImage(picture_);
  if (!rows.isNull() && !picture_.HasAlpha()) {
    painter.drawImage(target.topLeft(), rows, source);
  } else {
    // A picture with an alpha plane (drawn over the background) or stored bottom-up: only the part
    // being painted is converted.
    painter.drawImage(target.topLeft(), PartAsQImage(picture_, source));
  }
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The scroll ranges depend on the viewport size, so they are recomputed after each resize.
  UpdateScrollBars();
}

void ImageView::scrollContentsBy(int, int) {
  // The deltas are not needed: PictureOrigin reads the scroll values, so repainting the whole
  // viewport shows the new position.
  viewport()->update();
}

void ImageView::UpdateScrollBars() {
  const QSize area = viewport()->size();
  horizontalScrollBar()->setPageStep(area.width());
  horizontalScrollBar()->setSingleStep(20);
  // The range is the part of the picture that lies outside the viewport: 300 wide in 100 gives 0
  // to 200, and a picture that fits gives 0 to 0.
  horizontalScrollBar()->setRange(0, std::max(0, shown_size_.width() - area.width()));
  verticalScrollBar()->setPageStep(area.height());
  verticalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setRange(0, std::max(0, shown_size_.height() - area.height()));
}

}  // namespace zel::app
