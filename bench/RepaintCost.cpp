// meshbridge-repaint-cost: how much of a conversion through the window goes to
// repainting the progress texts. Usage: meshbridge-repaint-cost INPUT.obj OUTPUT.stl [--ascii]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

#include "ConversionRun.h"
#include "MeshbridgeForm.h"
#include "StatusLabel.h"

namespace {

using TClock = std::chrono::steady_clock;

// the window, with its repaints timed
class TTimedForm : public TConvertorForm {
 public:
  double RepaintSeconds = 0;
  int Repaints = 0;

  void Repaint() override {
    const auto start = TClock::now();
    TConvertorForm::Repaint();
    RepaintSeconds += std::chrono::duration<double>(TClock::now() - start).count();
    ++Repaints;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: meshbridge-repaint-cost INPUT.obj OUTPUT.stl [--ascii]\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  TTimedForm form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    std::fputs("meshbridge-repaint-cost: the window was not shown\n", stderr);
    return 1;
  }
  form.Edit1->setText(QString::fromLocal8Bit(argv[1]));
  form.Edit2->setText(QString::fromLocal8Bit(argv[2]));
  form.Binary->setChecked(!(argc > 3 && std::strcmp(argv[3], "--ascii") == 0));

  const auto start = TClock::now();
  try {
    meshbridge::RunConversion(form);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "meshbridge-repaint-cost: %s\n", error.what());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  std::printf("run %.3f s, %d repaints in %.3f s: %.1f%% of the run, %.1f us each", seconds, form.Repaints,
              form.RepaintSeconds, 100 * form.RepaintSeconds / seconds, 1e6 * form.RepaintSeconds / form.Repaints);
  if (const auto* status = dynamic_cast<const TStatusLabel*>(form.Label3))
    std::printf("; the status label laid out %d patterns and drew %d digit cells", status->PatternsLaidOut(),
                status->CellsDrawn());
  std::printf("\n");
  return 0;
}
