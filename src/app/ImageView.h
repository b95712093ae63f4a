// The image view: shows its picture at 100 % zoom, centred, with scroll bars when the picture is
// larger than the view, inside a single-line border; the rest is painted in the background colour.
// The view owns its picture and its file object, which reads into and writes from that picture.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QString>
#include <memory>

#include "ImageIO.h"
#include "TIEBitmap.h"

namespace zel::app {

class ImageView;

// The view's file object: reads a file into the view's picture and writes the picture to a file,
// remembering the format of the file last read or written.
class ImageViewIO {
 public:
  explicit ImageViewIO(ImageView& view) : view_(view) {}

  // Replaces the view's picture by the file's first image and repaints the view. Throws
  // io::ImageIOError (or std::bad_alloc); the view's picture is unchanged then.
  void LoadFromFile(const QString& path);
  // Writes the view's picture in the format that the extension selects. Throws io::ImageIOError.
  void SaveToFile(const QString& path);

  io::ImageFile& File() { return file_; }

 private:
  ImageView& view_;
  io::ImageFile file_;
};

class ImageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // The dark grey behind the picture: red = green = blue = 76.
  static constexpr QRgb kDefaultBackground = 0x4C4C4C;

  explicit ImageView(QWidget* parent = nullptr);
  ~ImageView() override;

  // The picture shown. Changing its content shows only after Update().
  TIEBitmap& IEBitmap() { return picture_; }
  const TIEBitmap& IEBitmap() const { return picture_; }

  // The file object, created on first use.
  ImageViewIO& IO();

  // Repaints the view from the picture's current size and content.
  void Update();

  QColor Background() const { return background_; }
  void SetBackground(const QColor& colour);

  // What the view shows now: a copy of the picture as of the last Update().
  const QImage& Shown() const { return shown_; }
  // Where the picture's top-left corner is drawn, in viewport coordinates.
  QPoint PictureOrigin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class ImageViewIO;
  void UpdateScrollBars();

  TIEBitmap picture_;
  QImage shown_;
  QColor background_{kDefaultBackground};
  std::unique_ptr<ImageViewIO> io_;
};

// The picture as a Qt image: RGB888 without an alpha plane, ARGB32 with one.
QImage ToQImage(const TIEBitmap& picture);

}  // namespace zel::app
