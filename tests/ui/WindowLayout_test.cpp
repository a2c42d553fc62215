// The window's layout as a user sees it, at whatever scale the tests run under
// (CTest runs them at 96 dpi, at QT_FONT_DPI=144 and at QT_SCALE_FACTOR=2): the
// seed's controls at their places, every control whole inside the window, none
// over another, and every caption and text whole, with the longest texts the
// window shows in place.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "Application.h"
#include "MeshbridgeForm.h"
#include "Process.h"

namespace {

// the controls a user sees and works, by their object names
QList<QWidget*> Controls(const TConvertorForm& form) {
  QList<QWidget*> controls;
  for (QWidget* child : form.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QLabel*>(child) ||
                         qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
                         qobject_cast<QProgressBar*>(child) || qobject_cast<QPlainTextEdit*>(child);
    // the parts inside a control (a combo box's line, a text area's viewport) are its own
    if (control && !child->objectName().isEmpty() && child->isVisible()) controls << child;
  }
  return controls;
}

// the room a button leaves at least on each side of its caption
constexpr int kCaptionMargin = 3;

// where a control stands in the window's client area
QRect InWindow(const QWidget* control) {
  return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

}  // namespace

class TWindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = std::make_unique<TConvertorForm>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() { form_.reset(); }

  void SeedControlsKeepTheirPlaces() {
    const std::pair<QWidget*, QRect> places[] = {
        {form_->Edit1, QRect(112, 40, 393, 21)},         {form_->Button1, QRect(520, 32, 75, 33)},
        {form_->Edit2, QRect(112, 80, 393, 21)},         {form_->Button2, QRect(520, 72, 75, 33)},
        {form_->ConvertButton, QRect(328, 136, 75, 33)}, {form_->HelpButton, QRect(440, 136, 75, 33)},
        {form_->QuitButton, QRect(520, 136, 75, 33)},    {form_->Binary, QRect(48, 120, 129, 17)},
        {form_->Label3, QRect(48, 148, 281, 45)},
    };
    for (const auto& [control, place] : places) QCOMPARE(control->geometry(), place);
  }

  // With the longest texts in place, every control is whole inside the window, no two overlap but the seed's
  // status and Convert, which share one column of pixels, and every caption fits its control.
  void NothingIsClippedOrOverlapping() {
    form_->Label3->setText(QStringLiteral("Conversion Failed, problem with writing output file."));
    form_->Hint->setText(QStringLiteral("The model is 0.000123 x 0.000456 x 0.000789 mm. Made in centimetres?"));
    form_->HintButton->setText(QStringLiteral("Co&nvert in centimetres"));
    form_->HintButton->show();
    form_->Units->setCurrentIndex(form_->Units->count() - 1);
    QApplication::processEvents();

    const QRect client = form_->rect();
    const QList<QWidget*> controls = Controls(*form_);
    QVERIFY(controls.size() >= 17);
    for (QWidget* control : controls) {
      const QRect place = InWindow(control);
      QVERIFY2(client.contains(place), qPrintable(control->objectName()));
      // a caption is whole when its text and the box or frame around it fit; a choice when the combo box is as
      // large as its longest item asks
      if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        const QString caption = button->text().remove(QLatin1Char('&'));
        int needed = button->fontMetrics().horizontalAdvance(caption);
        if (qobject_cast<QCheckBox*>(button))
          needed += button->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                    button->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
        else
          needed += 2 * kCaptionMargin;
        QVERIFY2(button->width() >= needed && button->height() >= button->fontMetrics().height(),
                 qPrintable(button->objectName() +
                            QStringLiteral(" needs %1 wide, has %2").arg(needed).arg(button->width())));
      }
      if (qobject_cast<QComboBox*>(control)) {
        const QSize needed = control->minimumSizeHint();
        QVERIFY2(control->width() >= needed.width() && control->height() >= needed.height(),
                 qPrintable(control->objectName() + QStringLiteral(" needs %1 x %2, has %3 x %4")
                                                        .arg(needed.width())
                                                        .arg(needed.height())
                                                        .arg(control->width())
                                                        .arg(control->height())));
      }
      if (auto* label = qobject_cast<QLabel*>(control)) {
        const int height = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(label->wordWrap() || label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
        QVERIFY2(
            height <= label->height(),
            qPrintable(label->objectName() + QStringLiteral(" needs %1, has %2").arg(height).arg(label->height())));
      }
      for (QWidget* other : controls) {
        if (other == control) continue;
        const QRect common = place.intersected(InWindow(other));
        const bool seedPair = (control == form_->Label3 && other == form_->ConvertButton) ||
                              (control == form_->ConvertButton && other == form_->Label3);
        QVERIFY2(common.isEmpty() || (seedPair && common.width() <= 1),
                 qPrintable(control->objectName() + QStringLiteral(" over ") + other->objectName()));
      }
    }
  }

 private:
  std::unique_ptr<TConvertorForm> form_;
};

int main(int argc, char** argv) {
  meshbridge::PrepareProcess();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TMeshbridgeApplication application(argc, argv);
  TWindowLayoutTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "WindowLayout_test.moc"
