// The three commands driven as a person would, with the dialogs answered by FakeInteraction and
// real files in a temporary folder: what the view shows, what OrgBmp holds, what is written, what
// is said.
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "Effects.h"
#include "FakeInteraction.h"
#include "ImageIO.h"
#include "Random.h"
#include "TestPictures.h"
#include "ViewCapture.h"
#include "formDemo.h"

using zel::RowOrder;
using zel::TIEBitmap;
using zel::app::OrgBmp;
using zel::app::TfrmZel;
using zel::app::test::AsShown;
using zel::app::test::FakeInteraction;
using zel::app::test::PictureOnScreen;
using zel::app::test::Screen;

namespace {

// The four control values ApplyVoronoi takes, in the order Mosaic passes them; {10, 50, false,
// false} matches the window's starting controls, which is why the tests use it wherever the
// controls were never touched.
struct Settings {
  int size;
  int randomness;
  bool edges;
  bool emboss;
};

// The mosaic ApplyVoronoi makes of `source` when the generator starts from `seed`.
TIEBitmap Mosaic(const TIEBitmap& source, std::uint32_t seed, const Settings& s) {
  TIEBitmap result(source);
  // The seed is set immediately before the effect runs, so when a test sets the same seed right
  // before clicking Preview, Mosaic replays exactly the random draws the window made and the two
  // results can be compared pixel by pixel.
  zel::SetRandomSeed(seed);
  zel::ApplyVoronoi(result, s.size, s.randomness, s.edges, s.emboss);
  return result;
}

// Reads a written file back for pixel comparison; the loader's own result is not checked here, so
// a file that cannot be read shows up only as a mismatch in the caller's comparison.
TIEBitmap Load(const QString& path) {
  TIEBitmap picture;
  zel::io::ImageFile().LoadFromFile(QFile::encodeName(path).toStdString(), picture);
  return picture;
}

// Gives an empty array when the file cannot be opened and fewer than `bytes` bytes for a shorter
// file; initTestCase also uses it to copy the first 60 bytes of photo.png into cut.png.
QByteArray Head(const QString& path, int bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(bytes);
}

// Compared with Head's output to tell which encoder wrote a file, whatever extension its name
// carries.
const QByteArray kPngMagic("\x89PNG\r\n\x1a\n", 8);
const QByteArray kJpegMagic("\xff\xd8\xff", 3);

// On a mismatch the failure message names the first differing pixel as reported by
// FirstDifference.
#define VERIFY_SAME(a, b) \
  QVERIFY2(zel::test::SamePixels(a, b), zel::test::FirstDifference(a, b).c_str())
#define VERIFY_DIFFERENT(a, b) QVERIFY(!zel::test::SamePixels(a, b))

}  // namespace

// init builds a fresh window for every test slot and cleanup checks and destroys it; the files
// made once in initTestCase are shared by all slots, so slots add files of their own names and
// read photo.png and other.png only.
class WindowCommandsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void openShowsPictureUnprocessed();
  void previewWithDefaults();
  void previewReadsControlsWhenClicked();
  void previewAlwaysStartsFromOrgBmp_data();
  void previewAlwaysStartsFromOrgBmp();
  void openAfterPreview();
  void saveBeforeAndAfterPreview();
  void previewBeforeOpen();
  void saveBeforeAnything();
  void cancelledDialogs();
  void openFailures_data();
  void openFailures();
  void saveFailures_data();
  void saveFailures();
  void openByContent();
  void saveAppendsExtensionAndRemembersEntry();
  void saveUnknownExtension();
  void saveReplacesExistingFile();
  void droppedFile();
  void refusedDrops();
  void shortcuts();
  void busyWhileWorking();

 private:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  void OpenPhoto(const QString& path);
  // Drags `data` onto `target` and drops it there; true when the window took it.
  bool Drop(QWidget* target, const QMimeData& data);

  // Created with the test object and removed with it, so every file a slot writes disappears at
  // the end of the run.
  QTemporaryDir dir_;
  TIEBitmap photo_;  // written to photo.png
  TIEBitmap other_;  // written to other.png
  // form_ owns the FakeInteraction it was given; person_ only borrows it and is valid exactly as
  // long as form_ lives, which is why cleanup clears both together.
  std::unique_ptr<TfrmZel> form_;
  FakeInteraction* person_ = nullptr;
};

