// Zelmara: starts the application and its one window, and runs until the window is closed.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QStringList>

#include "formDemo.h"

namespace {

// The window takes no arguments of its own; it answers only --help and --version. Those two are
// looked for before the window's application object exists, and answered by a plain core
// application, so that they work without a display (the manual page is made from them).
struct CommandLine {
  QCommandLineParser parser;
  QCommandLineOption help = parser.addHelpOption();
  QCommandLineOption version = parser.addVersionOption();

  CommandLine() {
    parser.setApplicationDescription(QStringLiteral(
        "Turns a photo into a Voronoi cell mosaic, in one window. Open a photo (\"Open...\", "
        "Ctrl+O, or drop a file on the window), choose the cell size and the randomness, tick "
        "\"Add Edges\" or \"Add Emboss\", and press \"Preview\" (F5) as often as you "
        "like: each preview starts again from the loaded photo with a new seed pattern. "
        "\"Save As...\" (Ctrl+S) writes what the view shows, in the format that the file name's "
        "extension selects. For scripts and batches, use zelmara-cli."));
    // -platform, -reverse and the other options of Qt are words, not bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  }

  bool AsksForHelpOrVersion(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
      arguments << QString::fromLocal8Bit(argv[i]);
    parser.parse(arguments);  // other arguments are Qt's or are ignored, as before
    return parser.isSet(help) || parser.isSet(version) || parser.isSet(QStringLiteral("help-all"));
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setApplicationName(QStringLiteral("Zelmara"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZEL_APP_VERSION));
  {
    CommandLine command_line;
    if (command_line.AsksForHelpOrVersion(argc, argv)) {
      QCoreApplication core(argc, argv);
      command_line.parser.process(core);  // prints the text and ends the program
      return 0;
    }
  }

  // The shared random generator was seeded from the clock when the program started.
  QApplication application(argc, argv);
  QApplication::setOrganizationDomain(QStringLiteral("zelmara.org"));
  QApplication::setDesktopFileName(QStringLiteral("zelmara"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/zelmara/zelmara.png")));

  zel::app::TfrmZel frmZel;
  frmZel.show();
  return QApplication::exec();
}
