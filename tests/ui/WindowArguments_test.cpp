#include "WindowArguments.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

using TAction = TWindowArguments::TAction;

// the window program as built, started on the offscreen platform, or on X11 without a display to reach
QProcess* StartWindowProgram(QObject* parent, const QStringList& arguments, const QString& folder,
                             bool withoutDisplay = false) {
  auto* program = new QProcess(parent);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                     withoutDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
  if (withoutDisplay) {
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  }
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
  program->setProcessEnvironment(environment);
  program->setWorkingDirectory(folder);
  program->start(QStringLiteral(MESHBRIDGE_WINDOW_PROGRAM), arguments);
  return program;
}

}  // namespace

class TWindowArgumentsTest : public QObject {
  Q_OBJECT

 private slots:
  void ParsesTheCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<QStringList>("ignored");

    const auto open = int(TAction::OpenWindow);
    QTest::newRow("nothing") << QStringList{} << open << QString() << QStringList{};
    QTest::newRow("a file") << QStringList{"/models/part.obj"} << open << "/models/part.obj" << QStringList{};
    QTest::newRow("a name with blanks and accents")
        << QStringList{"Pièce 2 (copie).obj"} << open << "Pièce 2 (copie).obj" << QStringList{};
    QTest::newRow("help") << QStringList{"--help"} << int(TAction::ShowHelp) << QString() << QStringList{};
    QTest::newRow("short help") << QStringList{"-h"} << int(TAction::ShowHelp) << QString() << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << int(TAction::ShowVersion) << QString() << QStringList{};
    QTest::newRow("short version") << QStringList{"-v"} << int(TAction::ShowVersion) << QString() << QStringList{};
    QTest::newRow("the first of help and version wins")
        << QStringList{"part.obj", "-v", "--help"} << int(TAction::ShowVersion) << "part.obj" << QStringList{};
    QTest::newRow("a second file") << QStringList{"a.obj", "b.obj"} << open << "a.obj"
                                   << QStringList{"meshbridge: ignoring \"b.obj\": the window opens one file"};
    QTest::newRow("an unknown option, before or after the file")
        << QStringList{"--ascii", "a.obj", "-x"} << open << "a.obj"
        << QStringList{"meshbridge: ignoring unknown option --ascii", "meshbridge: ignoring unknown option -x"};
    QTest::newRow("-- ends the options") << QStringList{"--", "-v.obj"} << open << "-v.obj" << QStringList{};
    QTest::newRow("-- only once") << QStringList{"--", "--", "a.obj"} << open << "--"
                                  << QStringList{"meshbridge: ignoring \"a.obj\": the window opens one file"};
    QTest::newRow("control characters shown as ?")
        << QStringList{"a.obj", "b\rforged\n.obj", "--\x1b]0;title\x07"} << open << "a.obj"
        << QStringList{"meshbridge: ignoring \"b?forged?.obj\": the window opens one file",
                       "meshbridge: ignoring unknown option --?]0;title?"};
    QTest::newRow("a lone dash is an option")
        << QStringList{"-"} << open << QString() << QStringList{"meshbridge: ignoring unknown option -"};
    QTest::newRow("an empty argument") << QStringList{"", "a.obj"} << open << "a.obj"
                                       << QStringList{"meshbridge: ignoring an empty file name"};
  }

  void ParsesTheCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, inputName);
    QFETCH(QStringList, ignored);

    arguments.prepend(QStringLiteral("/usr/bin/meshbridge"));
    const TWindowArguments parsed = ParseWindowArguments(arguments);
    QCOMPARE(int(parsed.Action), action);
    QCOMPARE(parsed.InputName, inputName);
    QCOMPARE(parsed.Ignored, ignored);
  }

  // The program itself: --help and --version print and end without a window, also where no display can be
  // reached; text that cannot be written is an error.
  void HelpAndVersionPrintAndEnd_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("withoutDisplay");
    const QString version = QStringLiteral("meshbridge " MESHBRIDGE_VERSION "\n");
    QTest::newRow("version") << "--version" << version << false;
    QTest::newRow("help") << "--help" << WindowUsage() << false;
    QTest::newRow("version without a display") << "--version" << version << true;
    QTest::newRow("help without a display") << "--help" << WindowUsage() << true;
  }

  void HelpAndVersionPrintAndEnd() {
    QFETCH(QString, option);
    QFETCH(QString, output);
    QFETCH(bool, withoutDisplay);
    QTemporaryDir folder;
    QProcess* program = StartWindowProgram(this, {option}, folder.path(), withoutDisplay);
    QVERIFY(program->waitForFinished(30000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program->readAllStandardOutput()), output);
    QCOMPARE(program->readAllStandardError(), QByteArray());
  }

  void HelpThatCannotBeWrittenIsAnError() {
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
      QTemporaryDir folder;
      auto* program = new QProcess(this);
      program->setStandardOutputFile(QStringLiteral("/dev/full"));
      program->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
      program->start(QStringLiteral(MESHBRIDGE_WINDOW_PROGRAM), {option});
      QVERIFY(program->waitForFinished(30000));
      QCOMPARE(program->exitStatus(), QProcess::NormalExit);
      QCOMPARE(program->exitCode(), 1);
      QCOMPARE(program->readAllStandardError(),
               QByteArray("meshbridge: cannot write to standard output: No space left on device\n"));
    }
  }

  // The window opens on the file, saying which arguments it passed over, and
  // stays open until it is closed: SIGTERM closes it as its close button does.
  void WindowOpensOnTheFileAndSaysWhatItPassedOver() {
    QTemporaryDir folder;
    QProcess* program = StartWindowProgram(this, {"part.obj", "--ascii", "other.obj"}, folder.path());
    QVERIFY(program->waitForStarted(30000));
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += program->readAllStandardError()).count('\n') == 2, 30000);
    QCOMPARE(errors,
             "meshbridge: ignoring unknown option --ascii\n"
             "meshbridge: ignoring \"other.obj\": the window opens one file\n");
    QVERIFY(!program->waitForFinished(1000));
    ::kill(pid_t(program->processId()), SIGTERM);
    QVERIFY(program->waitForFinished(30000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(TWindowArgumentsTest)
#include "WindowArguments_test.moc"
