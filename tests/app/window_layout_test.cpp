// The window as designed: controls, tab order, defaults, font, caption, resizing, and the setup of
// the two file dialogs and of the message box.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <memory>

#include "FakeInteraction.h"
#include "formDemo.h"

using zel::app::DialogFilter;
using zel::app::DialogKind;
using zel::app::TfrmZel;

namespace {

struct Entry {
  const char* text;
  const char* patterns;
};

// The open dialog's entries, in order.
const Entry kOpenEntries[] = {
    {"Vanlige Bildefiler",
     "*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif;*.gif;*.jpg;*.jpeg;*.jpe;*.jif;*.pcx;*.bmp;*.dib;*.rle;"
     "*.ico;*.cur;*.png;*.dcm;*.dic;*.dicom;*.v2;*.wmf;*.emf;*.tga;*.targa;*.vda;*.icb;*.vst;*.pix;"
     "*.pxm;*.ppm;*.pgm;*.pbm;*.wbmp;*.jp2;*.j2k;*.jpc;*.j2c;*.dcx;*.crw;*.cr2;*.nef;*.raw;*.pef;"
     "*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2;*.psd;*.psb;*.iev;*.lyr;*.all;*.wdp;*.hdp;"
     "*.jxr;*.avi;*.mpeg;*.mpg;*.wmv"},
    {"Alle Filer (*.*)", "*.*"},
    {"JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)", "*.jpg;*.jpeg;*.jpe;*.jif"},
    {"TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)", "*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif"},
    {"CompuServe Bitmap (*.gif)", "*.gif"},
    {"PaintBrush (*.pcx)", "*.pcx"},
    {"Windows Bitmap (*.bmp;*.dib;*.rle)", "*.bmp;*.dib;*.rle"},
    {"Windows Icon (*.ico)", "*.ico"},
    {"Windows Cursor (*.cur)", "*.cur"},
    {"Portable Network Graphics (*.png)", "*.png"},
    {"DICOM Bitmap (*.dcm;*.dic;*.dicom;*.v2)", "*.dcm;*.dic;*.dicom;*.v2"},
    {"Windows Metafile (*.wmf)", "*.wmf"},
    {"Enhanced Windows Metafile (*.emf)", "*.emf"},
    {"Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)",
     "*.tga;*.targa;*.vda;*.icb;*.vst;*.pix"},
    {"Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)", "*.pxm;*.ppm;*.pgm;*.pbm"},
    {"Wireless Bitmap (*.wbmp)", "*.wbmp"},
    {"JPEG2000 (*.jp2)", "*.jp2"},
    {"JPEG2000 Code Stream (*.j2k;*.jpc;*.j2c)", "*.j2k;*.jpc;*.j2c"},
    {"Multipage PCX (*.dcx)", "*.dcx"},
    {"Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2)",
     "*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2"},
    {"Photoshop PSD (*.psd;*.psb)", "*.psd;*.psb"},
    {"Vectorial objects (*.iev)", "*.iev"},
    {"Layers (*.lyr)", "*.lyr"},
    {"Layers and objects (*.all)", "*.all"},
    {"Microsoft HD Photo (*.wdp;*.hdp;*.jxr)", "*.wdp;*.hdp;*.jxr"},
    {"Video for Windows (*.avi)", "*.avi"},
    {"MPEG (*.mpeg;*.mpg)", "*.mpeg;*.mpg"},
    {"Windows Media Video (*.wmv)", "*.wmv"},
};

// The save dialog's entries, in order.
const Entry kSaveEntries[] = {
    {"JPEG Bitmap (JPG)", "*.jpg"},
    {"CompuServe Bitmap (GIF)", "*.gif"},
    {"TIFF Bitmap (TIF)", "*.tif"},
    {"PaintBrush (PCX)", "*.pcx"},
    {"Portable Network Graphics (PNG)", "*.png"},
    {"Windows Bitmap (BMP)", "*.bmp"},
    {"OS/2 Bitmap (BMP)", "*.bmp"},
    {"Targa Bitmap (TGA)", "*.tga"},
    {"Portable PixMap (PXM)", "*.pxm"},
    {"Portable PixMap (PPM)", "*.ppm"},
    {"Portable GreyMap (PGM)", "*.pgm"},
    {"Portable Bitmap (PBM)", "*.pbm"},
    {"JPEG2000 (JP2)", "*.jp2"},
    {"JPEG2000 Code Stream (J2K)", "*.j2k"},
    {"Multipage PCX (DCX)", "*.dcx"},
};

template <std::size_t N>
QList<DialogFilter> Filters(const Entry (&entries)[N]) {
  QList<DialogFilter> filters;
  for (const Entry& entry : entries) {
    filters << DialogFilter{QString::fromUtf8(entry.text),
                            QString::fromUtf8(entry.patterns).split(QLatin1Char(';'))};
  }
  return filters;
}

std::unique_ptr<TfrmZel> MakeForm() {
  return std::make_unique<TfrmZel>(std::make_unique<zel::app::test::FakeInteraction>());
}

QStringList Names(const QList<DialogFilter>& filters) {
  QStringList names;
  for (const DialogFilter& filter : filters)
    names << filter.text;
  return names;
}

}  // namespace

class WindowLayoutTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void controls_data();
  void controls();
  void tabOrder();
  void trackBars_data();
  void trackBars();
  void checkBoxesAndButtons();
  void formAndView();
  void resizing_data();
  void resizing();
  void dialogEntries();
  void qtDialogs();
  void qtDialogRoundTrip();
  void defaultExtension_data();
  void defaultExtension();
  void messageBoxAndBusyCursor();
  void orgBmpLifetime();
};

void WindowLayoutTest::controls_data() {
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("sizesToText");  // labels and check boxes may widen for a wider face

  const QString form = QStringLiteral("frmZel");
  const QString panel = QStringLiteral("pnlCtrls");
  QTest::newRow("pnlCtrls") << form << QRect(604, 0, 170, 588) << QString() << false;
  QTest::newRow("imgView") << form << QRect(0, 0, 604, 588) << QString() << false;
  QTest::newRow("lblSize") << panel << QRect(7, 24, 20, 15) << "Size" << true;
  QTest::newRow("tbSize") << panel << QRect(7, 40, 150, 45) << QString() << false;
  QTest::newRow("lblVar") << panel << QRect(7, 96, 68, 15) << "Randomness" << true;
  QTest::newRow("tbRndVar") << panel << QRect(7, 115, 150, 45) << QString() << false;
  QTest::newRow("chkEdge") << panel << QRect(7, 176, 97, 17) << "Add Edges" << true;
  QTest::newRow("chkEmboss") << panel << QRect(7, 199, 97, 17) << "Add Emboss" << true;
  QTest::newRow("btnPreview") << panel << QRect(7, 238, 75, 25) << "Preview" << false;
  QTest::newRow("btnSave") << panel << QRect(7, 550, 75, 25) << "Open..." << false;
  QTest::newRow("btnOpen") << panel << QRect(87, 550, 75, 25) << "Save As..." << false;
}

void WindowLayoutTest::controls() {
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  QFETCH(bool, sizesToText);

  const auto form = MakeForm();
  form->show();
  const QString name = QString::fromUtf8(QTest::currentDataTag());
  auto* control = form->findChild<QWidget*>(name);
  QVERIFY2(control != nullptr, qPrintable(name));
  QCOMPARE(control->parentWidget()->objectName(), parent);
  QCOMPARE(control->pos(), geometry.topLeft());
  QCOMPARE(control->height(), geometry.height());
  if (sizesToText) {
    QVERIFY(control->width() >= geometry.width());
    QVERIFY2(control->width() >= control->sizeHint().width(), "the text is cut off");
  } else {
    QCOMPARE(control->width(), geometry.width());
  }
  if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) QCOMPARE(button->text(), text);
  QCOMPARE(control->font(), form->font());
}

void WindowLayoutTest::tabOrder() {
  const auto form = MakeForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowActive(form.get()));

  // The window starts with the first control of the tab order focused.
  QCOMPARE(QApplication::focusWidget(), form->tbSize);
  const QList<QWidget*> expected{form->tbRndVar,   form->chkEdge, form->chkEmboss, form->btnOpen,
                                 form->btnPreview, form->btnSave, form->tbSize};
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), next->objectName());
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget(), form->btnSave);

  for (QWidget* noStop : std::initializer_list<QWidget*>{form->imgView, form->pnlCtrls,
                                                         form->lblSize, form->lblVar}) {
    QVERIFY2(!(noStop->focusPolicy() & Qt::TabFocus), qPrintable(noStop->objectName()));
  }
}

