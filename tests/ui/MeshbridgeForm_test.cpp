#include "MeshbridgeForm.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "Application.h"
#include "ErrorDisplay.h"
#include "Errors.h"
#include "HelpMessage.h"
#include "Process.h"

namespace {

// What a test saw of a modal box, and of the window behind it.
struct TBoxSeen {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  QString StatusMeanwhile;
  QString ConvertMeanwhile;
  bool BusyCursorMeanwhile = false;
};

// Answers the modal boxes and dialogs that a test opens, from the event loop: each
// queued answer takes the next one. A modal widget that no answer expects is
// closed after a while and recorded, so that no test ever waits on a box.
class TModalAnswers : public QObject {
 public:
  using TAnswer = std::function<void(QWidget*)>;

  TModalAnswers() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &TModalAnswers::Poll);
    timer_.start();
  }

  void Expect(TAnswer answer) { answers_.push_back(std::move(answer)); }

  // answers the next message box with the given button, recording it and the window behind it into seen
  void ExpectBox(TBoxSeen* seen, QMessageBox::StandardButton press, const TConvertorForm* form = nullptr) {
    Expect([=](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) {
        modal->close();
        return;
      }
      const QCursor* cursor = QApplication::overrideCursor();
      *seen = {box->windowTitle(),
               box->text(),
               box->icon(),
               box->standardButtons(),
               form ? form->Label3->text() : QString(),
               form ? form->ConvertButton->text() : QString(),
               cursor && cursor->shape() == Qt::BusyCursor};
      box->button(press)->click();
    });
  }

  // answers the next help box with OK, recording it into seen; the icon counts as the information icon when shown
  void ExpectHelp(TBoxSeen* seen) {
    Expect([=](QWidget* modal) {
      const auto* text = modal->findChild<QLabel*>(QStringLiteral("HelpText"));
      const auto* icon = modal->findChild<QLabel*>(QStringLiteral("HelpIcon"));
      auto* buttons = modal->findChild<QDialogButtonBox*>();
      if (!text || !icon || !buttons) {
        modal->close();
        return;
      }
      seen->Caption = modal->windowTitle();
      seen->Text = text->text();
      seen->Icon = icon->pixmap().isNull() ? QMessageBox::NoIcon : QMessageBox::Information;
      seen->Buttons = QMessageBox::StandardButtons(buttons->standardButtons().toInt());
      buttons->button(QDialogButtonBox::Ok)->click();
    });
  }

  bool AllAnswered() const { return answers_.empty(); }
  QStringList Unexpected() const { return unexpected_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
      waited_ = 0;
      return;
    }
    if (!answers_.empty()) {
      TAnswer answer = std::move(answers_.front());
      answers_.erase(answers_.begin());
      answer(modal);
    } else if (++waited_ > 200) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      unexpected_ << (box ? box->text() : modal->windowTitle());
      modal->close();
      waited_ = 0;
    }
  }

  QTimer timer_;
  std::vector<TAnswer> answers_;
  QStringList unexpected_;
  int waited_ = 0;
};

// Records each new text of the status label as it is painted: what the user saw.
class TPaintRecorder : public QObject {
 public:
  explicit TPaintRecorder(QLabel* label) : label_(label), last_(label->text()) { label->installEventFilter(this); }
  QStringList Seen;
  int Paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint) {
      ++Paints;
      if (label_->text() != last_) Seen << (last_ = label_->text());
    }
    return false;
  }

 private:
  QLabel* label_;
  QString last_;
};

// Counts the paint events a widget gets.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  int Paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint) ++Paints;
    return false;
  }

 private:
  QWidget* widget_;
};

// The window's worker, with each progress step of its run slowed by StepDelay, and every status text the run
// hands over recorded.
class TSlowWorker : public TConversionWorker {
 public:
  std::atomic<int> StepDelayMs{0};
  // when set, only the run of the input whose name ends so is slowed; set before the run
  std::string SlowInput;

  // when set, the run finds no memory for a copy of the input's name, before it can say which file failed
  std::atomic<bool> NoMemoryForNames{false};

  std::string InputName() override {
    if (NoMemoryForNames) throw std::bad_alloc();
    return TConversionWorker::InputName();
  }

  QStringList Handed() const {
    const std::lock_guard lock(mutex_);
    return handed_;
  }

  void SetStatusText(std::string_view text) override {
    {
      const std::lock_guard lock(mutex_);
      handed_ << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    if (SlowInput.empty() || InputName().ends_with(SlowInput))
      std::this_thread::sleep_for(std::chrono::milliseconds(StepDelayMs.load()));
    TConversionWorker::SetStatusText(text);
  }

 private:
  mutable std::mutex mutex_;
  QStringList handed_;
};

// whether every text of seen comes in all, in the same order
bool InOrderWithin(const QStringList& seen, const QStringList& all) {
  qsizetype at = 0;
  for (const QString& text : seen) {
    at = all.indexOf(text, at);
    if (at < 0) return false;
    ++at;
  }
  return true;
}

// A grid of quads, columns x rows, as an OBJ file: (columns + 1) x (rows + 1) vertices, one facet per quad.
QByteArray GridObj(int columns, int rows) {
  QByteArray text = "# grid\n";
  for (int row = 0; row <= rows; ++row)
    for (int column = 0; column <= columns; ++column)
      text += "v " + QByteArray::number(column) + ' ' + QByteArray::number(row) + " 0\n";
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      const int corner = row * (columns + 1) + column + 1;
      text += "f " + QByteArray::number(corner) + ' ' + QByteArray::number(corner + 1) + ' ' +
              QByteArray::number(corner + columns + 2) + ' ' + QByteArray::number(corner + columns + 1) + '\n';
    }
  return text;
}

// An object whose events fail, as a handler might.
class TFailingObject : public QObject {
 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw meshbridge::EOverflow();
    return QObject::event(event);
  }
};

void WriteText(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

constexpr char kSquare[] = "# square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n\nf 1 2 3 4\n";

// long enough for a run of a few seconds when each progress step takes a few milliseconds: 337 thousand
// vertices and 336 thousand facets, a progress text for each thousand
constexpr int kGridSide = 580;
constexpr int kLongStepMs = 5;
// a run ends within this, whatever a test does to it
constexpr int kRunTimeoutMs = 60000;

}  // namespace

class TConvertorFormTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    grid_ = dir_.filePath(QStringLiteral("grid.obj"));
    WriteText(grid_, GridObj(kGridSide, kGridSide));
  }

  void init() {
    // each test starts from the choices of a first use
    QSettings().clear();
    slow_ = new TSlowWorker;
    form_ = std::make_unique<TConvertorForm>(nullptr, slow_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    answers_ = std::make_unique<TModalAnswers>();
    QVERIFY(dir_.isValid());
  }

  void cleanup() {
    // a run that a failed test left going is stopped: the window is not destroyed under its worker
    slow_->StepDelayMs = 0;
    if (form_->ConvertButton->text() == QStringLiteral("&Cancel")) form_->ConvertButtonClick();
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QVERIFY2(answers_->Unexpected().isEmpty(), qPrintable(answers_->Unexpected().join(QLatin1Char('|'))));
    QVERIFY(answers_->AllAnswered());
    answers_.reset();
    form_.reset();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QFile::remove(dir_.filePath(QStringLiteral("grid.stl")));
  }

  void StartsEmptyWithBinaryTickedAndButton1Focused() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Wavefront Object (OBJ) to Stereolithography (STL) Converter"));
    // the controls below the seed's make the window taller than its 201 pixels, and the 3D view taller than
    // its least
    QCOMPARE(form_->width(), 627);
    QCOMPARE(form_->minimumWidth(), 627);
    QVERIFY(form_->height() > form_->minimumHeight());
    QVERIFY(form_->ShowView->isChecked());
    QVERIFY(form_->View->isVisible());
    QCOMPARE(form_->BedWidth->value(), 256);
    QCOMPARE(form_->BedDepth->value(), 256);
    QCOMPARE(form_->findChild<QWidget*>(QStringLiteral("Below"))->geometry(),
             QRect(0, 201, 627, form_->height() - 201));
    QCOMPARE(form_->Units->currentText(), QStringLiteral("mm (millimetres)"));
    QVERIFY(!form_->Scale->isEnabled());
    QVERIFY(!form_->YUp->isChecked());
    QCOMPARE(form_->Progress->value(), 0);
    QVERIFY(form_->Summary->toPlainText().isEmpty());
    QVERIFY(form_->HintButton->isHidden());
    QVERIFY(form_->Edit1->text().isEmpty());
    QVERIFY(form_->Edit2->text().isEmpty());
    QVERIFY(form_->Label3->text().isEmpty());
    QVERIFY(form_->Binary->isChecked());
    QCOMPARE(form_->Binary->text(), QStringLiteral("&Export Binary STL"));
    QCOMPARE(form_->Label1->text(), QStringLiteral("&OBJ File"));
    QCOMPARE(form_->Label2->text(), QStringLiteral("&STL File"));
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
  }

  void ControlsStandWhereLaidOut_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("input name") << "Edit1" << QRect(112, 40, 393, 21) << "";
    QTest::newRow("input browse") << "Button1" << QRect(520, 32, 75, 33) << "&Browse";
    QTest::newRow("output name") << "Edit2" << QRect(112, 80, 393, 21) << "";
    QTest::newRow("output browse") << "Button2" << QRect(520, 72, 75, 33) << "Bro&wse";
    QTest::newRow("convert") << "ConvertButton" << QRect(328, 136, 75, 33) << "&Convert";
    QTest::newRow("help") << "HelpButton" << QRect(440, 136, 75, 33) << "&Help";
    QTest::newRow("quit") << "QuitButton" << QRect(520, 136, 75, 33) << "&Quit";
    QTest::newRow("binary choice") << "Binary" << QRect(48, 120, 129, 17) << "&Export Binary STL";
    QTest::newRow("status") << "Label3" << QRect(48, 148, 281, 45) << "";
  }

  void ControlsStandWhereLaidOut() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    auto* control = form_->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) QCOMPARE(button->text(), caption);
  }

  // Tab visits every control: each field before its Browse button, the choice, then the buttons. A screen
  // reader names each one (a field by its label, a Browse button by what it browses for), and Alt with the
  // underlined letter reaches it.
  void KeyboardAndScreenReadersReachEveryControl() {
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
    // the scale factor is passed over while a unit is chosen, and the hint's button while it is hidden
    const QList<QWidget*> expected = {form_->Edit2,      form_->Button2, form_->Binary,        form_->Units,
                                      form_->YUp,        form_->Summary, form_->ShowView,      form_->BedWidth,
                                      form_->BedDepth,   form_->View,    form_->ConvertButton, form_->HelpButton,
                                      form_->QuitButton, form_->Edit1,   form_->Button1};
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }

    const std::pair<QWidget*, QString> names[] = {
        {form_->Edit1, QStringLiteral("OBJ File")},
        {form_->Button1, QStringLiteral("Browse for the OBJ file")},
        {form_->Edit2, QStringLiteral("STL File")},
        {form_->Button2, QStringLiteral("Browse for the STL file")},
        {form_->Binary, QStringLiteral("Export Binary STL")},
        {form_->ConvertButton, QStringLiteral("Convert")},
        {form_->HelpButton, QStringLiteral("Help")},
        {form_->QuitButton, QStringLiteral("Quit")},
        {form_->Label3, QStringLiteral("Status")},
        {form_->Scale, QStringLiteral("Scale factor")},
        {form_->YUp, QStringLiteral("Y axis is up")},
        {form_->Progress, QStringLiteral("Progress")},
        {form_->Summary, QStringLiteral("Summary")},
        {form_->ShowView, QStringLiteral("Show 3D view")},
        {form_->BedWidth, QStringLiteral("Bed width in millimetres")},
        {form_->BedDepth, QStringLiteral("Bed depth in millimetres")},
        {form_->View, QStringLiteral("3D view")},
    };
    for (const auto& [control, name] : names) {
      QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(control);
      QVERIFY(reader);
      QCOMPARE(reader->text(QAccessible::Name), name);
    }
    // a combo box's name is its choice on Linux, where a screen reader takes the field's name from its label
    QCOMPARE(form_->Units->accessibleName(), QStringLiteral("Units"));
    QAccessibleInterface* units = QAccessible::queryAccessibleInterface(form_->Units);
    const auto labels = units->relations(QAccessible::Label);
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [&](const auto& relation) { return relation.first->object() == form_->UnitsLabel; }));

    QTest::keyClick(form_.get(), Qt::Key_O, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form_->Edit1);
    QTest::keyClick(form_.get(), Qt::Key_S, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form_->Edit2);
    // a button's accelerator clicks it as the mouse would, after showing it pressed for a moment
    QTest::keyClick(form_.get(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(!form_->Binary->isChecked());
    QTest::keyClick(form_.get(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(form_->Binary->isChecked());
    QTest::keyClick(form_.get(), Qt::Key_U, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form_->Units);
    QTest::keyClick(form_.get(), Qt::Key_Y, Qt::AltModifier);
    QTRY_VERIFY(form_->YUp->isChecked());
  }

  // Enter in either field converts, and Alt+C too.
  void EnterInAFieldConverts() {
    const QString input = dir_.filePath(QStringLiteral("square.obj"));
    WriteText(input, kSquare);
    form_->Edit1->setText(input);
    form_->Edit1->setFocus();
    QTest::keyClick(form_->Edit1, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Complete"));
    QVERIFY(QFile::remove(form_->Edit2->text()));

    QTest::qWait(600);
    form_->Edit2->setFocus();
    QTest::keyClick(form_->Edit2, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QVERIFY(QFile::remove(form_->Edit2->text()));

    QTest::qWait(600);
    QTest::keyClick(form_.get(), Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(form_->Edit2->text()), kRunTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
  }

  // A click that lands on Convert just after a run has ended was meant as a Cancel: it starts nothing. Later
  // clicks convert.
  void LateClickOnConvertStartsNothing() {
    const QString input = dir_.filePath(QStringLiteral("square.obj"));
    WriteText(input, kSquare);
    form_->Edit1->setText(input);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    const qsizetype handed = slow_->Handed().size();
    QVERIFY(QFile::remove(form_->Edit2->text()));
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(slow_->Handed().size(), handed);
    QVERIFY(!QFile::exists(form_->Edit2->text()));

    ClickConvertAfterTheLateClick();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(form_->Edit2->text()), kRunTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
  }

  void WideningStretchesEditsAndMovesButtons() {
    form_->resize(727, 251);
    QCOMPARE(form_->Edit1->geometry(), QRect(112, 40, 493, 21));
    QCOMPARE(form_->Edit2->geometry(), QRect(112, 80, 493, 21));
    QCOMPARE(form_->Button1->geometry(), QRect(620, 32, 75, 33));
    QCOMPARE(form_->Button2->geometry(), QRect(620, 72, 75, 33));
    QCOMPARE(form_->ConvertButton->geometry(), QRect(428, 136, 75, 33));
    QCOMPARE(form_->HelpButton->geometry(), QRect(540, 136, 75, 33));
    QCOMPARE(form_->QuitButton->geometry(), QRect(620, 136, 75, 33));
    QCOMPARE(form_->Label3->geometry(), QRect(48, 148, 281, 45));
    QCOMPARE(form_->Binary->geometry(), QRect(48, 120, 129, 17));
    QCOMPARE(form_->Label1->pos(), QPoint(48, 44));
    const QSize designed = form_->minimumSize();
    form_->resize(designed);
    QCOMPARE(form_->Edit1->geometry(), QRect(112, 40, 393, 21));
    QCOMPARE(form_->QuitButton->geometry(), QRect(520, 136, 75, 33));
    // no smaller than designed, where the Convert button would cover the status text
    form_->resize(400, 150);
    QCOMPARE(form_->size(), designed);
  }

  void OutputNameFollowsTheInputName_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("obj extension") << "/home/user/part.obj"
                                   << "/home/user/part.stl";
    QTest::newRow("no dot in the last part") << "/home/user/part"
                                             << "/home/user/part.stl";
    QTest::newRow("dots only in folders") << "/home/user.v2/part"
                                          << "/home/user.v2/part.stl";
    QTest::newRow("several dots") << "part.final.obj"
                                  << "part.final.stl";
    QTest::newRow("ends in a dot") << "part."
                                   << "part.stl";
    QTest::newRow("ends in a folder delimiter") << "models/"
                                                << "models/.stl";
    QTest::newRow("empty") << ""
                           << ".stl";
    QTest::newRow("not trimmed") << " part.obj "
                                 << " part.stl";
    QTest::newRow("beyond ASCII") << QString::fromUtf8("/tmp/d\xC3\xA9j\xC3\xA0.obj")
                                  << QString::fromUtf8("/tmp/d\xC3\xA9j\xC3\xA0.stl");
  }

  void OutputNameFollowsTheInputName() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    form_->Edit1->setText(QStringLiteral("something else"));
    form_->Edit1->setText(input);
    QCOMPARE(form_->Edit2->text(), output);
  }

  void OutputNameIsDerivedAfterEveryKeystroke() {
    form_->Edit2->setText(QStringLiteral("typed by the user"));
    QSignalSpy derived(form_->Edit2, &QLineEdit::textChanged);
    QTest::keyClicks(form_->Edit1, QStringLiteral("ab"));
    QCOMPARE(derived.size(), 2);
    QCOMPARE(derived.at(0).at(0).toString(), QStringLiteral("a.stl"));
    QCOMPARE(derived.at(1).at(0).toString(), QStringLiteral("ab.stl"));
    form_->Edit1->clear();
    QCOMPARE(form_->Edit2->text(), QStringLiteral(".stl"));
  }

  void ConvertsOnAWorkerWithTheWindowBusy_data() {
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QStringList>("texts");
    const QStringList reading = {"Reading Obj File",   "Counting Vertices, Lines = 7",
                                 "Reading 4 Vertices", "Counting Facets",
                                 "Reading 1 Facets",   "Reading Facet 0 of 1"};
    QTest::newRow("binary") << true << reading + QStringList{"Counting STL Triangles", "Conversion Complete"};
    QTest::newRow("ASCII") << false
                           << reading + QStringList{"Creating Ascii STL File in memory",
                                                    "Saving Ascii STL File to Disc", "Conversion Complete"};
  }

  void ConvertsOnAWorkerWithTheWindowBusy() {
    QFETCH(bool, binary);
    QFETCH(QStringList, texts);
    const QString input = dir_.filePath(QStringLiteral("square.obj"));
    WriteText(input, kSquare);
    form_->Edit1->setText(input);
    QCOMPARE(form_->Edit2->text(), dir_.filePath(QStringLiteral("square.stl")));
    if (!binary) QTest::mouseClick(form_->Binary, Qt::LeftButton);
    QCOMPARE(form_->Binary->isChecked(), binary);
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));

    // slow enough to look at the window during the run
    slow_->StepDelayMs = 40;
    TPaintRecorder recorder(form_->Label3);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    const QList<QWidget*> disabled = {form_->Edit1,   form_->Edit2,  form_->Button1,
                                      form_->Button2, form_->Binary, form_->HelpButton};
    for (QWidget* control : disabled) QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    QCOMPARE(form_->ConvertButton->text(), QStringLiteral("&Cancel"));
    QCOMPARE(form_->ConvertButton->geometry(), QRect(328, 136, 75, 33));
    QVERIFY(form_->ConvertButton->isEnabled() && form_->QuitButton->isEnabled());
    QTRY_VERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor);
    // the focus moves during the run and comes back after it
    QCOMPARE(QApplication::focusWidget(), form_->ConvertButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->HelpButton->isEnabled() ? form_->HelpButton : form_->QuitButton);
    QVERIFY(!form_->Edit1->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(slow_->Handed(), texts);
    // the user saw the run's texts in their order, some skipped, and its verdict last
    QVERIFY2(InOrderWithin(recorder.Seen, texts), qPrintable(recorder.Seen.join(QLatin1Char('|'))));
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Complete"));
    QTRY_COMPARE(recorder.Seen.last(), QStringLiteral("Conversion Complete"));
    for (QWidget* control : disabled) QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    QCOMPARE(form_->ConvertButton->text(), QStringLiteral("&Convert"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(QApplication::focusWidget(), form_->ConvertButton);

    QFile output(form_->Edit2->text());
    QVERIFY(output.open(QIODevice::ReadOnly));
    const QByteArray bytes = output.readAll();
    if (binary)
      QCOMPARE(bytes.size(), 84 + 2 * 50);
    else
      QVERIFY(bytes.startsWith("solid square.stl\r\n facet normal 0 0 1\r\n"));
  }

  void WindowLivesThroughALongRun() {
    form_->Edit1->setText(grid_);
    slow_->StepDelayMs = kLongStepMs;
    TPaintRecorder recorder(form_->Label3);
    TPaintCounter windowPaints(form_.get());
    QElapsedTimer run;
    run.start();
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);

    // the window follows a resize, and repaints what is uncovered, while the run goes on
    QTRY_VERIFY(form_->Label3->text().startsWith(QStringLiteral("Reading Vertex")));
    form_->resize(727, 251);
    QCOMPARE(form_->QuitButton->geometry(), QRect(620, 136, 75, 33));
    const int paintsBefore = windowPaints.Paints;
    form_->update();
    QTRY_VERIFY(windowPaints.Paints > paintsBefore);
    // and the status counts up
    QTRY_VERIFY(form_->Label3->text().startsWith(QStringLiteral("Reading Facet")));
    QCOMPARE(form_->ConvertButton->text(), QStringLiteral("&Cancel"));

    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    const qint64 elapsed = run.elapsed();
    // how long the event loop waits at most during a run is measured by bench/WindowRun.cpp, not asserted here
    QVERIFY2(elapsed >= 3000, qPrintable(QStringLiteral("the run took only %1 ms").arg(elapsed)));
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Complete"));
    QTRY_COMPARE(recorder.Seen.last(), QStringLiteral("Conversion Complete"));
    const QStringList handed = slow_->Handed();
    QVERIFY(InOrderWithin(recorder.Seen, handed));
    // at most one paint of the status per frame of the screen, where the run handed over a text every few ms
    const double frames = elapsed * form_->screen()->refreshRate() / 1000;
    QVERIFY2(
        recorder.Paints <= frames + 2,
        qPrintable(
            QStringLiteral("%1 paints in %2 frames, %3 texts").arg(recorder.Paints).arg(frames).arg(handed.size())));
    QVERIFY(handed.size() > 2 * frames);
  }

  void CancelStopsTheRun_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("olderOutput");
    QTest::newRow("Cancel button, no older output") << false << false;
    QTest::newRow("Escape key, older output kept") << true << true;
  }

  void CancelStopsTheRun() {
    QFETCH(bool, byEscape);
    QFETCH(bool, olderOutput);
    form_->Edit1->setText(grid_);
    const QString output = form_->Edit2->text();
    if (olderOutput) WriteText(output, "older");
    slow_->StepDelayMs = kLongStepMs;
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY(form_->Label3->text().startsWith(QStringLiteral("Reading Vertex")));
    if (byEscape)
      QTest::keyClick(form_.get(), Qt::Key_Escape);
    else
      QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Cancelled"));
    QCOMPARE(slow_->Handed().last(), QStringLiteral("Conversion Cancelled"));
    QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral("grid*")}, QDir::Files),
             olderOutput ? QStringList({"grid.obj", "grid.stl"}) : QStringList({"grid.obj"}));
    if (olderOutput) {
      QFile older(output);
      QVERIFY(older.open(QIODevice::ReadOnly));
      QCOMPARE(older.readAll(), QByteArray("older"));
    }
    QVERIFY(form_->isVisible());

    // and Convert runs again, to the end
    slow_->StepDelayMs = 0;
    ClickConvertAfterTheLateClick();
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Complete"));
    QCOMPARE(QFileInfo(output).size(), 84 + 50 * 2 * kGridSide * kGridSide);
  }

  void ClosingDuringARunStopsItFirst_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Quit button") << "quit";
    QTest::newRow("Ctrl+Q") << "ctrl+q";
    QTest::newRow("the window's close") << "close";
  }

  void ClosingDuringARunStopsItFirst() {
    QFETCH(QString, how);
    form_->Edit1->setText(grid_);
    slow_->StepDelayMs = kLongStepMs;
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY(form_->Label3->text().startsWith(QStringLiteral("Reading Vertex")));
    if (how == QStringLiteral("quit"))
      QTest::mouseClick(form_->QuitButton, Qt::LeftButton);
    else if (how == QStringLiteral("ctrl+q"))
      QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
    else
      QVERIFY(!form_->close());
    // the window waits for its worker, then closes
    QVERIFY(form_->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), kRunTimeoutMs);
    QVERIFY(form_->Edit1->isEnabled());
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Cancelled"));
    QVERIFY(!QFile::exists(form_->Edit2->text()));
  }

  // A run that fails without an error of its own, on a missing input or one that gives no triangle, shows its
  // file and reason in the error box, and the status says it failed; an older output stays as it was.
  void ReadingFailuresAreShownWithTheirFileAndReason() {
    const QString points = dir_.filePath(QStringLiteral("points.obj"));
    WriteText(points, "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n");
    const QString missing = dir_.filePath(QStringLiteral("missing.obj"));
    const std::pair<QString, QString> rows[] = {
        {points, QStringLiteral("no facet with 3 or more corners, so there is nothing to write.\n\n"
                                "Found in the OBJ file:\n\n"
                                "1 line element (l) is not in the STL, which holds triangles only (on line 4)")},
        {missing, QStringLiteral("No such file or directory.")},
    };
    for (const auto& [input, reason] : rows) {
      form_->Edit1->setText(input);
      WriteText(form_->Edit2->text(), "older");
      TBoxSeen seen;
      answers_->ExpectBox(&seen, QMessageBox::Ok, form_.get());
      ClickConvertAfterTheLateClick();
      QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
      QCOMPARE(seen.Text, input + QStringLiteral(": ") + reason);
      QCOMPARE(seen.Icon, QMessageBox::Critical);
      QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Failed, problem with reading input file."));
      QFile older(form_->Edit2->text());
      QVERIFY(older.open(QIODevice::ReadOnly));
      QCOMPARE(older.readAll(), QByteArray("older"));
    }
  }

  // Every failure's box names the file at fault and the reason, as the summary does: the errors the run throws
  // (a corner that names no vertex, a number binary STL cannot hold, a text that is no UTF-8, an output that cannot
  // be made) as well as those it finds; a file without a name is named for what it is.
  void FailureBoxesNameTheFile_data() {
    QTest::addColumn<QByteArray>("obj");  // empty: no input name
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("output");  // in the folder; empty: derived from the input; "-": no name
    QTest::addColumn<QString>("file");    // "input" or "output", or the words that name a file without a name
    QTest::addColumn<QString>("reason");
    QTest::newRow("a corner names a vertex the file lacks")
        << QByteArray("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n") << true << ""
        << "input"
        << "Facet 1 refers to vertex 4, but the file has 3 vertices.";
    QTest::newRow("a coordinate beyond single precision")
        << QByteArray("v 1e300 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n") << true << ""
        << "input"
        << "Floating point overflow in a triangle of the facet on line 4.";
    QTest::newRow("no UTF-8 after the UTF-8 mark")
        << QByteArray("\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 \xC3\x28\nf 1 2 3\n") << true << ""
        << "input"
        << "No mapping for the Unicode character exists in the target multi-byte code page.";
    QTest::newRow("ASCII output in a missing folder") << QByteArray(kSquare) << false << "missing/square.stl"
                                                      << "output"
                                                      << "No such file or directory.";
    QTest::newRow("ASCII output without a name") << QByteArray(kSquare) << false << "-"
                                                 << "STL file (no name)"
                                                 << "No such file or directory.";
    QTest::newRow("no input name") << QByteArray() << true << ""
                                   << "OBJ file (no name)"
                                   << "No such file or directory.";
  }

  void FailureBoxesNameTheFile() {
    QFETCH(QByteArray, obj);
    QFETCH(bool, binary);
    QFETCH(QString, output);
    QFETCH(QString, file);
    QFETCH(QString, reason);
    if (!obj.isEmpty()) {
      const QString input = dir_.filePath(QStringLiteral("model.obj"));
      WriteText(input, obj);
      form_->SetInputName(input);
    }
    if (output == QStringLiteral("-"))
      form_->Edit2->clear();
    else if (!output.isEmpty())
      form_->Edit2->setText(dir_.filePath(output));
    form_->Binary->setChecked(binary);
    const QString named = file == QStringLiteral("input")    ? form_->Edit1->text()
                          : file == QStringLiteral("output") ? form_->Edit2->text()
                                                             : file;
    TBoxSeen seen;
    answers_->ExpectBox(&seen, QMessageBox::Ok, form_.get());
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QTRY_VERIFY(answers_->AllAnswered());
    QCOMPARE(seen.Text, named + QStringLiteral(": ") + reason);
    QCOMPARE(seen.Caption, ApplicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QCOMPARE(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // the summary says the same, without the box's period
    reason.chop(1);
    QCOMPARE(form_->Summary->toPlainText(), named + QStringLiteral(": ") + reason);
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("model.stl"))));
  }

  // A run that fails before it can say which file failed (no memory left for a copy of the input's name) still
  // shows its box, naming the input.
  void FailureWithoutItsFileNamesTheInput() {
    const QString input = dir_.filePath(QStringLiteral("square.obj"));
    WriteText(input, kSquare);
    form_->SetInputName(input);
    slow_->NoMemoryForNames = true;
    TBoxSeen seen;
    answers_->ExpectBox(&seen, QMessageBox::Ok, form_.get());
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    slow_->NoMemoryForNames = false;
    QTRY_VERIFY(answers_->AllAnswered());
    QCOMPARE(seen.Text, input + QStringLiteral(": Out of memory."));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Failed, problem with reading input file."));
  }

  // The writers' warnings reach the summary as the reading's do: a concave facet fanned because clipping it would
  // take too much work (a comb of 500 teeth), after a byte-order mark that joined files left inside the text.
  void SummaryTellsOfFacetsFannedForWantOfWork() {
    const QString input = dir_.filePath(QStringLiteral("comb.obj"));
    QByteArray obj = "v 0 0 0\n\xEF\xBB\xBFv 999 0 0\n";
    QByteArray comb = "f";
    for (int tooth = 0; tooth < 500; ++tooth) {
      const QByteArray left = QByteArray::number(2 * tooth), right = QByteArray::number(2 * tooth + 1);
      obj += "v " + left + " 1 0\nv " + left + " 3 0\nv " + right + " 3 0\nv " + right + " 1 0\n";
      for (int corner = 1; corner <= 4; ++corner) comb += " " + QByteArray::number(4 * tooth + corner + 2);
    }
    obj += comb + " 2 1\n";
    WriteText(input, obj);
    form_->Edit1->setText(input);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Complete"));
    const QStringList lines = form_->Summary->toPlainText().split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(lines[lines.size() - 2],
             QStringLiteral("Warning: 1 concave facet was too large to split and was fanned, which folds it (on line "
                            "2003)"));
    QCOMPARE(lines.back(),
             QStringLiteral("Warning: 1 line begins with a byte-order mark, which was passed over (on line 2)"));
  }

  // After a run the summary tells what was made, as the command line does: counts, size in millimetres, time,
  // and what the STL does not get.
  void SummaryTellsWhatWasMade() {
    const QString input = dir_.filePath(QStringLiteral("model.obj"));
    WriteText(input, "v 0 0 0\nv 120 0 0\nv 0 80 nan\nv 0 0 35.5\nf 1 2 3\nf 1 2\nf 2 1\nf 1 2 3 4\n");
    form_->Edit1->setText(input);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Complete"));
    const QStringList lines = form_->Summary->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("model.stl: 4 vertices, 4 facets, 3 triangles"));
    QCOMPARE(lines[1], QStringLiteral("Size: 120 x 80 x 35.5 mm"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Time: \\d+\\.\\d{3} seconds$")).match(lines[2]).hasMatch(),
             qPrintable(lines[2]));
    QCOMPARE(lines[3], QStringLiteral("Warning: 1 coordinate is not a number and was read as 0 (on line 3)"));
    QCOMPARE(lines[4],
             QStringLiteral("Warning: 2 facets have fewer than 3 corners and were left out (first on line 6)"));
    QCOMPARE(form_->Progress->value(), form_->Progress->maximum());
    // a size a printer makes needs no hint
    QVERIFY(form_->Hint->text().isEmpty());
    QVERIFY(form_->HintButton->isHidden());
  }

  // Under a locale whose decimal separator is the comma, the window's numbers have the comma, as the user reads
  // numbers elsewhere, and no trailing zeros: the summary's size and time, the hint and the list of several files'
  // outcomes. So too where the C library has the comma as well, as Qt sets it from the environment.
  void NumbersHaveTheUsersDecimalSeparator() {
    struct TLocalesKept {
      std::string C = std::setlocale(LC_ALL, nullptr);
      QLocale Default;
      ~TLocalesKept() {
        std::setlocale(LC_ALL, C.c_str());
        QLocale::setDefault(Default);
      }
    } kept;
    QLocale::setDefault(QLocale(QLocale::German));
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
      if (std::setlocale(LC_ALL, name)) break;
    const QString wedge = dir_.filePath(QStringLiteral("wedge.obj"));
    // 0.12 x 0.08 x 0.04 units, made in metres
    WriteText(wedge, "v 0 0 0\nv 0.12 0 0\nv 0.12 0.08 0\nv 0 0 0.04\nf 1 2 3\nf 1 2 4\n");
    form_->SetInputName(wedge);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    const QStringList lines = form_->Summary->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(1), QStringLiteral("Size: 0,12 x 0,08 x 0,04 mm"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Time: \\d+,\\d{3} seconds$")).match(lines.value(2)).hasMatch(),
             qPrintable(lines.value(2)));
    QCOMPARE(form_->Hint->text(), QStringLiteral("The model is 0,12 x 0,08 x 0,04 mm. Made in metres?"));

    const QString plate = dir_.filePath(QStringLiteral("plate.obj"));
    WriteText(plate, "v 0 0 0\nv 1.5 0 0\nv 1.5 1.25 0\nf 1 2 3\n");
    form_->SetInputNames({wedge, plate});
    ClickConvertAfterTheLateClick();
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Summary->toPlainText(), QStringLiteral("wedge.stl: 2 triangles, 0,12 x 0,08 x 0,04 mm\n"
                                                           "plate.stl: 1 triangle, 1,5 x 1,25 x 0 mm\n"
                                                           "2 of 2 files converted"));
  }

  // The unit and the axis turn the model as the command line's --units and --y-up do, and are remembered; a
  // size no printer makes gets a hint, whose button converts again in the unit it names.
  void UnitsAxisAndTheHint() {
    const QString input = dir_.filePath(QStringLiteral("cube.obj"));
    // a wedge of 0.12 x 0.08 x 0.04 units, made in metres
    WriteText(input, "v 0 0 0\nv 0.12 0 0\nv 0.12 0.08 0\nv 0 0 0.04\nf 1 2 3\nf 1 2 4\n");
    form_->Edit1->setText(input);
    form_->Binary->setChecked(false);
    const QRect yUpBefore = form_->YUp->geometry();
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Hint->text(), QStringLiteral("The model is 0.12 x 0.08 x 0.04 mm. Made in metres?"));
    // a hint moves nothing above it
    QCOMPARE(form_->YUp->geometry(), yUpBefore);
    QVERIFY(form_->HintButton->isVisible());
    QCOMPARE(form_->HintButton->text(), QStringLiteral("Co&nvert in metres"));
    QTest::mouseClick(form_->HintButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Units->currentText(), QStringLiteral("m (metres)"));
    QVERIFY2(form_->Summary->toPlainText().contains(QStringLiteral("Size: 120 x 80 x 40 mm")),
             qPrintable(form_->Summary->toPlainText()));
    QVERIFY(form_->Hint->text().isEmpty());
    QVERIFY(form_->HintButton->isHidden());
    QFile stl(form_->Edit2->text());
    QVERIFY(stl.open(QIODevice::ReadOnly));
    QVERIFY(stl.readAll().contains("   vertex 120 80 0 \r\n"));
    stl.close();

    // turned: x, y, z becomes x, -z, y
    QTest::qWait(600);
    form_->YUp->setChecked(true);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QVERIFY2(form_->Summary->toPlainText().contains(QStringLiteral("Size: 120 x 40 x 80 mm")),
             qPrintable(form_->Summary->toPlainText()));
    QVERIFY(stl.open(QIODevice::ReadOnly));
    QVERIFY(stl.readAll().contains("   vertex 0 -40 0 \r\n"));
    stl.close();

    // a factor of one's own
    QTest::qWait(600);
    form_->YUp->setChecked(false);
    form_->Units->setCurrentIndex(form_->Units->count() - 1);
    QVERIFY(form_->Scale->isEnabled());
    form_->Scale->setText(QStringLiteral("2.5"));
    QTest::keyClick(form_->Scale, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QVERIFY2(form_->Summary->toPlainText().contains(QStringLiteral("Size: 0.3 x 0.2 x 0.1 mm")),
             qPrintable(form_->Summary->toPlainText()));
    // a factor that is no number starts nothing, and says why
    QTest::qWait(600);
    form_->Scale->setText(QStringLiteral("-1"));
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QCOMPARE(form_->Label3->text(), QStringLiteral("The scale factor must be a positive number."));
    QVERIFY(form_->Edit1->isEnabled());
    form_->Scale->setText(QStringLiteral("2.5"));

    // the next window opens with the choices of this one
    form_->YUp->setChecked(true);
    TConvertorForm next;
    QCOMPARE(next.Units->currentIndex(), next.Units->count() - 1);
    QCOMPARE(next.Scale->text(), QStringLiteral("2.5"));
    QVERIFY(next.YUp->isChecked());
  }

  // Without OpenGL (the offscreen platform has none) the view says why, and the window works as without it.
  // Hidden, the view gives its room back; its showing and the bed's size are remembered.
  void ViewCanBeHiddenAndIsRemembered() {
    if (!form_->ModelView()) {
      QVERIFY2(form_->View->accessibleDescription().startsWith(QStringLiteral("No 3D view")),
               qPrintable(form_->View->accessibleDescription()));
      QVERIFY(qobject_cast<QLabel*>(form_->View)->text().startsWith(QStringLiteral("No 3D view")));
    }
    const int shownHeight = form_->height();
    const int summaryHeight = form_->Summary->height();
    // an accelerator clicks its button after the click's short show
    QTest::keyClick(form_.get(), Qt::Key_V, Qt::AltModifier);
    QTRY_VERIFY(!form_->ShowView->isChecked());
    QVERIFY(!form_->View->isVisible());
    QVERIFY(!form_->BedWidth->isEnabled());
    QTRY_VERIFY(form_->height() < shownHeight - 200);
    QCOMPARE(form_->height(), form_->minimumHeight());
    QCOMPARE(form_->Summary->height(), summaryHeight);

    TConvertorForm hidden;
    QVERIFY(!hidden.ShowView->isChecked());
    QVERIFY(hidden.View->isHidden());

    QTest::keyClick(form_.get(), Qt::Key_V, Qt::AltModifier);
    QTRY_VERIFY(form_->View->isVisible());
    QTRY_COMPARE(form_->height(), shownHeight);
    QTest::keyClick(form_.get(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form_->BedWidth);
    form_->BedWidth->setValue(220);
    form_->BedDepth->setValue(180);
    TConvertorForm next;
    QVERIFY(next.ShowView->isChecked());
    QCOMPARE(next.BedWidth->value(), 220);
    QCOMPARE(next.BedDepth->value(), 180);
  }

  // Converting in the default unit, not turned, gives the bytes the engine alone gives.
  void DefaultChoicesChangeNoByte() {
    const QString input = dir_.filePath(QStringLiteral("model.obj"));
    WriteText(input, "v 0.1 0.2 0.3\nv 1.5 0 0\nv 0 1.25 0\nf 1 2 3\n");
    form_->Edit1->setText(input);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QFile stl(form_->Edit2->text());
    QVERIFY(stl.open(QIODevice::ReadOnly));
    const QByteArray bytes = stl.readAll();
    float corner[3];
    std::memcpy(corner, bytes.constData() + 84 + 12, sizeof corner);
    QCOMPARE(corner[0], 0.1f);
    QCOMPARE(corner[1], 0.2f);
    QCOMPARE(corner[2], 0.3f);
  }

  void ErrorFromTheRunIsShownAndTheNextRunStartsClean() {
    const QString input = dir_.filePath(QStringLiteral("bad.obj"));
    WriteText(input, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n\n\n");
    form_->Edit1->setText(input);
    TBoxSeen seen;
    answers_->ExpectBox(&seen, QMessageBox::Ok, form_.get());
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(seen.Caption, ApplicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(seen.Text, input + QStringLiteral(": Facet 1 refers to vertex 9, but the file has 3 vertices."));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QCOMPARE(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // the box stands over the failure, not over the progress text the error was found at; the cursor is
    // restored, the worker waiting
    QCOMPARE(seen.StatusMeanwhile, QStringLiteral("Conversion Failed, problem with reading input file."));
    QVERIFY(!seen.BusyCursorMeanwhile);
    QCOMPARE(seen.ConvertMeanwhile, QStringLiteral("&Cancel"));
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Failed, problem with reading input file."));
    QVERIFY(!QFile::exists(form_->Edit2->text()));

    WriteText(input, kSquare);
    ClickConvertAfterTheLateClick();
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Complete"));
    QVERIFY(QFile::exists(form_->Edit2->text()));
  }

  void UnwritableBinaryOutputShowsTheWritersBox() {
    const QString input = dir_.filePath(QStringLiteral("square.obj"));
    WriteText(input, kSquare);
    form_->Edit1->setText(input);
    form_->Edit2->setText(dir_.filePath(QStringLiteral("missing/square.stl")));
    TBoxSeen seen;
    answers_->ExpectBox(&seen, QMessageBox::Cancel, form_.get());
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(seen.Caption, QStringLiteral("Error"));
    QCOMPARE(seen.Text, QStringLiteral("Sorry, unable to write Binary STL File. \n\nPlease check file write "
                                       "permissions for this file/directory.\n\n") +
                            form_->Edit2->text() + QStringLiteral(": No such file or directory"));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QCOMPARE(seen.Buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(seen.StatusMeanwhile, QStringLiteral("Counting STL Triangles"));
    QVERIFY(seen.BusyCursorMeanwhile);
    QCOMPARE(seen.ConvertMeanwhile, QStringLiteral("&Cancel"));
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Failed, problem with writing output file."));
  }

  void HelpShowsTheUsageText_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Help button") << false;
    QTest::newRow("F1 key") << true;
  }

  void HelpShowsTheUsageText() {
    QFETCH(bool, byKey);
    form_->Edit1->setText(QStringLiteral("kept.obj"));
    form_->Label3->setText(QStringLiteral("kept"));
    for (int time = 0; time < 2; ++time) {
      TBoxSeen seen;
      answers_->ExpectHelp(&seen);
      // the key goes to the window while it is active, as a desktop makes it again once the box has gone
      form_->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(form_.get()));
      if (byKey)
        QTest::keyClick(form_.get(), Qt::Key_F1);
      else
        QTest::mouseClick(form_->HelpButton, Qt::LeftButton);
      // the help box is titled as the error box is
      QCOMPARE(seen.Caption, ApplicationTitle(QCoreApplication::applicationFilePath()));
      QCOMPARE(seen.Icon, QMessageBox::Information);
      QCOMPARE(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
      QCOMPARE(seen.Text, HelpText());
      QVERIFY(
          seen.Text.startsWith(QStringLiteral("This is a simple converter to enable OBJ files to be read into a "
                                              "modeller/slicer/3D printer that only reads STL files.")));
      QVERIFY(seen.Text.endsWith(QStringLiteral("\n\nMeshbridge 1.0.0.0 by Larchmere.")));
      // it tells what the window does today: cancelling, dropping, units and the up axis, several files, and
      // that an STL file is replaced
      for (const char* told :
           {"'Cancel' or Escape stops the conversion", "drop it on the window", "Choose the unit the model was made in",
            "Tick 'Y axis is up'", "Several OBJ files may be selected or dropped at once",
            "An existing STL file of the same name is replaced"})
        QVERIFY2(seen.Text.contains(QLatin1String(told)), told);
    }
    QCOMPARE(form_->Edit1->text(), QStringLiteral("kept.obj"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("kept.stl"));
    QCOMPARE(form_->Label3->text(), QStringLiteral("kept"));
    QVERIFY(form_->Binary->isChecked());
  }

  void HelpBoxFitsTheScreen_data() {
    QTest::addColumn<double>("fontScale");
    QTest::newRow("the font as set up") << 1.0;
    QTest::newRow("the font at 144 dpi") << 1.5;
    QTest::newRow("the font three times as large") << 3.0;
  }

  void HelpBoxFitsTheScreen() {
    QFETCH(double, fontScale);
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(before.pointSizeF() * fontScale);
    QApplication::setFont(large);
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(before); });
    QRect box;
    QRect available;
    bool textFits = false;
    answers_->Expect([&](QWidget* modal) {
      box = modal->frameGeometry();
      available = modal->screen()->availableGeometry();
      // the text wraps within its view: nothing is cut off at the side, and what is below scrolls into view
      const auto* scroll = modal->findChild<QScrollArea*>();
      const auto* text = modal->findChild<QLabel*>(QStringLiteral("HelpText"));
      textFits = scroll && text && text->width() <= scroll->viewport()->width() &&
                 text->height() >= text->heightForWidth(text->width());
      modal->close();
    });
    QTest::mouseClick(form_->HelpButton, Qt::LeftButton);
    QVERIFY(!box.isEmpty());
    QVERIFY2(available.contains(box), qPrintable(QStringLiteral("box (%1, %2) %3 x %4 on (%5, %6) %7 x %8")
                                                     .arg(box.x())
                                                     .arg(box.y())
                                                     .arg(box.width())
                                                     .arg(box.height())
                                                     .arg(available.x())
                                                     .arg(available.y())
                                                     .arg(available.width())
                                                     .arg(available.height())));
    QVERIFY(textFits);
  }

  void BrowseDialogsFillTheNamesOrChangeNothing() {
    const QString first = dir_.filePath(QStringLiteral("first.obj"));
    WriteText(first, kSquare);
    // the folder each dialog opened in
    QStringList folders;
    auto choose = [&folders](const QString& name) {
      return [name, &folders](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
          modal->close();
          return;
        }
        folders << dialog->directory().absolutePath();
        // typed as a user would, so that the dialog need not have read its folder yet
        auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (nameEdit) nameEdit->setText(name);
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
      };
    };
    auto cancel = [](QWidget* modal) {
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    };

    answers_->Expect(cancel);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    answers_->Expect(cancel);
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QVERIFY(form_->Edit1->text().isEmpty());
    QVERIFY(form_->Edit2->text().isEmpty());

    answers_->Expect(choose(first));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Edit1->text(), first);
    QCOMPARE(form_->Edit2->text(), dir_.filePath(QStringLiteral("first.stl")));

    const QString chosenOutput = dir_.filePath(QStringLiteral("chosen.stl"));
    answers_->Expect(choose(chosenOutput));
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
    QCOMPARE(form_->Edit2->text(), chosenOutput);

    // choosing the file Edit1 already names changes nothing, so the chosen output stays
    answers_->Expect(choose(first));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Edit2->text(), chosenOutput);
    // once there is an input file, both dialogs start in its folder
    QCOMPARE(folders.mid(1), QStringList({dir_.path(), dir_.path()}));
    QCOMPARE(form_->OpenDialog1->windowTitle(), QStringLiteral("Wavefront Object (OBJ) file to Convert"));
    QCOMPARE(form_->SaveDialog1->windowTitle(), QStringLiteral("Destination Stereolithography (STL) file"));
    QVERIFY(form_->SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(form_->OpenDialog1->fileMode(), QFileDialog::ExistingFiles);
  }

  void DroppedFileBecomesTheInputName() {
    const QString dropped = dir_.filePath(QStringLiteral("dropped.obj"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    const QPoint at = form_->Label3->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
    QCOMPARE(form_->Edit1->text(), dropped);
    QCOMPARE(form_->Edit2->text(), dir_.filePath(QStringLiteral("dropped.stl")));

    // a file that is not OBJ is refused, with a word why
    QMimeData picture;
    picture.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("picture.png")))});
    QDragEnterEvent pictureEnter(at, Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &pictureEnter);
    QDropEvent pictureDrop(QPointF(at), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &pictureDrop);
    QCOMPARE(form_->Edit1->text(), dropped);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Not an OBJ file: picture.png"));
    QMimeData upperCase;
    upperCase.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("MODEL.OBJ")))});
    QDragEnterEvent upperCaseEnter(at, Qt::CopyAction, &upperCase, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &upperCaseEnter);
    QDropEvent upperCaseDrop(QPointF(at), Qt::CopyAction, &upperCase, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &upperCaseDrop);
    QCOMPARE(form_->Edit1->text(), dir_.filePath(QStringLiteral("MODEL.OBJ")));

    // several at once are converted in turn, those that are not OBJ refused
    QMimeData several;
    several.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("p.obj"))),
                     QUrl::fromLocalFile(dir_.filePath(QStringLiteral("q.png"))),
                     QUrl::fromLocalFile(dir_.filePath(QStringLiteral("r.OBJ")))});
    QDragEnterEvent severalEnter(at, Qt::CopyAction, &several, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &severalEnter);
    QDropEvent severalDrop(QPointF(at), Qt::CopyAction, &several, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &severalDrop);
    QCOMPARE(form_->Edit1->text(), QLatin1Char('"') + dir_.filePath(QStringLiteral("p.obj")) + QStringLiteral("\" \"") +
                                       dir_.filePath(QStringLiteral("r.OBJ")) + QLatin1Char('"'));
    QCOMPARE(form_->Label3->text(), QStringLiteral("Not an OBJ file: q.png"));
    QVERIFY(!form_->Edit2->isEnabled());
    form_->SetInputName(dropped);

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(form_.get(), &refused);
    QVERIFY(!refused.isAccepted());

    // during a run the names stand for the run: a file is neither taken nor offered to be
    form_->Edit1->setText(grid_);
    const QString output = form_->Edit2->text();
    slow_->StepDelayMs = kLongStepMs;
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY(form_->Label3->text().startsWith(QStringLiteral("Reading Vertex")));
    QDragEnterEvent duringRun(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    duringRun.setAccepted(false);
    QApplication::sendEvent(form_.get(), &duringRun);
    QVERIFY(!duringRun.isAccepted());
    QDropEvent lateDrop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &lateDrop);
    QCOMPARE(form_->Edit1->text(), grid_);
    QCOMPARE(form_->Edit2->text(), output);
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
  }

  // Several files are converted one after another, each to the STL beside it; a failure goes to the list of
  // outcomes, without a box, and the others go on.
  void SeveralFilesConvertInTurn() {
    const QString a = dir_.filePath(QStringLiteral("first.obj")), bad = dir_.filePath(QStringLiteral("lines.obj")),
                  c = dir_.filePath(QStringLiteral("third.obj"));
    WriteText(a, kSquare);
    WriteText(bad, "v 0 0 0\nv 1 0 0\nl 1 2\n");
    WriteText(c, "v 0 0 0\nv 2 0 0\nv 0 3 0\nf 1 2 3\n");
    // the one that fails comes last: the bar still ends full, every file having had its turn
    form_->SetInputNames({a, c, bad});
    QCOMPARE(form_->Edit1->text(),
             QLatin1Char('"') + a + QStringLiteral("\" \"") + c + QStringLiteral("\" \"") + bad + QLatin1Char('"'));
    QVERIFY(!form_->Edit2->isEnabled());
    QVERIFY(!form_->Button2->isEnabled());
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Summary->toPlainText(),
             QStringLiteral("first.stl: 2 triangles, 1 x 1 x 0 mm\n"
                            "third.stl: 1 triangle, 2 x 3 x 0 mm\n"
                            "lines.obj: ") +
                 bad +
                 QStringLiteral(": no facet with 3 or more corners, so there is nothing to write\n"
                                "2 of 3 files converted"));
    QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("first.stl"))));
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("lines.stl"))));
    QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("third.stl"))));
    QCOMPARE(form_->Progress->value(), form_->Progress->maximum());
    QVERIFY(!form_->Edit2->isEnabled());

    // a name typed in their place is one file again
    form_->Edit1->clear();
    QTest::keyClicks(form_->Edit1, QStringLiteral("x.obj"));
    QVERIFY(form_->Edit2->isEnabled());
    QCOMPARE(form_->Edit2->text(), QStringLiteral("x.stl"));
  }

  // Several files chosen are forgotten as soon as the OBJ field shows anything else, however its text came: typed,
  // set by the program, or by an assistive tool through the field's accessible text or its editable text; the next
  // run converts the one file the field names, to the STL name derived from it.
  void SeveralFilesAreForgottenWhenTheFieldChanges_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("typed") << "typed";
    QTest::newRow("set by the program") << "setText";
    QTest::newRow("accessible text set") << "accessible value";
    QTest::newRow("accessible editable text replaced") << "accessible replace";
  }

  void SeveralFilesAreForgottenWhenTheFieldChanges() {
    QFETCH(QString, how);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("first.obj")), b = dir.filePath(QStringLiteral("second.obj")),
                  one = dir.filePath(QStringLiteral("one.obj"));
    for (const QString& name : {a, b, one}) WriteText(name, kSquare);
    form_->SetInputNames({a, b});
    QVERIFY(!form_->Edit2->isEnabled());
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(form_->Edit1);
    QVERIFY(field);
    if (how == QStringLiteral("typed")) {
      form_->Edit1->selectAll();
      QTest::keyClicks(form_->Edit1, one);
    } else if (how == QStringLiteral("setText")) {
      form_->Edit1->setText(one);
    } else if (how == QStringLiteral("accessible value")) {
      field->setText(QAccessible::Value, one);
    } else {
      QAccessibleEditableTextInterface* editable = field->editableTextInterface();
      QVERIFY(editable);
      editable->replaceText(0, static_cast<int>(form_->Edit1->text().size()), one);
    }
    QCOMPARE(form_->Edit1->text(), one);
    QVERIFY(form_->Edit2->isEnabled());
    QVERIFY(form_->Button2->isEnabled());
    QCOMPARE(form_->Edit2->text(), dir.filePath(QStringLiteral("one.stl")));
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Complete"));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.stl")}, QDir::Files, QDir::Name),
             QStringList{QStringLiteral("one.stl")});
  }

  // Cancel stops the files: the one going on leaves nothing, those done stay, the rest are not begun.
  void CancelStopsSeveralFiles() {
    QStringList names;
    for (const char* name : {"one.obj", "two.obj", "three.obj"}) {
      names << dir_.filePath(QLatin1String(name));
      QVERIFY(QFile::copy(grid_, names.back()));
    }
    form_->SetInputNames(names);
    // the first goes at full speed, the second slowly, and is stopped
    slow_->SlowInput = "two.obj";
    slow_->StepDelayMs = kLongStepMs;
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Summary->toPlainText().contains(QStringLiteral("Converting 2 of 3")),
                             kRunTimeoutMs);
    QTRY_VERIFY(form_->Label3->text().startsWith(QStringLiteral("Reading Vertex")));
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(form_->Edit1->isEnabled(), kRunTimeoutMs);
    const QStringList lines = form_->Summary->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QStringLiteral("one.stl: ")));
    QCOMPARE(lines[1], QStringLiteral("two.obj: cancelled, nothing written"));
    QCOMPARE(lines[2], QStringLiteral("1 of 3 files converted"));
    QCOMPARE(QDir(dir_.path())
                 .entryList({QStringLiteral("one*"), QStringLiteral("two*"), QStringLiteral("three*")}, QDir::Files,
                            QDir::Name),
             QStringList({"one.obj", "one.stl", "three.obj", "two.obj"}));
  }

  void QuitClosesTheWindow() {
    QTest::mouseClick(form_->QuitButton, Qt::LeftButton);
    QVERIFY(!form_->isVisible());
  }

  void ErrorEscapingAnEventIsShown() {
    TFailingObject failing;
    TBoxSeen seen;
    answers_->ExpectBox(&seen, QMessageBox::Ok);
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QTRY_COMPARE(seen.Text, QStringLiteral("Floating point overflow."));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
  }

  void ApplicationTitleComesFromTheProgramFile_data() {
    QTest::addColumn<QString>("programFile");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/meshbridge"
                           << "meshbridge";
    QTest::newRow("extension dropped") << "C:/Tools/Meshbridge.exe"
                                       << "Meshbridge";
    QTest::newRow("capitals after the first lowered") << "/opt/MeshBRIDGE"
                                                      << "Meshbridge";
    QTest::newRow("cut at the first dot") << "/opt/Mesh.Bridge.exe"
                                          << "Mesh";
    QTest::newRow("dots in folders do not count") << "/opt/v1.2/Tool"
                                                  << "Tool";
  }

  void ApplicationTitleComesFromTheProgramFile() {
    QFETCH(QString, programFile);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(programFile), title);
  }

  void ErrorTextGetsOnePeriod_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends in a letter") << "Out of memory"
                                      << "Out of memory.";
    QTest::newRow("ends in a digit") << "vertex 9"
                                     << "vertex 9.";
    QTest::newRow("ends in a colon") << "reason:"
                                     << "reason:.";
    QTest::newRow("ends in a period") << "Done."
                                      << "Done.";
    QTest::newRow("ends in a parenthesis") << "(x)"
                                           << "(x)";
    QTest::newRow("ends in a quotation mark") << "\"x\""
                                              << "\"x\"";
    QTest::newRow("ends in a space") << "x "
                                     << "x ";
    QTest::newRow("empty") << ""
                           << "";
  }

  void ErrorTextGetsOnePeriod() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
  }

  // last: a stop signal stays for the life of the process, and every later run would stop at once
  void StopSignalClosesTheBoxAndTheWindowAfterTheRun() {
#ifdef _WIN32
    QSKIP("Windows stops the program through its console-control handler, not SIGTERM, whose default ends it");
#endif
    form_->Edit1->setText(grid_);
    slow_->StepDelayMs = kLongStepMs;
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QTRY_VERIFY(form_->Label3->text().startsWith(QStringLiteral("Reading Vertex")));
    // F1 works during a run; the signal comes while its box is open
    bool helpShown = false;
    // Qt Test's crash handler took the stop signals over when the tests began; the program's own come back
    meshbridge::PrepareProcess();
    answers_->Expect([&](QWidget* modal) {
      helpShown = modal->findChild<QLabel*>(QStringLiteral("HelpText")) != nullptr;
      std::raise(SIGTERM);
    });
    QTest::keyClick(form_.get(), Qt::Key_F1);
    QVERIFY(helpShown);
    QCOMPARE(meshbridge::StopSignal(), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), kRunTimeoutMs);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Cancelled"));
    QVERIFY(!QFile::exists(form_->Edit2->text()));
  }

 private:
  // Clicks Convert once a click is no longer taken for a late Cancel of the run before.
  void ClickConvertAfterTheLateClick() {
    QTest::qWait(600);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
  }

  std::unique_ptr<TConvertorForm> form_;
  TSlowWorker* slow_ = nullptr;  // the form's, while it lives
  std::unique_ptr<TModalAnswers> answers_;
  QTemporaryDir dir_;
  QString grid_;
};

int main(int argc, char** argv) {
  meshbridge::PrepareProcess();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TMeshbridgeApplication application(argc, argv);
  // the window's remembered choices go to a folder of the tests' own, not the user's
  const QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QCoreApplication::setOrganizationName(QStringLiteral("Larchmere tests"));
  TConvertorFormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MeshbridgeForm_test.moc"