void WindowCommandsTest::initTestCase() {
  QVERIFY(dir_.isValid());
  // The two pictures differ in size (72x52 against 40x33) and in row order, so a view showing the
  // wrong picture, or keeping a bottom-up order, is caught.
  photo_ = zel::test::PhotoLikePicture(72, 52, RowOrder::BottomUp, 11);
  other_ = zel::test::BlockyPicture(40, 33, RowOrder::TopDown, 12);
  zel::io::ImageFile writer;
  writer.SaveToFile(QFile::encodeName(Path("photo.png")).toStdString(), photo_);
  writer.SaveToFile(QFile::encodeName(Path("other.png")).toStdString(), other_);
  // A PNG under a JPEG name.
  QVERIFY(QFile::copy(Path("photo.png"), Path("png-inside.jpg")));
  QFile text(Path("notes.txt"));
  QVERIFY(text.open(QIODevice::WriteOnly));
  text.write("These are not pixels.\n");
  text.close();
  // A PNG cut off after its header.
  QFile cut(Path("cut.png"));
  QVERIFY(cut.open(QIODevice::WriteOnly));
  // openFailures expects "Cannot read" for this file and "Cannot open file" for a missing one, so
  // the cut must leave a file that opens but holds no complete picture.
  cut.write(Head(Path("photo.png"), 60));
  cut.close();
  // A folder with a picture's name, used where opening and saving must both fail.
  QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("folder.png")));
}

void WindowCommandsTest::init() {
  auto person = std::make_unique<FakeInteraction>();
  person_ = person.get();
  // The window takes ownership of the fake, which answers each dialog from what the test prepared
  // with Confirm or Cancel.
  form_ = std::make_unique<TfrmZel>(std::move(person));
  // Shown so that clicks, key presses and screen captures reach real, laid-out widgets.
  form_->show();
}

void WindowCommandsTest::cleanup() {
  // A dialog the test prepared no answer for is counted and fails the slot here; busy_depth back
  // at zero means the window did not stay busy after a command.
  if (person_ != nullptr) QCOMPARE(person_->unexpected_dialogs, 0);
  QCOMPARE(person_->busy_depth, 0);
  // Destroyed before the next init builds another window; orgBmpLifetime in the layout tests shows
  // that a second live window is refused.
  form_.reset();
  person_ = nullptr;
}

// btnSave is the button labelled "Open...": the path answers the open dialog it runs, and no new
// error may appear; on failure all errors collected so far are printed.
void WindowCommandsTest::OpenPhoto(const QString& path) {
  const qsizetype errors = person_->errors.size();
  person_->Confirm(path);
  Click(form_->btnSave);
  QVERIFY2(person_->errors.size() == errors, qPrintable(person_->errors.join('\n')));
}