void WindowLayoutTest::trackBars_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("minimum");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("tick");
  QTest::newRow("size") << "tbSize" << 8 << 50 << 10 << 5;
  QTest::newRow("randomness") << "tbRndVar" << 0 << 100 << 50 << 10;
}

void WindowLayoutTest::trackBars() {
  QFETCH(QString, name);
  QFETCH(int, minimum);
  QFETCH(int, maximum);
  QFETCH(int, position);
  QFETCH(int, tick);

  const auto form = MakeForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowActive(form.get()));
  auto* bar = form->findChild<QSlider*>(name);
  QVERIFY(bar != nullptr);
  QCOMPARE(bar->orientation(), Qt::Horizontal);
  QCOMPARE(bar->tickPosition(), QSlider::TicksBelow);
  QCOMPARE(bar->minimum(), minimum);
  QCOMPARE(bar->maximum(), maximum);
  QCOMPARE(bar->value(), position);
  QCOMPARE(bar->tickInterval(), tick);

  // Arrow keys move by 1, page keys by 2.
  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_Right);
  QCOMPARE(bar->value(), position + 1);
  QTest::keyClick(bar, Qt::Key_PageUp);
  QCOMPARE(bar->value(), position + 3);
  QTest::keyClick(bar, Qt::Key_PageDown);
  QTest::keyClick(bar, Qt::Key_Left);
  QCOMPARE(bar->value(), position);
  QTest::keyClick(bar, Qt::Key_End);
  QCOMPARE(bar->value(), maximum);
  QTest::keyClick(bar, Qt::Key_Right);
  QCOMPARE(bar->value(), maximum);
}

void WindowLayoutTest::checkBoxesAndButtons() {
  const auto form = MakeForm();
  QVERIFY(!form->chkEdge->isChecked());
  QVERIFY(!form->chkEmboss->isChecked());
  for (QPushButton* button : {form->btnOpen, form->btnPreview, form->btnSave}) {
    QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
  }
}

void WindowLayoutTest::formAndView() {
  const auto form = MakeForm();
  form->show();
  QCOMPARE(form->windowTitle(), QStringLiteral("Zelmara - https://zelmara.org"));
  QCOMPARE(form->size(), QSize(774, 588));
  QVERIFY(form->isWindow());
  // The design sizes are device-independent: on a screen scaled by k (QT_SCALE_FACTOR in the scaled
  // run of this test) the window covers k times as many pixels.
  const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                          ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                          : 1.0;
  QCOMPARE(form->devicePixelRatioF(), scale);
  QCOMPARE(form->grab().size(), QSize(qRound(774 * scale), qRound(588 * scale)));
  QVERIFY(form->acceptDrops());

  const QFont font = form->font();
  QCOMPARE(font.families().value(0), QStringLiteral("Segoe UI"));
  QCOMPARE(font.pixelSize(), 12);
  QCOMPARE(font.styleHint(), QFont::SansSerif);
  if (!QFontDatabase::hasFamily(QStringLiteral("Segoe UI"))) {
    // Falls back to the system's sans-serif face.
    QFont sans(QStringLiteral("sans-serif"));
    sans.setStyleHint(QFont::SansSerif);
    QCOMPARE(QFontInfo(font).family(), QFontInfo(sans).family());
  }

  QCOMPARE(form->pnlCtrls->frameShape(), QFrame::NoFrame);
  QCOMPARE(form->imgView->Background(), QColor(76, 76, 76));
  QCOMPARE(form->imgView->frameShape(), QFrame::Box);
  QCOMPARE(form->imgView->frameShadow(), QFrame::Plain);
  QCOMPARE(form->imgView->lineWidth(), 1);
  QCOMPARE(form->imgView->focusPolicy(), Qt::NoFocus);

  // At start the view holds a one-pixel placeholder and OrgBmp is empty.
  QCOMPARE(form->imgView->IEBitmap().Width(), 1);
  QCOMPARE(form->imgView->IEBitmap().Height(), 1);
  QVERIFY(zel::app::OrgBmp && zel::app::OrgBmp->Empty());
}

