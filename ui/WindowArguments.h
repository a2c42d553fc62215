#pragma once

// The window program's own command line, read after Qt has taken its options.

#include <QString>
#include <QStringList>

// What the window program is asked for on its command line, after Qt has taken
// its own options (-platform, -style...) out:
//
//   meshbridge [--help | --version] [FILE]
//
// FILE is the OBJ file the window opens with, as a file manager's "Open With"
// passes it. Any other argument is passed over: the window still opens, and
// the reason goes to standard error.
struct TWindowArguments {
  enum class TAction { OpenWindow, ShowHelp, ShowVersion };

  TAction Action = TAction::OpenWindow;
  // the OBJ file to open with, or empty
  QString InputName;
  // one line for each argument passed over, saying why
  QStringList Ignored;
};

// arguments as QCoreApplication::arguments() gives them, the program first
TWindowArguments ParseWindowArguments(const QStringList& arguments);

// the text --help prints
QString WindowUsage();