bool WindowCommandsTest::Drop(QWidget* target, const QMimeData& data) {
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A target that ignores the enter event never gets the drop, as in a real drag, so a refusal at
  // either step reads as false.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

void WindowCommandsTest::openShowsPictureUnprocessed() {
  OpenPhoto(Path("photo.png"));
  VERIFY_SAME(form_->imgView->IEBitmap(), photo_);
  VERIFY_SAME(*OrgBmp, photo_);
  QCOMPARE(form_->imgView->ShownSize(), QSize(72, 52));
  // Compares the painted pixels, not only the stored bitmap, so a view that holds the picture but
  // does not repaint is caught.
  QCOMPARE(PictureOnScreen(*form_->imgView), AsShown(photo_));
  // The open dialog remembers the opened path; cancelledDialogs relies on a cancel leaving it
  // unchanged.
  QCOMPARE(form_->odDemo->FileName(), Path("photo.png"));
  // Stored top-down, so that the view draws its rows in place.
  QCOMPARE(form_->imgView->IEBitmap().Order(), RowOrder::TopDown);
  // OrgBmp is a copy, not the view's picture.
  QVERIFY(OrgBmp->Bits() != form_->imgView->IEBitmap().Bits());
}

void WindowCommandsTest::previewWithDefaults() {
  OpenPhoto(Path("photo.png"));
  // Seeded after opening and right before Preview, so Mosaic(photo_, 1234, ...) replays exactly
  // the draws Preview makes.
  zel::SetRandomSeed(1234);
  Click(form_->btnPreview);
  QVERIFY(person_->errors.isEmpty());
  VERIFY_SAME(form_->imgView->IEBitmap(), Mosaic(photo_, 1234, {10, 50, false, false}));
  VERIFY_SAME(*OrgBmp, photo_);
  // The view shows the mosaic.
  QCOMPARE(PictureOnScreen(*form_->imgView), AsShown(form_->imgView->IEBitmap()));
  QCOMPARE(form_->imgView->IEBitmap().Order(), RowOrder::TopDown);
}

void WindowCommandsTest::previewReadsControlsWhenClicked() {
  OpenPhoto(Path("photo.png"));
  const Settings first{23, 80, true, false};
  form_->tbSize->setValue(first.size);
  form_->tbRndVar->setValue(first.randomness);
  // chkEmboss is left at its starting state, unchecked, which matches first.emboss being false.
  form_->chkEdge->setChecked(first.edges);
  zel::SetRandomSeed(77);
  Click(form_->btnPreview);
  const TIEBitmap firstMosaic = Mosaic(photo_, 77, first);
  VERIFY_SAME(form_->imgView->IEBitmap(), firstMosaic);

  // Moving the controls changes nothing until the next Preview, which uses the new values.
  const Settings second{8, 0, false, true};
  // Captured before the controls move, so any repaint a control change set off would show as a
  // difference.
  const QImage shown = Screen(*form_->imgView);
  form_->tbSize->setValue(second.size);
  form_->tbRndVar->setValue(second.randomness);
  form_->chkEdge->setChecked(second.edges);
  form_->chkEmboss->setChecked(second.emboss);
  // Lets any queued signal from the controls run before the screen is compared.
  QCoreApplication::processEvents();
  QCOMPARE(Screen(*form_->imgView), shown);
  VERIFY_SAME(form_->imgView->IEBitmap(), firstMosaic);

  zel::SetRandomSeed(78);
  Click(form_->btnPreview);
  VERIFY_SAME(form_->imgView->IEBitmap(), Mosaic(photo_, 78, second));
  QVERIFY(person_->errors.isEmpty());
}

void WindowCommandsTest::previewAlwaysStartsFromOrgBmp_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("randomness");
  QTest::addColumn<bool>("edges");
  QTest::addColumn<bool>("emboss");
  QTest::newRow("defaults") << 10 << 50 << false << false;
  // Embossed cells change colour, so a mosaic made from the last mosaic would show it.
  QTest::newRow("everything on") << 12 << 100 << true << true;
}

void WindowCommandsTest::previewAlwaysStartsFromOrgBmp() {
  QFETCH(int, size);
  QFETCH(int, randomness);
  QFETCH(bool, edges);
  QFETCH(bool, emboss);
  const Settings settings{size, randomness, edges, emboss};
  OpenPhoto(Path("photo.png"));
  form_->tbSize->setValue(size);
  form_->tbRndVar->setValue(randomness);
  form_->chkEdge->setChecked(edges);
  form_->chkEmboss->setChecked(emboss);
  zel::SetRandomSeed(5);
  Click(form_->btnPreview);
  const TIEBitmap first = form_->imgView->IEBitmap();
  // Preview advances the shared generator, so this state is where the second Preview starts;
  // replaying it with Mosaic from photo_ matches the second image only if that mosaic was again
  // made from OrgBmp and not from the first mosaic.
  const std::uint32_t stateBeforeSecond = zel::RandomState();
  Click(form_->btnPreview);
  const TIEBitmap second = form_->imgView->IEBitmap();

  // A fresh seed pattern each time, both made from the loaded picture.
  VERIFY_DIFFERENT(first, second);
  VERIFY_SAME(first, Mosaic(photo_, 5, settings));
  VERIFY_SAME(second, Mosaic(photo_, stateBeforeSecond, settings));
  VERIFY_SAME(*OrgBmp, photo_);
}

