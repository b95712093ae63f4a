// The battery's bad files through the window's "Open...": each damaged, cut-off, lying or
// oversized file shows one message naming the file and keeps the picture on screen and OrgBmp as
// they were; the files that are readable after all (a PNG under a JPEG name, the intact originals)
// open as usual.
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "BadFiles.h"
#include "FakeInteraction.h"
#include "ImageIO.h"
#include "Random.h"
#include "TestPictures.h"
#include "ViewCapture.h"
#include "formDemo.h"

using zel::TIEBitmap;
using zel::app::OrgBmp;
using zel::app::TfrmZel;
using zel::app::test::FakeInteraction;
using zel::test::BadFile;
using zel::test::Outcome;

#define VERIFY_SAME(a, b) \
  QVERIFY2(zel::test::SamePixels(a, b), zel::test::FirstDifference(a, b).c_str())

class BadFilesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void openBadFile_data();
  void openBadFile();

 private:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  void Open(const QString& path) {
    person_->Confirm(path);
    QTest::mouseClick(form_->btnSave, Qt::LeftButton);
  }

  QTemporaryDir dir_;
  TIEBitmap photo_;
  std::vector<BadFile> files_;
  std::unique_ptr<TfrmZel> form_;
  FakeInteraction* person_ = nullptr;
};

void BadFilesTest::initTestCase() {
  QVERIFY(dir_.isValid());
  photo_ = zel::test::PhotoLikePicture(30, 20, zel::RowOrder::BottomUp, 5);
  zel::io::ImageFile().SaveToFile(QFile::encodeName(Path("photo.png")).toStdString(), photo_);
  files_ = zel::test::DamagedFiles();
  for (auto& f : zel::test::OversizedFiles())
    files_.push_back(std::move(f));
  for (const BadFile& f : files_) {
    QVERIFY(zel::test::WriteFile(
        QFile::encodeName(Path(QString::fromStdString(f.name))).toStdString(), f.bytes));
  }
}

void BadFilesTest::init() {
  auto person = std::make_unique<FakeInteraction>();
  person_ = person.get();
  form_ = std::make_unique<TfrmZel>(std::move(person));
  form_->show();
}

void BadFilesTest::cleanup() {
  QCOMPARE(person_->unexpected_dialogs, 0);
  form_.reset();
  person_ = nullptr;
}

void BadFilesTest::openBadFile_data() {
  QTest::addColumn<int>("index");
  // The rows are named after the files, which are made once for the whole test.
  for (int i = 0; i < static_cast<int>(files_.size()); ++i)
    QTest::newRow(files_[static_cast<std::size_t>(i)].name.c_str()) << i;
}

void BadFilesTest::openBadFile() {
  QFETCH(int, index);
  const BadFile& file = files_[static_cast<std::size_t>(index)];
  const QString path = Path(QString::fromStdString(file.name));

  // A picture on screen, then a preview of it.
  Open(Path("photo.png"));
  QVERIFY2(person_->errors.isEmpty(), qPrintable(person_->errors.join('\n')));
  zel::SetRandomSeed(3);
  QTest::mouseClick(form_->btnPreview, Qt::LeftButton);
  const TIEBitmap mosaic = form_->imgView->IEBitmap();
  const QImage shown = zel::app::test::Screen(*form_->imgView);

  Open(path);
  if (file.outcome == Outcome::kReads) {
    QVERIFY2(person_->errors.isEmpty(), qPrintable(person_->errors.join('\n')));
    QCOMPARE(OrgBmp->Width(), zel::test::kValidWidth);
    QCOMPARE(OrgBmp->Height(), zel::test::kValidHeight);
    VERIFY_SAME(form_->imgView->IEBitmap(), *OrgBmp);
    return;
  }
  QCOMPARE(person_->errors.size(), 1);
  const QString& message = person_->errors.first();
  QVERIFY2(message.contains(QString::fromStdString(file.name)), qPrintable(message));
  if (!file.message.empty()) {
    QVERIFY2(message.contains(QString::fromStdString(file.message)), qPrintable(message));
  }
  VERIFY_SAME(form_->imgView->IEBitmap(), mosaic);
  QCOMPARE(zel::app::test::Screen(*form_->imgView), shown);
  VERIFY_SAME(*OrgBmp, photo_);

  // The window goes on working: the next file opens.
  Open(Path("photo.png"));
  QCOMPARE(person_->errors.size(), 1);
  VERIFY_SAME(*OrgBmp, photo_);
}

QTEST_MAIN(BadFilesTest)
#include "bad_files_test.moc"