void WindowLayoutTest::resizing_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("as designed") << QSize(774, 588);
  QTest::newRow("larger") << QSize(1100, 760);
  QTest::newRow("smaller") << QSize(500, 360);
  QTest::newRow("narrow and low") << QSize(260, 250);
}

void WindowLayoutTest::resizing() {
  QFETCH(QSize, size);
  const auto form = MakeForm();
  form->show();
  form->resize(size);
  QTRY_COMPARE(form->size(), size);
  const int w = size.width();
  const int h = size.height();
  QCOMPARE(form->pnlCtrls->geometry(), QRect(w - 170, 0, 170, h));
  QCOMPARE(form->imgView->geometry(), QRect(0, 0, w - 170, h));
  QCOMPARE(form->btnSave->geometry(), QRect(7, h - 38, 75, 25));
  QCOMPARE(form->btnOpen->geometry(), QRect(87, h - 38, 75, 25));
  // Everything else keeps its place below the panel's top edge.
  QCOMPARE(form->btnPreview->geometry(), QRect(7, 238, 75, 25));
  QCOMPARE(form->tbSize->geometry(), QRect(7, 40, 150, 45));
  QCOMPARE(form->chkEmboss->pos(), QPoint(7, 199));
}

void WindowLayoutTest::dialogEntries() {
  auto fake = std::make_unique<zel::app::test::FakeInteraction>();
  auto* person = fake.get();
  TfrmZel form(std::move(fake));

  QCOMPARE(form.odDemo->Kind(), DialogKind::Open);
  QCOMPARE(Names(form.odDemo->Filter()), Names(Filters(kOpenEntries)));
  QCOMPARE(form.odDemo->Filter(), Filters(kOpenEntries));
  QCOMPARE(form.sdDemo->Kind(), DialogKind::Save);
  QCOMPARE(Names(form.sdDemo->Filter()), Names(Filters(kSaveEntries)));
  QCOMPARE(form.sdDemo->Filter(), Filters(kSaveEntries));

  // First use selects "Vanlige Bildefiler" and "JPEG Bitmap (JPG)".
  person->Cancel();
  person->Cancel();
  form.btnSave->click();
  form.btnOpen->click();
  QCOMPARE(person->requests.size(), 2);
  QCOMPARE(person->requests[0].kind, DialogKind::Open);
  QCOMPARE(person->requests[0].filters, Filters(kOpenEntries));
  QCOMPARE(person->requests[0].selected_filter, 0);
  QCOMPARE(person->requests[1].kind, DialogKind::Save);
  QCOMPARE(person->requests[1].filters, Filters(kSaveEntries));
  QCOMPARE(person->requests[1].selected_filter, 0);
  QCOMPARE(person->unexpected_dialogs, 0);
}

void WindowLayoutTest::qtDialogs() {
  const auto form = MakeForm();
  for (const auto* dialog : {form->odDemo.get(), form->sdDemo.get()}) {
    const zel::app::FileDialogRequest request = dialog->Request();
    const auto qt = zel::app::MakeQtFileDialog(form.get(), request);
    const bool open = dialog->Kind() == DialogKind::Open;
    QCOMPARE(qt->acceptMode(), open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The named file need not exist, and nothing asks before a file is replaced.
    QCOMPARE(qt->fileMode(), QFileDialog::AnyFile);
    QVERIFY(qt->testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(!qt->testOption(QFileDialog::ReadOnly));
    // The person sees exactly the entries, in order, the first one selected.
    auto* types = qt->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types != nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i)
      shown << types->itemText(i);
    QCOMPARE(shown, Names(dialog->Filter()));
    QCOMPARE(types->currentIndex(), 0);

    // A remembered selection is shown selected.
    zel::app::FileDialogRequest later = request;
    later.selected_filter = 4;
    QCOMPARE(zel::app::MakeQtFileDialog(form.get(), later)
                 ->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))
                 ->currentIndex(),
             4);
  }
  // "*.*" means every file, also those without a dot.
  QCOMPARE(zel::app::QtNameFilter({QStringLiteral("Alle Filer (*.*)"), {QStringLiteral("*.*")}}),
           QStringLiteral("Alle Filer (*.*) (*)"));
  QCOMPARE(zel::app::QtNameFilter({QStringLiteral("JPEG Bitmap (*.jpg;*.jpeg)"),
                                   {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}}),
           QStringLiteral("JPEG Bitmap (*.jpg;*.jpeg) (*.jpg *.jpeg)"));
}