void WindowCommandsTest::openAfterPreview() {
  OpenPhoto(Path("photo.png"));
  Click(form_->btnPreview);
  // Opening replaces both the mosaic in the view and OrgBmp; the 40x33 size check catches a view
  // still sized for the 72x52 photo.
  OpenPhoto(Path("other.png"));
  VERIFY_SAME(form_->imgView->IEBitmap(), other_);
  VERIFY_SAME(*OrgBmp, other_);
  QCOMPARE(form_->imgView->ShownSize(), QSize(40, 33));
  QCOMPARE(PictureOnScreen(*form_->imgView), AsShown(other_));
  zel::SetRandomSeed(9);
  Click(form_->btnPreview);
  // The next mosaic is made from other_, so OrgBmp was replaced and not just the view.
  VERIFY_SAME(form_->imgView->IEBitmap(), Mosaic(other_, 9, {10, 50, false, false}));
}

void WindowCommandsTest::saveBeforeAndAfterPreview() {
  OpenPhoto(Path("photo.png"));
  // btnOpen is the button labelled "Save As...": before any Preview it writes the loaded picture
  // unchanged.
  person_->Confirm(Path("loaded.png"));
  Click(form_->btnOpen);
  VERIFY_SAME(Load(Path("loaded.png")), photo_);

  zel::SetRandomSeed(31);
  Click(form_->btnPreview);
  const TIEBitmap mosaic = form_->imgView->IEBitmap();
  person_->Confirm(Path("mosaic.png"));
  Click(form_->btnOpen);
  QVERIFY(person_->errors.isEmpty());
  VERIFY_SAME(Load(Path("mosaic.png")), mosaic);
  // Saving changes neither the view nor OrgBmp, and the next Preview starts from the loaded
  // picture.
  VERIFY_SAME(form_->imgView->IEBitmap(), mosaic);
  VERIFY_SAME(*OrgBmp, photo_);
  zel::SetRandomSeed(32);
  Click(form_->btnPreview);
  // The mosaic just saved is not used as the source: the new one replays from photo_ with seed 32.
  VERIFY_SAME(form_->imgView->IEBitmap(), Mosaic(photo_, 32, {10, 50, false, false}));
}

// With OrgBmp still empty, Preview reports nothing and leaves the view empty at 0x0, replacing the
// one-pixel placeholder the window starts with.
void WindowCommandsTest::previewBeforeOpen() {
  Click(form_->btnPreview);
  QVERIFY(person_->errors.isEmpty());
  QVERIFY(form_->imgView->IEBitmap().Empty());
  QCOMPARE(form_->imgView->ShownSize(), QSize(0, 0));
  QVERIFY(OrgBmp->Empty());

  // There is nothing to save now: said so, and no file appears.
  person_->Confirm(Path("nothing.png"));
  Click(form_->btnOpen);
  // Saving an empty view is an error, unlike saveBeforeAnything, where the untouched 1x1
  // placeholder is written without complaint.
  QCOMPARE(person_->errors.size(), 1);
  QVERIFY(!QFile::exists(Path("nothing.png")));
}

void WindowCommandsTest::saveBeforeAnything() {
  person_->Confirm(Path("placeholder.png"));
  Click(form_->btnOpen);
  QVERIFY(person_->errors.isEmpty());
  // What is written before any open or preview is the window's one-pixel placeholder.
  const TIEBitmap saved = Load(Path("placeholder.png"));
  QCOMPARE(saved.Width(), 1);
  QCOMPARE(saved.Height(), 1);
}

