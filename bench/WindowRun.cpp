// meshbridge-window-run: a whole conversion through the window against the same conversion through the
// command line. Usage: meshbridge-window-run CLI INPUT.obj OUTPUT.stl [--ascii] [--runs N]
// Each round converts once with the command-line program CLI (its whole process, timed from here) and once
// through the window (from the click on Convert until the window is back from its run), the order turned each
// round; prints the medians, and how long the window's event loop waited at most during its runs, which the
// user feels as a window that does not answer. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "MeshbridgeForm.h"

namespace {

using TClock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// quits a loop when the watched control is enabled again, as the window does when its run has ended
class TRunEndWatcher : public QObject {
 public:
  TRunEndWatcher(QWidget* control, QEventLoop* loop) : control_(control), loop_(loop) {
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == control_ && event->type() == QEvent::EnabledChange && control_->isEnabled()) loop_->quit();
    return false;
  }

 private:
  QWidget* control_;
  QEventLoop* loop_;
};

// The longest wait between the turns of the event loop while it lives: how long
// the window, during a run, could not answer the user.
class TLoopWait : public QObject {
 public:
  TLoopWait() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] { Longest = std::max(Longest, clock_.restart()); });
    clock_.start();
    timer_.start();
  }
  qint64 Longest = 0;  // milliseconds

 private:
  QTimer timer_;
  QElapsedTimer clock_;
};

// seconds of one run through the window, or a negative number when it did not complete; *longestWait is the
// event loop's longest wait during it, in milliseconds
double WindowRun(TConvertorForm& form, double* longestWait) {
  // a click this soon after the last run ended would be taken for a late Cancel
  QTest::qWait(600);
  QEventLoop loop;
  const TRunEndWatcher watcher(form.Edit1, &loop);
  const TLoopWait wait;
  const auto start = TClock::now();
  QTest::mouseClick(form.ConvertButton, Qt::LeftButton);
  loop.exec();
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  *longestWait = static_cast<double>(wait.Longest);
  return form.Label3->text() == QStringLiteral("Conversion Complete") ? seconds : -1;
}

// seconds of one run of the command line, or a negative number when it failed
double CommandLineRun(const QString& cli, const QStringList& arguments) {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  const auto start = TClock::now();
  process.start(cli, arguments);
  if (!process.waitForFinished(-1)) return -1;
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QStringList arguments = QApplication::arguments().mid(1);
  const bool ascii = arguments.removeAll(QStringLiteral("--ascii")) > 0;
  int runs = 5;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < arguments.size()) {
    runs = std::max(1, arguments.at(at + 1).toInt());
    arguments.remove(at, 2);
  }
  if (arguments.size() != 3) {
    std::fputs("usage: meshbridge-window-run CLI INPUT.obj OUTPUT.stl [--ascii] [--runs N]\n", stderr);
    return 2;
  }
  const QString cli = arguments.at(0);
  const QString input = arguments.at(1);
  const QString output = arguments.at(2);
  QStringList cliArguments = {QStringLiteral("-o"), output, input};
  if (ascii) cliArguments.prepend(QStringLiteral("--ascii"));

  TConvertorForm form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    std::fputs("meshbridge-window-run: the window was not shown\n", stderr);
    return 1;
  }
  form.Edit1->setText(input);
  form.Edit2->setText(output);
  form.Binary->setChecked(!ascii);

  std::vector<double> window;
  std::vector<double> commandLine;
  std::vector<double> waits;
  for (int round = 0; round < runs; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool windowTurn = (round + turn) % 2 == 0;
      double wait = 0;
      const double seconds = windowTurn ? WindowRun(form, &wait) : CommandLineRun(cli, cliArguments);
      if (windowTurn) waits.push_back(wait);
      if (seconds < 0) {
        std::fprintf(stderr, "meshbridge-window-run: the %s run failed\n", windowTurn ? "window's" : "command line's");
        return 1;
      }
      (windowTurn ? window : commandLine).push_back(seconds);
    }
  }
  const double windowMedian = Median(window);
  const double commandLineMedian = Median(commandLine);
  std::printf(
      "window %.3f s, command line %.3f s, window %+.1f%%, %d runs, event loop's longest wait %.0f ms "
      "(median over the window's runs; the longest of all %.0f ms)\n",
      windowMedian, commandLineMedian, 100 * (windowMedian / commandLineMedian - 1), runs, Median(waits),
      *std::max_element(waits.begin(), waits.end()));
  return 0;
}
