// Meshbridge: the window program.

#include <QIcon>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Prints text on standard output; 0, or 1 with a message when it cannot be written (a full disk, a closed pipe).
int PrintAndEnd(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  errno = 0;
  if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) ==
          static_cast<std::size_t>(bytes.size()) &&
      std::fflush(stdout) == 0)
    return 0;
  const int error = errno;
  std::fprintf(stderr, "meshbridge: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version are answered before the application connects to a display, so that they work without one
  QStringList given;
  for (int i = 0; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
  const TWindowArguments asked = ParseWindowArguments(given);
  if (asked.Action == TWindowArguments::TAction::ShowHelp) return PrintAndEnd(WindowUsage());
  if (asked.Action == TWindowArguments::TAction::ShowVersion)
    return PrintAndEnd(QStringLiteral("meshbridge " MESHBRIDGE_VERSION "\n"));

  // a stop signal closes the window as its close button does, stopping a run first
  meshbridge::PrepareProcess();
  TMeshbridgeApplication application(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(MESHBRIDGE_VERSION));
  QApplication::setOrganizationName(QStringLiteral("Larchmere"));
  QApplication::setDesktopFileName(QStringLiteral("meshbridge"));

  // the file and the arguments passed over, once Qt has taken its own options out
  const TWindowArguments arguments = ParseWindowArguments(QApplication::arguments());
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