void WindowCommandsTest::cancelledDialogs() {
  OpenPhoto(Path("photo.png"));
  zel::SetRandomSeed(3);
  Click(form_->btnPreview);
  const TIEBitmap mosaic = form_->imgView->IEBitmap();
  // Forgets what was recorded so far, so the events list below holds only the two cancelled
  // dialogs.
  person_->Clear();
  // Counted before, to show that a cancelled save writes no file.
  const qsizetype files = QDir(dir_.path()).entryList(QDir::Files).size();

  person_->Cancel();
  Click(form_->btnSave);
  person_->Cancel();
  Click(form_->btnOpen);
  // Only the two dialog events: a cancel neither reads nor writes, so no busy or idle event
  // appears, unlike the sequence busyWhileWorking checks.
  QCOMPARE(person_->events, (QStringList{"open dialog", "save dialog"}));
  QVERIFY(person_->errors.isEmpty());
  VERIFY_SAME(form_->imgView->IEBitmap(), mosaic);
  VERIFY_SAME(*OrgBmp, photo_);
  QCOMPARE(QDir(dir_.path()).entryList(QDir::Files).size(), files);
  QCOMPARE(form_->odDemo->FileName(), Path("photo.png"));
}

void WindowCommandsTest::openFailures_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("message");  // how the message begins
  QTest::newRow("missing, known extension") << "missing.png"
                                            << "Cannot open file";
  QTest::newRow("missing, no extension") << "missing"
                                         << "Cannot open file";
  // Files that exist but hold no readable picture fail with "Cannot read"; those that cannot be
  // opened at all, a folder included, fail with "Cannot open file".
  QTest::newRow("text under an unknown extension") << "notes.txt"
                                                   << "Cannot read";
  QTest::newRow("cut-off PNG") << "cut.png"
                               << "Cannot read";
  QTest::newRow("a folder") << "folder.png"
                            << "Cannot open file";
}

void WindowCommandsTest::openFailures() {
  QFETCH(QString, name);
  QFETCH(QString, message);
  OpenPhoto(Path("photo.png"));
  zel::SetRandomSeed(44);
  Click(form_->btnPreview);
  const TIEBitmap mosaic = form_->imgView->IEBitmap();
  // Captured so the failed open below can be shown to leave the screen unchanged, not just the
  // stored bitmap.
  const QImage shown = Screen(*form_->imgView);

  // A failed read says why and changes neither the view nor OrgBmp: the mosaic stays on screen and
  // the next Preview still starts from the loaded picture.
  person_->Confirm(Path(name));
  Click(form_->btnSave);
  QCOMPARE(person_->errors.size(), 1);
  QVERIFY2(person_->errors.first().startsWith(message), qPrintable(person_->errors.first()));
  // The message must name the full path as chosen, not just the file name.
  QVERIFY2(person_->errors.first().contains(Path(name)), qPrintable(person_->errors.first()));
  VERIFY_SAME(form_->imgView->IEBitmap(), mosaic);
  QCOMPARE(Screen(*form_->imgView), shown);
  VERIFY_SAME(*OrgBmp, photo_);
  zel::SetRandomSeed(45);
  Click(form_->btnPreview);
  VERIFY_SAME(form_->imgView->IEBitmap(), Mosaic(photo_, 45, {10, 50, false, false}));

  // The window keeps working.
  OpenPhoto(Path("other.png"));
  VERIFY_SAME(*OrgBmp, other_);
}

void WindowCommandsTest::saveFailures_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("folder missing") << "no-such-folder/out.png";
  QTest::newRow("name of a folder") << "folder.png";
  // A path ending in a separator names no file; like the other rows it must give "Cannot create
  // file" followed by the quoted path.
  QTest::newRow("no file name") << "no-such-folder/";
}