void WindowLayoutTest::qtDialogRoundTrip() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  zel::app::QtInteraction qt;
  zel::app::FileDialogRequest request;
  request.kind = DialogKind::Save;
  request.filters = Filters(kSaveEntries);
  request.directory = dir.path();

  // Confirmed with "Targa Bitmap (TGA)" selected and a name typed without extension.
  QTimer::singleShot(0, this, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    dialog->selectNameFilter(zel::app::QtNameFilter(request.filters[7]));
    dialog->selectFile(dir.filePath(QStringLiteral("picture")));
    static_cast<QDialog*>(dialog)->accept();
  });
  const auto answer = qt.RunFileDialog(nullptr, request);
  QVERIFY(answer.has_value());
  QCOMPARE(answer->selected_filter, 7);
  QCOMPARE(QFileInfo(answer->path).fileName(), QStringLiteral("picture"));

  // Cancelled.
  QTimer::singleShot(0, this, [] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    dialog->reject();
  });
  QVERIFY(!qt.RunFileDialog(nullptr, request).has_value());
}

void WindowLayoutTest::defaultExtension_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("expected");
  QTest::newRow("no extension") << "/d/picture"
                                << "*.tga"
                                << "/d/picture.tga";
  QTest::newRow("own extension") << "/d/picture.foo"
                                 << "*.tga"
                                 << "/d/picture.foo";
  QTest::newRow("upper case") << "/d/picture.BMP"
                              << "*.jpg"
                              << "/d/picture.BMP";
  QTest::newRow("trailing dot") << "/d/picture."
                                << "*.png"
                                << "/d/picture.png";
  QTest::newRow("dot in folder only") << "/d.x/picture"
                                      << "*.png"
                                      << "/d.x/picture.png";
  QTest::newRow("hidden file") << "/d/.picture"
                               << "*.jpg"
                               << "/d/.picture.jpg";
  QTest::newRow("every file") << "/d/picture"
                              << "*.*"
                              << "/d/picture";
}

void WindowLayoutTest::defaultExtension() {
  QFETCH(QString, typed);
  QFETCH(QString, pattern);
  QFETCH(QString, expected);
  QCOMPARE(zel::app::WithDefaultExtension(typed, {QStringLiteral("entry"), {pattern}}), expected);
}

void WindowLayoutTest::messageBoxAndBusyCursor() {
  zel::app::QtInteraction qt;
  QString shownText;
  QString shownTitle;
  QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
  QTimer::singleShot(0, this, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box != nullptr);
    shownText = box->text();
    shownTitle = box->windowTitle();
    shownIcon = box->icon();
    box->accept();
  });
  qt.ShowError(nullptr, QStringLiteral("Cannot open file \"x.png\". No such file"));
  QCOMPARE(shownText, QStringLiteral("Cannot open file \"x.png\". No such file"));
  QCOMPARE(shownTitle, QCoreApplication::applicationName());
  QCOMPARE(shownIcon, QMessageBox::Critical);

  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  qt.SetBusy(true);
  QVERIFY(QGuiApplication::overrideCursor() != nullptr);
  QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  qt.SetBusy(false);
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void WindowLayoutTest::orgBmpLifetime() {
  QVERIFY(!zel::app::OrgBmp);
  {
    const auto form = MakeForm();
    QVERIFY(zel::app::OrgBmp != nullptr);
    QVERIFY(zel::app::OrgBmp->Empty());
    // One window at a time: a second one is refused and leaves the first one's OrgBmp alone.
    const zel::TIEBitmap* first = zel::app::OrgBmp.get();
    QVERIFY_THROWS_EXCEPTION(std::logic_error, MakeForm());
    QCOMPARE(zel::app::OrgBmp.get(), first);
  }
  QVERIFY(!zel::app::OrgBmp);
}

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
