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
#include <QLineEdit>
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

// Text and ';'-separated patterns of one dialog entry, as plain UTF-8 literals that Filters turns
// into DialogFilter values.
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

// N is taken from the array, so each entries table yields the whole expected list; the patterns
// are split on ';', so "*.jpg;*.jpeg" gives two patterns, while the text is kept whole, patterns
// in it included.
template <std::size_t N>
QList<DialogFilter> Filters(const Entry (&entries)[N]) {
  QList<DialogFilter> filters;
  for (const Entry& entry : entries) {
    filters << DialogFilter{QString::fromUtf8(entry.text),
                            QString::fromUtf8(entry.patterns).split(QLatin1Char(';'))};
  }
  return filters;
}

// Only one window may exist at a time (see orgBmpLifetime), so each test holds its form in a
// scoped pointer that destroys it at the end of the test.
std::unique_ptr<TfrmZel> MakeForm() {
  return std::make_unique<TfrmZel>(std::make_unique<zel::app::test::FakeInteraction>());
}

// Comparing names first gives a failure that lists the entry texts before the full comparison that
// also covers patterns.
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
  void layoutRules();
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
  void saveDialogKeepsTypedExtension_data();
  void saveDialogKeepsTypedExtension();
  void defaultExtension_data();
  void defaultExtension();
  void messageBoxAndBusyCursor();
  void orgBmpLifetime();
};

void WindowLayoutTest::controls_data() {
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("sizesToText");  // labels and check boxes may widen for a wider face

  const QString form = QStringLiteral("frmZel");
  const QString panel = QStringLiteral("pnlCtrls");
  // Each row's tag is the control's object name; controls() finds the control by that tag.
  QTest::newRow("pnlCtrls") << form << QString() << false;
  QTest::newRow("imgView") << form << QString() << false;
  QTest::newRow("lblSize") << panel << "Size" << true;
  QTest::newRow("tbSize") << panel << QString() << false;
  QTest::newRow("lblVar") << panel << "Randomness" << true;
  QTest::newRow("tbRndVar") << panel << QString() << false;
  QTest::newRow("chkEdge") << panel << "Add Edges" << true;
  QTest::newRow("chkEmboss") << panel << "Add Emboss" << true;
  QTest::newRow("btnPreview") << panel << "Preview" << false;
  // The button named btnSave carries "Open..." and btnOpen carries "Save As..."; the commands
  // tests press them by these names.
  QTest::newRow("btnSave") << panel << "Open..." << false;
  QTest::newRow("btnOpen") << panel << "Save As..." << false;
}

void WindowLayoutTest::controls() {
  QFETCH(QString, parent);
  QFETCH(QString, text);
  QFETCH(bool, sizesToText);

  const auto form = MakeForm();
  form->show();
  const QString name = QString::fromUtf8(QTest::currentDataTag());
  auto* control = form->findChild<QWidget*>(name);
  QVERIFY2(control != nullptr, qPrintable(name));
  QCOMPARE(control->parentWidget()->objectName(), parent);
  QVERIFY(control->isVisible());
  if (sizesToText) QVERIFY2(control->width() >= control->sizeHint().width(), "the text is cut off");
  // Rows with no text are left unchecked here, because a panel, view or slider matches neither
  // cast.
  if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) QCOMPARE(button->text(), text);
  // Every control takes the window's font rather than one of its own.
  QCOMPARE(control->font(), form->font());
}

