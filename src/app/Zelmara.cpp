// Zelmara: starts the application and its one window, and runs until the window is closed.
#include <QApplication>
#include <QIcon>

#include "formDemo.h"

int main(int argc, char* argv[]) {
  // The shared random generator was seeded from the clock when the program started.
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zelmara"));
  QApplication::setApplicationVersion(QStringLiteral(ZEL_APP_VERSION));
  QApplication::setOrganizationDomain(QStringLiteral("zelmara.org"));
  QApplication::setDesktopFileName(QStringLiteral("zelmara"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/zelmara/zelmara.png")));

  zel::app::TfrmZel frmZel;
  frmZel.show();
  return QApplication::exec();
}
