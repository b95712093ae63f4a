// The image view: 100 % zoom, centred, scroll bars for larger pictures, the background colour
// around the picture, and repainting only on Update.
#include <QScrollBar>
#include <QTest>

#include "ImageView.h"
#include "TestPictures.h"

using zel::RowOrder;
using zel::TIEBitmap;
using zel::TRGB24;
using zel::app::ImageView;

namespace {

const QRgb kBackground = qRgb(76, 76, 76);

QRgb PixelOf(const TIEBitmap& picture, int x, int y) {
  const TRGB24& p = picture.Pixel(x, y);
  return qRgb(p.R, p.G, p.B);
}

// What the view's visible area shows, as pixels.
QImage Screen(ImageView& view) {
  return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class ImageViewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void toQImage_data();
  void toQImage();
  void toQImageWithAlpha();
  void centred();
  void scrollsLargerPicture();
  void emptyPictureShowsBackground();
  void showsChangesOnlyOnUpdate();
};

void ImageViewTest::toQImage_data() {
  QTest::addColumn<int>("order");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("top-down 1x1") << int(RowOrder::TopDown) << 1 << 1;
  QTest::newRow("bottom-up 1x1") << int(RowOrder::BottomUp) << 1 << 1;
  QTest::newRow("top-down padded rows") << int(RowOrder::TopDown) << 7 << 5;
  QTest::newRow("bottom-up padded rows") << int(RowOrder::BottomUp) << 13 << 9;
}

void ImageViewTest::toQImage() {
  QFETCH(int, order);
  QFETCH(int, width);
  QFETCH(int, height);
  const TIEBitmap picture =
      zel::test::RandomPicture(width, height, static_cast<RowOrder>(order), 17u + width);
  const QImage image = zel::app::ToQImage(picture);
  QCOMPARE(image.size(), QSize(width, height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      QCOMPARE(image.pixel(x, y), PixelOf(picture, x, y));
  }
  QVERIFY(zel::app::ToQImage(TIEBitmap()).isNull());
}

void ImageViewTest::toQImageWithAlpha() {
  TIEBitmap picture = zel::test::RandomPicture(4, 3, RowOrder::BottomUp, 5);
  picture.AddAlpha(255);
  picture.AlphaRow(1)[2] = 0;
  picture.AlphaRow(2)[3] = 128;
  const QImage image = zel::app::ToQImage(picture);
  QVERIFY(image.hasAlphaChannel());
  QCOMPARE(image.pixel(0, 0), PixelOf(picture, 0, 0));
  QCOMPARE(qAlpha(image.pixel(2, 1)), 0);
  QCOMPARE(qAlpha(image.pixel(3, 2)), 128);
  QCOMPARE(qRed(image.pixel(3, 2)), int(picture.Pixel(3, 2).R));
}

void ImageViewTest::centred() {
  ImageView view;
  view.resize(302, 202);  // a 300 x 200 area inside the one-pixel border
  view.show();
  QCOMPARE(view.viewport()->size(), QSize(300, 200));
  view.IEBitmap() = zel::test::RandomPicture(100, 50, RowOrder::BottomUp, 3);
  view.Update();

  QCOMPARE(view.PictureOrigin(), QPoint(100, 75));
  QVERIFY(!view.horizontalScrollBar()->isVisible());
  QVERIFY(!view.verticalScrollBar()->isVisible());
  const QImage screen = Screen(view);
  QCOMPARE(screen.pixel(0, 0), kBackground);
  QCOMPARE(screen.pixel(99, 100), kBackground);
  QCOMPARE(screen.pixel(100, 74), kBackground);
  QCOMPARE(screen.pixel(200, 100), kBackground);
  QCOMPARE(screen.pixel(100, 75), PixelOf(view.IEBitmap(), 0, 0));
  QCOMPARE(screen.pixel(199, 124), PixelOf(view.IEBitmap(), 99, 49));
  QCOMPARE(screen.pixel(150, 100), PixelOf(view.IEBitmap(), 50, 25));
}

void ImageViewTest::scrollsLargerPicture() {
  ImageView view;
  view.resize(302, 202);
  view.show();
  view.IEBitmap() = zel::test::RandomPicture(500, 400, RowOrder::TopDown, 9);
  view.Update();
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
  QCOMPARE(screen.pixel(10, 20), PixelOf(view.IEBitmap(), 130, 53));

  // Wide but low: scrolls sideways, centred vertically.
  view.IEBitmap() = zel::test::RandomPicture(900, 40, RowOrder::TopDown, 10);
  view.Update();
  QTRY_VERIFY(!view.verticalScrollBar()->isVisible());
  QCOMPARE(view.PictureOrigin().y(), (view.viewport()->height() - 40) / 2);
  QCOMPARE(view.horizontalScrollBar()->maximum(), 900 - view.viewport()->width());
}

void ImageViewTest::emptyPictureShowsBackground() {
  ImageView view;
  view.resize(120, 80);
  view.show();
  view.IEBitmap().Free();
  view.Update();
  QVERIFY(view.Shown().isNull());
  const QImage screen = Screen(view);
  for (int y = 0; y < screen.height(); y += 7) {
    for (int x = 0; x < screen.width(); x += 7)
      QCOMPARE(screen.pixel(x, y), kBackground);
  }
}

void ImageViewTest::showsChangesOnlyOnUpdate() {
  ImageView view;
  view.resize(60, 60);
  view.show();
  view.IEBitmap() = zel::test::FlatPicture(10, 10, RowOrder::BottomUp, TRGB24{0, 0, 255});
  view.Update();
  const QPoint centre(view.viewport()->width() / 2, view.viewport()->height() / 2);
  QCOMPARE(Screen(view).pixel(centre), qRgb(255, 0, 0));
  view.IEBitmap().Pixel(5, 5) = TRGB24{255, 0, 0};  // B, G, R: blue
  view.IEBitmap().Pixel(4, 4) = TRGB24{255, 0, 0};
  QCOMPARE(Screen(view).pixel(centre), qRgb(255, 0, 0));
  view.Update();
  QCOMPARE(Screen(view).pixel(centre), qRgb(0, 0, 255));
}

QTEST_MAIN(ImageViewTest)
#include "image_view_test.moc"