void WindowCommandsTest::saveFailures() {
  QFETCH(QString, name);
  OpenPhoto(Path("photo.png"));
  Click(form_->btnPreview);
  const TIEBitmap mosaic = form_->imgView->IEBitmap();
  person_->Confirm(Path(name));
  Click(form_->btnOpen);
  QCOMPARE(person_->errors.size(), 1);
  QVERIFY2(person_->errors.first().startsWith(QStringLiteral("Cannot create file \"") + Path(name)),
           qPrintable(person_->errors.first()));
  VERIFY_SAME(form_->imgView->IEBitmap(), mosaic);
  VERIFY_SAME(*OrgBmp, photo_);
  // isFile rather than exists, because folder.png already exists as a folder.
  QVERIFY(!QFileInfo(Path(name)).isFile());
}

void WindowCommandsTest::openByContent() {
  // The picture is recognised by its content, so a PNG under a .jpg name opens as the photo.
  OpenPhoto(Path("png-inside.jpg"));
  VERIFY_SAME(*OrgBmp, photo_);
  VERIFY_SAME(form_->imgView->IEBitmap(), photo_);
}

void WindowCommandsTest::saveAppendsExtensionAndRemembersEntry() {
  OpenPhoto(Path("photo.png"));
  // Index of the TGA entry in the save dialog's list, checked by its text right away so that a
  // reordered list fails here rather than further down.
  const int targa = 7;
  QCOMPARE(form_->sdDemo->Filter()[targa].text, QStringLiteral("Targa Bitmap (TGA)"));
  // A name typed without extension with the TGA entry selected: the window must add ".tga" and
  // write that format.
  person_->Confirm(Path("picture"), targa);
  Click(form_->btnOpen);
  QVERIFY2(person_->errors.isEmpty(), qPrintable(person_->errors.join('\n')));
  QVERIFY(QFile::exists(Path("picture.tga")));
  QVERIFY(!QFile::exists(Path("picture")));
  zel::io::ImageFile reader;
  TIEBitmap saved;
  reader.LoadFromFile(QFile::encodeName(Path("picture.tga")).toStdString(), saved);
  // The reader reports the format it found in the bytes, so the file holds TGA content and does
  // not only carry a .tga name.
  QCOMPARE(QString::fromStdString(reader.LastFormatExtension()), QStringLiteral("tga"));
  VERIFY_SAME(saved, photo_);

  // The dialog comes back with that entry selected, in that folder, with that name.
  person_->Cancel();
  Click(form_->btnOpen);
  QCOMPARE(person_->requests.last().selected_filter, targa);
  QCOMPARE(person_->requests.last().directory, dir_.path());
  QCOMPARE(person_->requests.last().file_name, QStringLiteral("picture.tga"));
  // The open dialog keeps its own selection and folder.
  person_->Cancel();
  Click(form_->btnSave);
  // The open dialog's selection stays at 0 although the save dialog's moved to 7, while both come
  // back in the folder last used.
  QCOMPARE(person_->requests.last().selected_filter, 0);
  QCOMPARE(person_->requests.last().directory, dir_.path());

  // The extension typed decides, whatever entry is selected.
  person_->Confirm(Path("typed.png"), targa);
  Click(form_->btnOpen);
  // With the TGA entry selected and "typed.png" entered, the file holds PNG bytes.
  QCOMPARE(Head(Path("typed.png"), 8), kPngMagic);
}

void WindowCommandsTest::saveUnknownExtension() {
  // Nothing read or written yet: JPEG.
  person_->Confirm(Path("first.foo"));
  Click(form_->btnOpen);
  QVERIFY(person_->errors.isEmpty());
  QCOMPARE(Head(Path("first.foo"), 3), kJpegMagic);

  // After reading a PNG: the format of the file last read.
  OpenPhoto(Path("other.png"));
  // Now the unknown extension falls back to PNG, the format of other.png, not to the JPEG used for
  // first.foo.
  person_->Confirm(Path("second.foo"));
  Click(form_->btnOpen);
  QVERIFY(person_->errors.isEmpty());
  QCOMPARE(Head(Path("second.foo"), 8), kPngMagic);
}

