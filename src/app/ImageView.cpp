#include "ImageView.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstring>
#include <utility>

namespace zel::app {

namespace {

std::string NativePath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

QImage ToQImage(const TIEBitmap& picture) {
  if (picture.Empty()) return {};
  const int width = picture.Width();
  const int height = picture.Height();
  if (!picture.HasAlpha()) {
    QImage image(width, height, QImage::Format_BGR888);
    if (image.isNull()) throw std::bad_alloc();
    const std::size_t bytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
      std::memcpy(image.scanLine(y), picture.Scanline(y), bytes);
    return image;
  }
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull()) throw std::bad_alloc();
  for (int y = 0; y < height; ++y) {
    const TRGB24* row = picture.Row(y);
    const std::uint8_t* alpha = picture.AlphaRow(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      out[x] = qRgba(row[x].R, row[x].G, row[x].B, alpha[x]);
  }
  return image;
}

void ImageViewIO::LoadFromFile(const QString& path) {
  TIEBitmap loaded;
  file_.LoadFromFile(NativePath(path), loaded);
  QImage shown = ToQImage(loaded);
  view_.picture_ = std::move(loaded);
  view_.shown_ = std::move(shown);
  view_.UpdateScrollBars();
  // A new picture is shown from its top-left corner; a preview keeps the place being looked at.
  view_.horizontalScrollBar()->setValue(0);
  view_.verticalScrollBar()->setValue(0);
  view_.viewport()->update();
}

void ImageViewIO::SaveToFile(const QString& path) {
  file_.SaveToFile(NativePath(path), view_.picture_);
}

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The view starts with a one-pixel placeholder in its own background colour.
  picture_.Allocate(1, 1);
  TRGB24& pixel = picture_.Pixel(0, 0);
  pixel.R = static_cast<std::uint8_t>(qRed(kDefaultBackground));
  pixel.G = static_cast<std::uint8_t>(qGreen(kDefaultBackground));
  pixel.B = static_cast<std::uint8_t>(qBlue(kDefaultBackground));
  shown_ = ToQImage(picture_);
}

ImageView::~ImageView() = default;

ImageViewIO& ImageView::IO() {
  if (!io_) io_ = std::make_unique<ImageViewIO>(*this);
  return *io_;
}

void ImageView::Update() {
  shown_ = ToQImage(picture_);
  UpdateScrollBars();
  viewport()->update();
}

void ImageView::SetBackground(const QColor& colour) {
  background_ = colour;
  viewport()->update();
}

QPoint ImageView::PictureOrigin() const {
  const QSize area = viewport()->size();
  const int x = shown_.width() <= area.width() ? (area.width() - shown_.width()) / 2
                                               : -horizontalScrollBar()->value();
  const int y = shown_.height() <= area.height() ? (area.height() - shown_.height()) / 2
                                                 : -verticalScrollBar()->value();
  return {x, y};
}

void ImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), background_);
  if (!shown_.isNull()) painter.drawImage(PictureOrigin(), shown_);
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void ImageView::scrollContentsBy(int, int) {
  viewport()->update();
}

void ImageView::UpdateScrollBars() {
  const QSize area = viewport()->size();
  horizontalScrollBar()->setPageStep(area.width());
  horizontalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setRange(0, std::max(0, shown_.width() - area.width()));
  verticalScrollBar()->setPageStep(area.height());
  verticalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setRange(0, std::max(0, shown_.height() - area.height()));
}

}  // namespace zel::app
