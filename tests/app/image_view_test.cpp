// The image view: 100 % zoom, centred, scroll bars for larger pictures, the background colour
// around the picture, and the picture's rows drawn where they are.
#include <QScrollBar>
#include <QTest>

#include "ImageView.h"
#include "TestPictures.h"
#include "ViewCapture.h"

using zel::RowOrder;
using zel::TIEBitmap;
using zel::TRGB24;
using zel::app::ImageView;
using zel::app::test::Screen;

namespace {

// The background is checked by exact pixel value, so the view must paint precisely this grey
// around and behind the picture.
const QRgb kBackground = qRgb(76, 76, 76);

// TRGB24 holds B, G, R; the channels are read by name, so the result is comparable with a grabbed
// screen pixel whatever the byte order, and qRgb makes it opaque.
QRgb PixelOf(const TIEBitmap& picture, int x, int y) {
  const TRGB24& p = picture.Pixel(x, y);
  return qRgb(p.R, p.G, p.B);
}

// How a picture is stored: the view draws a top-down picture in place and converts the part it
// paints of any other.
enum Storage { kTopDown, kBottomUp, kWithAlpha };

// The picture comes by value. A bottom-up copy keeps the same pixels in reversed rows; an alpha of
// 255 everywhere keeps it looking the same. The int parameter matches the int column of
// centred_data.
TIEBitmap Stored(TIEBitmap picture, int storage) {
  if (storage == kBottomUp) return zel::test::WithRowOrder(picture, RowOrder::BottomUp);
  if (storage == kWithAlpha) picture.AddAlpha(255);
  return picture;
}

}  // namespace

// Each private slot is a test run by QTEST_MAIN; a slot ending in _data supplies the rows for the
// slot of the same name.
class ImageViewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void rowsAsQImage_data();
  void rowsAsQImage();
  void partAsQImage();
  void topDown();
  void centred_data();
  void centred();
  void scrollsLargerPicture();
  void emptyPictureShowsBackground();
  void drawsThePicturesRowsInPlace();
};

// At three bytes a pixel, widths 7 and 13 give 21 and 39 bytes, neither a multiple of 4, so any
// row padding must show up in bytesPerLine.
void ImageViewTest::rowsAsQImage_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("1x1") << 1 << 1;
  QTest::newRow("padded rows") << 7 << 5;
  QTest::newRow("other padding") << 13 << 9;
}

void ImageViewTest::rowsAsQImage() {
  QFETCH(int, width);
  QFETCH(int, height);
  const TIEBitmap picture = zel::test::RandomPicture(width, height, RowOrder::TopDown, 17u + width);
  const QImage image = zel::app::RowsAsQImage(picture);
  QCOMPARE(image.size(), QSize(width, height));
  // The picture's own memory, row length and all: no copy.
  QCOMPARE(image.constBits(), picture.Scanline(0));
  QCOMPARE(static_cast<std::size_t>(image.bytesPerLine()), picture.RowBytes());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      QCOMPARE(image.pixel(x, y), PixelOf(picture, x, y));
  }
  // Rows a QImage cannot walk, and no rows at all.
  QVERIFY(zel::app::RowsAsQImage(zel::test::WithRowOrder(picture, RowOrder::BottomUp)).isNull());
  // A default TIEBitmap has no rows; the result is a null QImage rather than an empty one.
  QVERIFY(zel::app::RowsAsQImage(TIEBitmap()).isNull());
}