// The layout's rules, as the controls stand to each other and to the window.
void WindowLayoutTest::layoutRules() {
  const auto form = MakeForm();
  form->show();
  const QRect panel = form->pnlCtrls->geometry();
  // The panel: on the right edge, the full height, its fixed width; the view takes the rest.
  QCOMPARE(panel.width(), TfrmZel::kPanelWidth);
  QCOMPARE(panel.right(), form->rect().right());
  QCOMPARE(panel.height(), form->height());
  // The view starts at the window's left edge and ends where the panel begins, so panel.left() is
  // its width.
  QCOMPARE(form->imgView->geometry(), QRect(0, 0, panel.left(), form->height()));

  // One column on the panel, from the top in this order, nothing overlapping, all inside the panel.
  const QList<QWidget*> column{form->lblSize, form->tbSize,    form->lblVar,     form->tbRndVar,
                               form->chkEdge, form->chkEmboss, form->btnPreview, form->btnSave};
  for (qsizetype i = 0; i < column.size(); ++i) {
    const QString name = column[i]->objectName();
    QCOMPARE(column[i]->x(), column.first()->x());
    // Child geometry is relative to the panel, so the panel's own rectangle is placed at the
    // origin for the containment test.
    QVERIFY2(QRect(QPoint(0, 0), panel.size()).contains(column[i]->geometry()), qPrintable(name));
    // bottom() is the last pixel row inside a rectangle, so the strict comparison lets controls
    // touch but never share a row.
    if (i > 0) QVERIFY2(column[i - 1]->geometry().bottom() < column[i]->y(), qPrintable(name));
  }
  // Each label sits right above the track bar it names, less than a line of text away.
  for (const auto& [label, bar] :
       {std::pair{form->lblSize, form->tbSize}, std::pair{form->lblVar, form->tbRndVar}}) {
    // The gap between a label's bottom and its bar's top may be at most the label's own height.
    QVERIFY2(bar->y() - label->geometry().bottom() <= label->height(),
             qPrintable(label->objectName()));
  }
  // Track bars alike, check boxes alike, buttons alike.
  QCOMPARE(form->tbSize->size(), form->tbRndVar->size());
  QCOMPARE(form->chkEdge->height(), form->chkEmboss->height());
  QCOMPARE(form->btnPreview->size(), form->btnSave->size());
  QCOMPARE(form->btnOpen->size(), form->btnSave->size());
  // "Save As..." right of "Open..." on one row, within the panel, which keeps them its set distance
  // above its bottom edge.
  QCOMPARE(form->btnOpen->y(), form->btnSave->y());
  QVERIFY(form->btnOpen->x() > form->btnSave->geometry().right());
  // right() of a panel-relative rectangle is compared with the panel's width, keeping the button
  // inside the panel.
  QVERIFY(form->btnOpen->geometry().right() < panel.width());
  QCOMPARE(panel.height() - form->btnSave->y(), TfrmZel::kBottomButtonsGap);
}

void WindowLayoutTest::tabOrder() {
  const auto form = MakeForm();
  form->show();
  // Focus only settles once the window is active, so the test waits before reading focusWidget.
  QVERIFY(QTest::qWaitForWindowActive(form.get()));

  // The window starts with the first control of the tab order focused.
  QCOMPARE(QApplication::focusWidget(), form->tbSize);
  // The cycle from tbSize: tbRndVar, chkEdge, chkEmboss, then btnOpen ("Save As...") before
  // btnPreview and btnSave ("Open..."), and back round to tbSize.
  const QList<QWidget*> expected{form->tbRndVar,   form->chkEdge, form->chkEmboss, form->btnOpen,
                                 form->btnPreview, form->btnSave, form->tbSize};
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), next->objectName());
  }
  // Backtab from tbSize goes back to btnSave, the last stop in the cycle.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget(), form->btnSave);

  for (QWidget* noStop : std::initializer_list<QWidget*>{form->imgView, form->pnlCtrls,
                                                         form->lblSize, form->lblVar}) {
    // Only the Tab bit is tested, so a click-only policy would pass while StrongFocus, which
    // includes TabFocus, would fail.
    QVERIFY2(!(noStop->focusPolicy() & Qt::TabFocus), qPrintable(noStop->objectName()));
  }
}

void WindowLayoutTest::trackBars_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("minimum");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("tick");
  // tbSize runs 8 to 50 starting at 10 with a tick every 5; tbRndVar runs 0 to 100 starting at 50
  // with a tick every 10.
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
  // From tbSize's 10: Right gives 11, PageUp 13, then PageDown and Left bring it back to 10.
  QCOMPARE(bar->value(), position + 3);
  QTest::keyClick(bar, Qt::Key_PageDown);
  QTest::keyClick(bar, Qt::Key_Left);
  QCOMPARE(bar->value(), position);
  QTest::keyClick(bar, Qt::Key_End);
  QCOMPARE(bar->value(), maximum);
  // At the maximum a further Right is clamped and the value stays put.
  QTest::keyClick(bar, Qt::Key_Right);
  QCOMPARE(bar->value(), maximum);
}

void WindowLayoutTest::checkBoxesAndButtons() {
  const auto form = MakeForm();
  // Checked without showing the window: both boxes start unticked.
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
  // For example, with k = 1.5 the grab must be 1161x882: qRound(774 * 1.5) = 1161 and qRound(588 *
  // 1.5) = 882.
  QCOMPARE(form->devicePixelRatioF(), scale);
  QCOMPARE(form->grab().size(), QSize(qRound(774 * scale), qRound(588 * scale)));
  // Needed for the drops that droppedFile makes on the window.
  QVERIFY(form->acceptDrops());

  const QFont font = form->font();
  // value(0) yields an empty string for an empty family list, so that case fails the comparison
  // instead of indexing out of range.
  QCOMPARE(font.families().value(0), QStringLiteral("Segoe UI"));
  QCOMPARE(font.pixelSize(), 12);
  QCOMPARE(font.styleHint(), QFont::SansSerif);
  // The requested family stays in the QFont even when it is not installed; QFontInfo reports the
  // face actually used, which must then be the one a plain sans-serif request resolves to.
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
  // With no focus policy the view never takes focus, so it is no tab stop either.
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
  // Leaves the view only 90 pixels (260 - 170) wide beside the fixed-width panel.
  QTest::newRow("narrow and low") << QSize(260, 250);
}