void WindowCommandsTest::saveReplacesExistingFile() {
  OpenPhoto(Path("photo.png"));
  person_->Confirm(Path("replaced.png"));
  Click(form_->btnOpen);
  OpenPhoto(Path("other.png"));
  person_->Confirm(Path("replaced.png"));
  // The same name again, and no confirmation dialog is expected: one would count as unexpected in
  // cleanup.
  Click(form_->btnOpen);
  QVERIFY(person_->errors.isEmpty());
  VERIFY_SAME(Load(Path("replaced.png")), other_);
}

void WindowCommandsTest::droppedFile() {
  QMimeData data;
  // A single local file URL, the one kind of drop the window takes, as refusedDrops shows.
  data.setUrls({QUrl::fromLocalFile(Path("other.png"))});
  // Dropped anywhere on the window, the view included.
  QVERIFY(Drop(form_->imgView->viewport(), data));
  QVERIFY(person_->errors.isEmpty());
  QVERIFY(person_->requests.isEmpty());  // no dialog
  VERIFY_SAME(form_->imgView->IEBitmap(), other_);
  VERIFY_SAME(*OrgBmp, other_);

  // A dropped file that cannot be read is reported like one chosen in the dialog.
  QMimeData bad;
  bad.setUrls({QUrl::fromLocalFile(Path("notes.txt"))});
  // Dropped on a button this time; the drop is accepted even though reading the file then fails,
  // and the failure shows only as one error message.
  QVERIFY(Drop(form_->btnPreview, bad));
  QCOMPARE(person_->errors.size(), 1);
  VERIFY_SAME(*OrgBmp, other_);
}

void WindowCommandsTest::refusedDrops() {
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(Path("photo.png")), QUrl::fromLocalFile(Path("other.png"))});
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://zelmara.org/photo.png"))});
  QMimeData text;
  text.setText(Path("photo.png"));
  // Two files, a non-local URL and plain text are each refused at drag enter, so no drop event is
  // sent and nothing loads.
  for (const QMimeData* data : {&two, &remote, &text})
    QVERIFY(!Drop(form_.get(), *data));
  QVERIFY(OrgBmp->Empty());
  QVERIFY(person_->errors.isEmpty());
}

void WindowCommandsTest::shortcuts() {
  // Key presses go to the active window, so shortcuts are only sent once the window is active.
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  person_->Confirm(Path("photo.png"));
  QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(person_->events.value(0), QStringLiteral("open dialog"));
  VERIFY_SAME(*OrgBmp, photo_);

  zel::SetRandomSeed(8);
  // F5 runs Preview with the starting control values.
  QTest::keyClick(form_.get(), Qt::Key_F5);
  VERIFY_SAME(form_->imgView->IEBitmap(), Mosaic(photo_, 8, {10, 50, false, false}));

  person_->Confirm(Path("shortcut.png"));
  // Ctrl+S runs the save dialog and writes what the view shows, the mosaic.
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
  QVERIFY(person_->errors.isEmpty());
  VERIFY_SAME(Load(Path("shortcut.png")), form_->imgView->IEBitmap());
}

void WindowCommandsTest::busyWhileWorking() {
  // Busy while the file is read, the mosaic made or the file written; never during a dialog or
  // while a message is shown.
  person_->Confirm(Path("photo.png"));
  Click(form_->btnSave);
  Click(form_->btnPreview);
  person_->Confirm(Path("busy.png"));
  Click(form_->btnOpen);
  person_->Confirm(Path("missing.png"));
  Click(form_->btnSave);
  // Read in groups: open dialog, then busy and idle while loading; busy and idle for the mosaic;
  // save dialog, then busy and idle while writing; open dialog, busy and idle for the failed read,
  // and the error only after idle.
  QCOMPARE(person_->events,
           (QStringList{"open dialog", "busy", "idle", "busy", "idle", "save dialog", "busy",
                        "idle", "open dialog", "busy", "idle", "error"}));
  // errors_while_busy counts messages shown while busy; it must stay zero.
  QCOMPARE(person_->errors_while_busy, 0);
}

QTEST_MAIN(WindowCommandsTest)
#include "window_commands_test.moc"
