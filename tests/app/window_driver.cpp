// Runs the window with a scripted person, for screenshots and memory figures: opens the picture
// named on the command line as "Open..." would, optionally ticks "Add Edges" / "Add Emboss" and
// sets the track bars, makes a preview (unless --open-only), and stays open until the window is
// closed or the given number of seconds has passed.
//
//   zelmara-window-driver PICTURE [--edges] [--emboss] [--size N] [--randomness N] [--seconds N]
//                         [--open-only]
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "formDemo.h"

namespace {

// Answers the open dialog with the picture given on the command line; shows errors on stderr.
class ScriptedPerson : public zel::app::QtInteraction {
 public:
  explicit ScriptedPerson(QString picture) : picture_(std::move(picture)) {}

  std::optional<zel::app::FileDialogAnswer> RunFileDialog(
      QWidget*, const zel::app::FileDialogRequest& request) override {
    if (request.kind != zel::app::DialogKind::Open) return std::nullopt;
    return zel::app::FileDialogAnswer{picture_, request.selected_filter};
  }
  void ShowError(QWidget*, const QString& message) override {
    QTextStream(stderr) << "error: " << message << '\n';
    failed = true;
  }

  bool failed = false;

 private:
  QString picture_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zelmara"));
  QStringList args = QApplication::arguments().mid(1);
  if (args.isEmpty()) {
    std::fputs(
        "usage: zelmara-window-driver PICTURE [--edges] [--emboss] [--size N] "
        "[--randomness N] [--seconds N] [--open-only]\n",
        stderr);
    return 2;
  }
  const QString picture = args.takeFirst();
  auto person = std::make_unique<ScriptedPerson>(picture);
  ScriptedPerson* scripted = person.get();
  zel::app::TfrmZel frmZel(std::move(person));

  int seconds = 0;
  bool preview = true;
  while (!args.isEmpty()) {
    const QString option = args.takeFirst();
    if (option == QLatin1String("--edges")) {
      frmZel.chkEdge->setChecked(true);
    } else if (option == QLatin1String("--emboss")) {
      frmZel.chkEmboss->setChecked(true);
    } else if (option == QLatin1String("--size") && !args.isEmpty()) {
      frmZel.tbSize->setValue(args.takeFirst().toInt());
    } else if (option == QLatin1String("--randomness") && !args.isEmpty()) {
      frmZel.tbRndVar->setValue(args.takeFirst().toInt());
    } else if (option == QLatin1String("--open-only")) {
      preview = false;
    } else if (option == QLatin1String("--seconds") && !args.isEmpty()) {
      seconds = args.takeFirst().toInt();
    } else {
      std::fprintf(stderr, "unknown option: %s\n", qPrintable(option));
      return 2;
    }
  }

  frmZel.show();
  QTimer::singleShot(0, &frmZel, [&] {
    frmZel.btnSave->click();
    if (!scripted->failed && preview) frmZel.btnPreview->click();
    std::fputs(scripted->failed ? "failed\n" : "ready\n", stdout);
    std::fflush(stdout);
  });
  if (seconds > 0) QTimer::singleShot(seconds * 1000, &application, &QApplication::quit);
  return QApplication::exec();
}