void WindowLayoutTest::resizing() {
  QFETCH(QSize, size);
  const auto form = MakeForm();
  form->show();
  const QList<QWidget*> fixed{form->lblSize, form->tbSize,    form->lblVar,    form->tbRndVar,
                              form->chkEdge, form->chkEmboss, form->btnPreview};
  // The designed geometry is recorded before the resize so that it can be compared afterwards.
  QList<QRect> designed;
  for (QWidget* w : fixed)
    designed << w->geometry();
  const QRect save = form->btnSave->geometry(), open = form->btnOpen->geometry();
  form->resize(size);
  // Waits for the window system to apply the new size, which need not happen at once.
  QTRY_COMPARE(form->size(), size);
  const int w = size.width();
  const int h = size.height();
  // The literal 170 here, and 38 below, must agree with kPanelWidth and kBottomButtonsGap, which
  // layoutRules checks at the designed size.
  QCOMPARE(form->pnlCtrls->geometry(), QRect(w - 170, 0, 170, h));
  QCOMPARE(form->imgView->geometry(), QRect(0, 0, w - 170, h));
  // "Open..." and "Save As..." keep their distance from the panel's bottom edge.
  QCOMPARE(form->btnSave->geometry(), save.translated(0, h - 38 - save.y()));
  QCOMPARE(form->btnOpen->geometry(), open.translated(0, h - 38 - open.y()));
  // Everything else keeps its place below the panel's top edge.
  for (qsizetype i = 0; i < fixed.size(); ++i)
    QCOMPARE(fixed[i]->geometry(), designed[i]);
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
  // With nothing remembered yet, each dialog starts on its first entry.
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
    // The dialog is only built here, so its settings and its entry list can be inspected directly.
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
    // Index 4 is the GIF entry in the open list and the PNG entry in the save list.
    later.selected_filter = 4;
    QCOMPARE(zel::app::MakeQtFileDialog(form.get(), later)
                 ->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))
                 ->currentIndex(),
             4);
  }
  // "*.*" means every file, also those without a dot.
  QCOMPARE(zel::app::QtNameFilter({QStringLiteral("Alle Filer (*.*)"), {QStringLiteral("*.*")}}),
           QStringLiteral("Alle Filer (*.*) (*)"));
  // Each entry becomes its text followed by its patterns in parentheses, separated by spaces; the
  // text is kept as given even when it already contains patterns.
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
    // Entry 7 is the TGA entry; it is selected through the string QtNameFilter makes, so that
    // string must match one the dialog offers.
    dialog->selectNameFilter(zel::app::QtNameFilter(request.filters[7]));
    dialog->selectFile(dir.filePath(QStringLiteral("picture")));
    static_cast<QDialog*>(dialog)->accept();
  });
  const auto answer = qt.RunFileDialog(nullptr, request);
  QVERIFY(answer.has_value());
  QCOMPARE(answer->selected_filter, 7);
  // The name comes back without an extension; saveDialogKeepsTypedExtension shows ImageFileDialog
  // adding the entry's one.
  QCOMPARE(QFileInfo(answer->path).fileName(), QStringLiteral("picture"));

  // Cancelled.
  QTimer::singleShot(0, this, [] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    dialog->reject();
  });
  // A rejected dialog gives no answer at all.
  QVERIFY(!qt.RunFileDialog(nullptr, request).has_value());
}

void WindowLayoutTest::saveDialogKeepsTypedExtension_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("moves");  // entries down the list from the first, JPEG
  QTest::addColumn<QString>("confirmed");
  // Seven moves select the TGA entry, yet the typed .png stays.
  QTest::newRow("extension of another entry") << "picture.png" << 7 << "picture.png";
  QTest::newRow("extension of no entry") << "picture.foo" << 4 << "picture.foo";
  QTest::newRow("upper case") << "picture.TGA" << 1 << "picture.TGA";
  QTest::newRow("there and back") << "picture.bmp" << 2 << "picture.bmp";
  // Only here does the entry matter: seven moves select TGA, and since the name has no extension,
  // ".tga" is added.
  QTest::newRow("no extension: the entry adds its own") << "picture" << 7 << "picture.tga";
}

