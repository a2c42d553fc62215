#include "WindowArguments.h"

namespace {

// an argument as it goes to a terminal: a control character, which the terminal would act on, shown as "?"
QString Printable(QString text) {
  for (QChar& c : text)
    if (c.category() == QChar::Other_Control) c = u'?';
  return text;
}

}  // namespace

TWindowArguments ParseWindowArguments(const QStringList& arguments) {
  TWindowArguments parsed;
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (!optionsEnded && argument.startsWith(u'-')) {
      if (argument == u"--") {
        optionsEnded = true;
      } else if (argument == u"-h" || argument == u"--help") {
        if (parsed.Action == TWindowArguments::TAction::OpenWindow) parsed.Action = TWindowArguments::TAction::ShowHelp;
      } else if (argument == u"-v" || argument == u"--version") {
        if (parsed.Action == TWindowArguments::TAction::OpenWindow)
          parsed.Action = TWindowArguments::TAction::ShowVersion;
      } else {
        parsed.Ignored << QStringLiteral("meshbridge: ignoring unknown option %1").arg(Printable(argument));
      }
    } else if (argument.isEmpty()) {
      parsed.Ignored << QStringLiteral("meshbridge: ignoring an empty file name");
    } else if (parsed.InputName.isEmpty()) {
      parsed.InputName = argument;
    } else {
      parsed.Ignored
          << QStringLiteral("meshbridge: ignoring \"%1\": the window opens one file").arg(Printable(argument));
    }
  }
  return parsed;
}

QString WindowUsage() {
  return QStringLiteral(
      "Usage: meshbridge [OPTION] [FILE]\n"
      "Opens the Meshbridge window, which converts a Wavefront OBJ file to an STL file.\n"
      "With FILE, the window opens with FILE as the OBJ file and the STL name derived\n"
      "from it.\n"
      "\n"
      "  -h, --help     show this help and exit\n"
      "  -v, --version  show the version and exit\n"
      "\n"
      "Qt's standard options, such as -platform and -style, are accepted too. Any\n"
      "other argument is passed over, with a message on standard error.\n"
      "meshbridge-cli converts files without a window.\n");
}
