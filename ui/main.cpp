// Meshbridge: the window program.

#include <QIcon>
#include <QTextStream>
#include <cstdio>
#include <exception>

#include "Application.h"
#include "ErrorDisplay.h"
#include "MeshbridgeForm.h"
#include "Process.h"
#include "WindowArguments.h"

namespace {

// The icon theme's picture once the program is installed; the one built into
// the program when it runs from its build folder.
QIcon ProgramIcon() {
  QIcon builtIn;
  for (int size : {16, 32, 48, 64, 128, 256})
    builtIn.addFile(QStringLiteral(":/icons/%1/meshbridge.png").arg(size), QSize(size, size));
  return QIcon::fromTheme(QStringLiteral("meshbridge"), builtIn);
}

}  // namespace

int main(int argc, char** argv) {
  // a stop signal closes the window as its close button does, stopping a run first
  meshbridge::PrepareProcess();
  TMeshbridgeApplication application(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(MESHBRIDGE_VERSION));
  QApplication::setOrganizationName(QStringLiteral("Larchmere"));
  QApplication::setDesktopFileName(QStringLiteral("meshbridge"));

  const TWindowArguments arguments = ParseWindowArguments(QApplication::arguments());
  if (arguments.Action == TWindowArguments::TAction::ShowHelp) {
    QTextStream(stdout) << WindowUsage();
    return 0;
  }
  if (arguments.Action == TWindowArguments::TAction::ShowVersion) {
    QTextStream(stdout) << "meshbridge " << QApplication::applicationVersion() << '\n';
    return 0;
  }
  for (const QString& ignored : arguments.Ignored) QTextStream(stderr) << ignored << '\n';

  QApplication::setWindowIcon(ProgramIcon());
  // an error while the window is made is shown like any other; the program then ends, always with status 0
  try {
    TConvertorForm convertorForm;
    if (!arguments.InputName.isEmpty()) convertorForm.SetInputName(arguments.InputName);
    convertorForm.show();
    QApplication::exec();
  } catch (...) {
    ShowException(std::current_exception());
  }
  return 0;
}