// Switching the entry after typing a name never changes the typed extension; the entry only adds
// an extension to a name typed without one.
void WindowLayoutTest::saveDialogKeepsTypedExtension() {
  QFETCH(QString, typed);
  QFETCH(int, moves);
  QFETCH(QString, confirmed);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  zel::app::FileDialogRequest request;
  request.kind = DialogKind::Save;
  request.filters = Filters(kSaveEntries);
  request.directory = dir.path();
  const auto dialog = zel::app::MakeQtFileDialog(nullptr, request);
  dialog->show();
  // Waits until the dialog is on screen so that typed keys reach the name field.
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  QVERIFY(name != nullptr && types != nullptr);

  name->setFocus();
  QTest::keyClicks(name, typed);
  QCOMPARE(name->text(), typed);
  // The person picks another entry with the keyboard, as with the mouse: one entry at a time.
  types->setFocus();
  for (int i = 0; i < moves; ++i)
    QTest::keyClick(types, Qt::Key_Down);
  QCOMPARE(types->currentIndex(), moves);
  QCOMPARE(name->text(), typed);
  // In this row the entry goes back to JPEG at index 0, which the fake then passes on, and
  // "picture.bmp" still comes out unchanged.
  if (QTest::currentDataTag() == QByteArray("there and back")) {
    for (int i = 0; i < moves; ++i)
      QTest::keyClick(types, Qt::Key_Up);
    QCOMPARE(name->text(), typed);
  }

  // What the window's dialog makes of the confirmed name.
  auto fake = std::make_unique<zel::app::test::FakeInteraction>();
  // The fake answers with exactly what the dialog shows, name and entry index, so the window's own
  // dialog sees the same input a person would give.
  fake->Confirm(dir.filePath(name->text()), types->currentIndex());
  zel::app::ImageFileDialog sd(DialogKind::Save, request.filters, *fake, nullptr);
  QVERIFY(sd.Execute());
  // Only the file name is compared, since the folder is the temporary one.
  QCOMPARE(QFileInfo(sd.FileName()).fileName(), confirmed);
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
  // A trailing dot counts as no extension and is not doubled: "picture." becomes "picture.png".
  QTest::newRow("trailing dot") << "/d/picture."
                                << "*.png"
                                << "/d/picture.png";
  // Only the last path component is examined, so the dot in "d.x" is no extension.
  QTest::newRow("dot in folder only") << "/d.x/picture"
                                      << "*.png"
                                      << "/d.x/picture.png";
  // A name starting with a dot has no extension for this rule, so ".picture" still gets ".jpg".
  QTest::newRow("hidden file") << "/d/.picture"
                               << "*.jpg"
                               << "/d/.picture.jpg";
  // "*.*" offers no extension to add, so the name stays as typed.
  QTest::newRow("every file") << "/d/picture"
                              << "*.*"
                              << "/d/picture";
}

void WindowLayoutTest::defaultExtension() {
  QFETCH(QString, typed);
  QFETCH(QString, pattern);
  QFETCH(QString, expected);
  // The entry's text plays no part; only its single pattern supplies the extension.
  QCOMPARE(zel::app::WithDefaultExtension(typed, {QStringLiteral("entry"), {pattern}}), expected);
}

void WindowLayoutTest::messageBoxAndBusyCursor() {
  zel::app::QtInteraction qt;
  QString shownText;
  QString shownTitle;
  QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
  // Same timer approach as for the file dialog: the message box runs modally, so it is read and
  // closed from the event loop it starts.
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
  // The title is whatever application name is set, so it matches the name the application gives
  // itself.
  QCOMPARE(shownTitle, QCoreApplication::applicationName());
  QCOMPARE(shownIcon, QMessageBox::Critical);

  // No override cursor beforehand, so one SetBusy(true) and one SetBusy(false) must leave none
  // behind, or later tests would start busy.
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  qt.SetBusy(true);
  QVERIFY(QGuiApplication::overrideCursor() != nullptr);
  QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  qt.SetBusy(false);
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void WindowLayoutTest::orgBmpLifetime() {
  // Before any window exists OrgBmp is null; building a window creates it and destroying that
  // window resets it.
  QVERIFY(!zel::app::OrgBmp);
  {
    const auto form = MakeForm();
    QVERIFY(zel::app::OrgBmp != nullptr);
    QVERIFY(zel::app::OrgBmp->Empty());
    // One window at a time: a second one is refused and leaves the first one's OrgBmp alone.
    const zel::TIEBitmap* first = zel::app::OrgBmp.get();
    // Building a second window while one lives throws std::logic_error.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, MakeForm());
    QCOMPARE(zel::app::OrgBmp.get(), first);
  }
  QVERIFY(!zel::app::OrgBmp);
}

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