void ImageViewTest::partAsQImage() {
  for (const RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
    TIEBitmap picture = zel::test::RandomPicture(13, 9, order, 5);
    // Covers columns 2 to 6 and rows 3 to 6 of the 13 x 9 picture.
    const QRect area(2, 3, 5, 4);
    const QImage part = zel::app::PartAsQImage(picture, area);
    QCOMPARE(part.size(), area.size());
    QVERIFY(!part.hasAlphaChannel());
    for (int y = 0; y < area.height(); ++y) {
      for (int x = 0; x < area.width(); ++x)
        QCOMPARE(part.pixel(x, y), PixelOf(picture, area.left() + x, area.top() + y));
    }
    // Limited to the picture.
    QCOMPARE(zel::app::PartAsQImage(picture, QRect(10, 7, 50, 50)).size(), QSize(3, 2));
    // Column 20 lies past the width of 13, so nothing overlaps and the part is null.
    QVERIFY(zel::app::PartAsQImage(picture, QRect(20, 0, 5, 5)).isNull());

    picture.AddAlpha(255);
    // Picture pixel (3, 4) is (1, 1) inside the area; (6, 5) below is (4, 2).
    picture.AlphaRow(4)[3] = 0;
    picture.AlphaRow(5)[6] = 128;
    const QImage translucent = zel::app::PartAsQImage(picture, area);
    QVERIFY(translucent.hasAlphaChannel());
    QCOMPARE(translucent.pixel(0, 0), PixelOf(picture, 2, 3));
    QCOMPARE(qAlpha(translucent.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(translucent.pixel(4, 2)), 128);
    // The colour at half opacity still reads as the stored red.
    QCOMPARE(qRed(translucent.pixel(4, 2)), int(picture.Pixel(6, 5).R));
  }
}

void ImageViewTest::topDown() {
  TIEBitmap up = zel::test::RandomPicture(7, 5, RowOrder::BottomUp, 8);
  up.AddAlpha(200);
  // Pixel (6, 4) differs from the rest, so the check below shows that AlphaRow follows picture
  // rows, not memory order, after the flip.
  up.AlphaRow(4)[6] = 9;
  const TIEBitmap down = zel::app::TopDown(up);
  QCOMPARE(down.Order(), RowOrder::TopDown);
  QVERIFY(zel::test::SamePixels(down, up));
  QVERIFY(down.HasAlpha());
  QCOMPARE(down.AlphaRow(4)[6], 9);
  QCOMPARE(down.AlphaRow(0)[0], 200);
  // A picture already top-down is handed on as it is, without a copy.
  TIEBitmap already = zel::test::RandomPicture(7, 5, RowOrder::TopDown, 9);
  const std::uint8_t* bits = already.Bits();
  QCOMPARE(zel::app::TopDown(std::move(already)).Bits(), bits);
}

void ImageViewTest::centred_data() {
  QTest::addColumn<int>("storage");
  QTest::newRow("top-down") << int(kTopDown);
  QTest::newRow("bottom-up") << int(kBottomUp);
  QTest::newRow("with alpha") << int(kWithAlpha);
}

void ImageViewTest::centred() {
  QFETCH(int, storage);
  ImageView view;
  // The border takes one pixel on each side: 302 − 2 = 300, 202 − 2 = 200.
  view.resize(302, 202);  // a 300 x 200 area inside the one-pixel border
  view.show();
  QCOMPARE(view.viewport()->size(), QSize(300, 200));
  view.IEBitmap() = Stored(zel::test::RandomPicture(100, 50, RowOrder::TopDown, 3), storage);
  if (storage == kWithAlpha) view.IEBitmap().AlphaRow(25)[50] = 0;  // shows the background
  view.Update();

  // (300 − 100) / 2 = 100 and (200 − 50) / 2 = 75.
  QCOMPARE(view.PictureOrigin(), QPoint(100, 75));
  QVERIFY(!view.horizontalScrollBar()->isVisible());
  QVERIFY(!view.verticalScrollBar()->isVisible());
  const QImage screen = Screen(view);
  // The probes just outside the picture are (99, 100) to the left, (100, 74) above and (200, 100)
  // to the right; its last column is 100 + 99 = 199.
  QCOMPARE(screen.pixel(0, 0), kBackground);
  QCOMPARE(screen.pixel(99, 100), kBackground);
  QCOMPARE(screen.pixel(100, 74), kBackground);
  QCOMPARE(screen.pixel(200, 100), kBackground);
  QCOMPARE(screen.pixel(100, 75), PixelOf(view.IEBitmap(), 0, 0));
  QCOMPARE(screen.pixel(199, 124), PixelOf(view.IEBitmap(), 99, 49));
  QCOMPARE(screen.pixel(150, 99), PixelOf(view.IEBitmap(), 50, 24));
  // Screen (150, 100) is picture (50, 25), made fully transparent above in the alpha case.
  QCOMPARE(screen.pixel(150, 100),
           storage == kWithAlpha ? kBackground : PixelOf(view.IEBitmap(), 50, 25));
}

void ImageViewTest::scrollsLargerPicture() {
  ImageView view;
  view.resize(302, 202);
  view.show();
  view.IEBitmap() = zel::test::RandomPicture(500, 400, RowOrder::TopDown, 9);
  view.Update();
  // QTRY_VERIFY waits for the scroll bars, which may appear only after layout events. The viewport
  // is read afterwards because the bars shrink it.
  QTRY_VERIFY(view.horizontalScrollBar()->isVisible());
  QVERIFY(view.verticalScrollBar()->isVisible());
  const QSize area = view.viewport()->size();
  QCOMPARE(view.horizontalScrollBar()->maximum(), 500 - area.width());
  QCOMPARE(view.verticalScrollBar()->maximum(), 400 - area.height());

  // 100 % zoom: one picture pixel per pixel, starting at the scroll position.
  QCOMPARE(Screen(view).pixel(0, 0), PixelOf(view.IEBitmap(), 0, 0));
  view.horizontalScrollBar()->setValue(120);
  view.verticalScrollBar()->setValue(33);
  QCOMPARE(view.PictureOrigin(), QPoint(-120, -33));
  const QImage screen = Screen(view);
  QCOMPARE(screen.pixel(0, 0), PixelOf(view.IEBitmap(), 120, 33));
  // (10, 20) plus the scroll offset (120, 33) gives picture pixel (130, 53).
  QCOMPARE(screen.pixel(10, 20), PixelOf(view.IEBitmap(), 130, 53));

  // Wide but low: scrolls sideways, centred vertically.
  view.IEBitmap() = zel::test::RandomPicture(900, 40, RowOrder::TopDown, 10);
  view.Update();
  QTRY_VERIFY(!view.verticalScrollBar()->isVisible());
  // The viewport height here already excludes the horizontal scroll bar.
  QCOMPARE(view.PictureOrigin().y(), (view.viewport()->height() - 40) / 2);
  QCOMPARE(view.horizontalScrollBar()->maximum(), 900 - view.viewport()->width());
}

void ImageViewTest::emptyPictureShowsBackground() {
  ImageView view;
  view.resize(120, 80);
  view.show();
  view.IEBitmap().Free();
  view.Update();
  QCOMPARE(view.ShownSize(), QSize(0, 0));
  const QImage screen = Screen(view);
  // Every seventh pixel in both directions is sampled.
  for (int y = 0; y < screen.height(); y += 7) {
    for (int x = 0; x < screen.width(); x += 7)
      QCOMPARE(screen.pixel(x, y), kBackground);
  }
}

// The view keeps no copy of its picture: a repaint shows the rows as they are now. Update() lays
// the view out again for a picture of another size.
void ImageViewTest::drawsThePicturesRowsInPlace() {
  ImageView view;
  view.resize(60, 60);
  view.show();
  // B, G, R = 0, 0, 255 is red on screen.
  view.IEBitmap() = zel::test::FlatPicture(10, 10, RowOrder::TopDown, TRGB24{0, 0, 255});
  view.Update();
  const QPoint centre(view.viewport()->width() / 2, view.viewport()->height() / 2);
  // The 10 x 10 picture is centred, so the centre falls on pixel 4 or 5 in each direction; both
  // (4, 4) and (5, 5) are changed below.
  QCOMPARE(Screen(view).pixel(centre), qRgb(255, 0, 0));
  view.IEBitmap().Pixel(5, 5) = TRGB24{255, 0, 0};  // B, G, R: blue
  view.IEBitmap().Pixel(4, 4) = TRGB24{255, 0, 0};
  QCOMPARE(Screen(view).pixel(centre), qRgb(0, 0, 255));

  view.IEBitmap() = zel::test::FlatPicture(100, 90, RowOrder::TopDown, TRGB24{0, 255, 0});
  // Without Update() the view keeps the layout of the previous picture.
  QCOMPARE(view.ShownSize(), QSize(10, 10));
  view.Update();
  QCOMPARE(view.ShownSize(), QSize(100, 90));
  QTRY_VERIFY(view.horizontalScrollBar()->isVisible());
  QCOMPARE(Screen(view).pixel(0, 0), qRgb(0, 255, 0));
}

// The moc include at the end is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ImageViewTest)
#include "image_view_test.moc"
