// The image view: shows its picture at 100 % zoom, centred, with scroll bars when the picture is
// larger than the view, inside a single-line border; the rest is painted in the background colour.
// The view owns its picture and its file object, which reads into and writes from that picture.
//
// The view draws the picture's rows where they are: its pictures are stored top-down, so a QImage
// can walk them in place, and no copy of the picture is made to show it.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QSize>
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

  // Replaces the view's picture by the file's first image, stored top-down, and repaints the view.
  // Throws io::ImageIOError (or std::bad_alloc); the view's picture is unchanged then.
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

  // The picture shown. The view draws its rows as they are whenever it repaints; after a change of
  // its size or content, Update() lays the view out again and repaints it.
  TIEBitmap& IEBitmap() { return picture_; }
  const TIEBitmap& IEBitmap() const { return picture_; }

  // The file object, created on first use.
  ImageViewIO& IO();

  // Repaints the view from the picture's current size and content.
  void Update();

  QColor Background() const { return QColor(kDefaultBackground); }

  // The picture's size as of the last Update(), which the scroll bars and the centring follow.
  QSize ShownSize() const { return shown_size_; }
  // Where the picture's top-left corner is drawn, in viewport coordinates.
  QPoint PictureOrigin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateScrollBars();

  TIEBitmap picture_;
  QSize shown_size_;
  std::unique_ptr<ImageViewIO> io_;
};

// The picture's rows as a Qt image over the picture's own memory, without a copy: Format_BGR888
// with the picture's row length as the image's bytes per line. Valid while the picture's pixel
// memory stays where it is. Null for a picture without pixels, and for one stored bottom-up, whose
// rows a QImage cannot walk.
QImage RowsAsQImage(const TIEBitmap& picture);

// A copy of the part `area` of the picture (limited to the picture), for pictures the view cannot
// draw in place: RGB888 without an alpha plane, ARGB32 with one. Null when nothing is left.
QImage PartAsQImage(const TIEBitmap& picture, const QRect& area);

// The same picture stored top-down: `picture` itself when it already is, else a copy.
TIEBitmap TopDown(TIEBitmap picture);

}  // namespace zel::app
