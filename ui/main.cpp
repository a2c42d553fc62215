// Meshbridge: the window program.

#include <QIcon>
#include <QPixmap>
#include <exception>

#include "Application.h"
#include "ErrorDisplay.h"
#include "MeshbridgeForm.h"
#include "Process.h"
#include "meshbridge.xpm"

int main(int argc, char** argv) {
  // a stop signal closes the window as its close button does, stopping a run first
  meshbridge::PrepareProcess();
  TMeshbridgeApplication application(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(MESHBRIDGE_VERSION));
  QApplication::setOrganizationName(QStringLiteral("Larchmere"));
  QApplication::setDesktopFileName(QStringLiteral("meshbridge"));
  QApplication::setWindowIcon(QIcon(QPixmap(meshbridge_xpm)));
  // an error while the window is made is shown like any other; the program then ends, always with status 0
  try {
    TConvertorForm convertorForm;
    convertorForm.show();
    QApplication::exec();
  } catch (...) {
    ShowException(std::current_exception());
  }
  return 0;
}
