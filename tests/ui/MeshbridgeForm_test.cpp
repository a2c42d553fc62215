#include "MeshbridgeForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "ErrorDisplay.h"
#include "Errors.h"
#include "HelpMessage.h"
#include "StatusLabel.h"

namespace {

// What a test saw of a modal box.
struct TBoxSeen {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  QString StatusMeanwhile;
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

  // answers the next message box with the given button, recording it into seen
  void ExpectBox(TBoxSeen* seen, QMessageBox::StandardButton press, const QLabel* status = nullptr) {
    Expect([=](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) {
        modal->close();
        return;
      }
      *seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
               status ? status->text() : QString()};
      box->button(press)->click();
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
  // the application's cursor at each new text
  QList<Qt::CursorShape> Cursors;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint && label_->text() != last_) {
      last_ = label_->text();
      Seen << last_;
      const QCursor* cursor = QApplication::overrideCursor();
      Cursors << (cursor ? cursor->shape() : Qt::ArrowCursor);
    }
    return false;
  }

 private:
  QLabel* label_;
  QString last_;
};

// Counts the paint events a widget gets.
// what the window shows on the (offscreen) screen, as painted into its backing store
QImage OnScreen(QWidget& window) { return window.screen()->grabWindow(window.winId()).toImage(); }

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

}  // namespace

class TConvertorFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = std::make_unique<TConvertorForm>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    answers_ = std::make_unique<TModalAnswers>();
    QVERIFY(dir_.isValid());
  }

  void cleanup() {
    QVERIFY2(answers_->Unexpected().isEmpty(), qPrintable(answers_->Unexpected().join(QLatin1Char('|'))));
    QVERIFY(answers_->AllAnswered());
    answers_.reset();
    form_.reset();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void StartsEmptyWithBinaryTickedAndButton1Focused() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Wavefront Object (OBJ) to Stereolithography (STL) Converter"));
    QCOMPARE(form_->size(), QSize(627, 201));
    QVERIFY(form_->Edit1->text().isEmpty());
    QVERIFY(form_->Edit2->text().isEmpty());
    QVERIFY(form_->Label3->text().isEmpty());
    QVERIFY(form_->Binary->isChecked());
    QCOMPARE(form_->Binary->text(), QStringLiteral("Export Binary STL"));
    QCOMPARE(form_->Label1->text(), QStringLiteral("OBJ File"));
    QCOMPARE(form_->Label2->text(), QStringLiteral("STL File"));
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
  }

  void ControlsStandWhereLaidOut_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("input name") << "Edit1" << QRect(112, 40, 393, 21) << "";
    QTest::newRow("input browse") << "Button1" << QRect(520, 32, 75, 33) << "Browse";
    QTest::newRow("output name") << "Edit2" << QRect(112, 80, 393, 21) << "";
    QTest::newRow("output browse") << "Button2" << QRect(520, 72, 75, 33) << "Browse";
    QTest::newRow("convert") << "ConvertButton" << QRect(328, 136, 75, 33) << "Convert";
    QTest::newRow("help") << "HelpButton" << QRect(440, 136, 75, 33) << "Help";
    QTest::newRow("quit") << "QuitButton" << QRect(520, 136, 75, 33) << "Quit";
    QTest::newRow("binary choice") << "Binary" << QRect(48, 120, 129, 17) << "Export Binary STL";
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

  void TabVisitsTheFiveButtonsInTurn() {
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const QList<QWidget*> expected = {form_->Button2, form_->ConvertButton, form_->HelpButton, form_->QuitButton,
                                      form_->Button1};
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    for (QWidget* byMouseOnly : {static_cast<QWidget*>(form_->Edit1), static_cast<QWidget*>(form_->Edit2),
                                 static_cast<QWidget*>(form_->Binary)})
      QCOMPARE(byMouseOnly->focusPolicy(), Qt::ClickFocus);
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
    form_->resize(627, 201);
    QCOMPARE(form_->Edit1->geometry(), QRect(112, 40, 393, 21));
    QCOMPARE(form_->QuitButton->geometry(), QRect(520, 136, 75, 33));
  }

  void StatusRepaintsLeaveTheWindowAndTheControlsAlone() {
    const QRegion uncovered = QRegion(0, 0, 281, 45) - QRegion(280, 0, 1, 21);
    // a progress text gives up the rows below its line, which the window behind paints with it once
    form_->SetStatusText("Reading Obj File");
    form_->Repaint();
    const QRegion line = form_->Label3->mask();
    QVERIFY(line.boundingRect().height() > 0 && line.boundingRect().height() < 45);
    QCOMPARE(line, uncovered & QRect(0, 0, 281, line.boundingRect().height()));

    TPaintCounter windowPaints(form_.get());
    TPaintCounter convertPaints(form_->ConvertButton);
    TPaintCounter statusPaints(form_->Label3);
    form_->SetStatusText("Reading Vertex 1000 of 23456");
    form_->Repaint();
    QCOMPARE(statusPaints.Paints, 1);
    QCOMPARE(windowPaints.Paints, 0);
    QCOMPARE(convertPaints.Paints, 0);
    QCOMPARE(form_->Label3->mask(), line);
    // and the text is drawn the cheapest way
    QCOMPARE(form_->Label3->LastPaint(), TStatusLabel::TPaint::OnBackdrop);
    // the screen shows what the whole window painted anew shows
    const QImage shown = OnScreen(*form_);
    form_->Label3->TakeWholeLabel();
    QCOMPARE(form_->Label3->mask(), uncovered);
    form_->repaint();
    QCOMPARE(OnScreen(*form_), shown);

    // the label gives up only the column the Convert button covers, and nothing once the button moves away
    form_->resize(727, 251);
    QVERIFY(form_->Label3->mask().isEmpty());
    form_->resize(627, 201);
    QCOMPARE(form_->Label3->mask(), uncovered);
    // and the window looks the same with the label whole and transparent
    const QImage masked = form_->grab().toImage();
    form_->Label3->clearMask();
    form_->Label3->setAutoFillBackground(false);
    QCOMPARE(form_->grab().toImage(), masked);
  }

  void StatusRowsGivenUpShowTheWindowAgain() {
    // a text wrapped onto a second line, then a one-line text: the second line leaves the screen
    form_->SetStatusText("Reading Vertex 1000 of 23456, in a text long enough to be wrapped onto a second line");
    form_->Repaint();
    const int twoLines = form_->Label3->mask().boundingRect().height();
    form_->SetStatusText("Reading Vertex 2000 of 23456");
    form_->Repaint();
    QVERIFY(form_->Label3->mask().boundingRect().height() < twoLines);
    const QImage shown = OnScreen(*form_);
    form_->Label3->TakeWholeLabel();
    form_->repaint();
    QCOMPARE(OnScreen(*form_), shown);
    // and a text the label leaves to QLabel takes the whole label
    form_->SetStatusText("Tom & Jerry 12");
    form_->Repaint();
    QCOMPARE(form_->Label3->mask(), QRegion(0, 0, 281, 45) - QRegion(280, 0, 1, 21));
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

  void ConvertsThroughTheWindow_data() {
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QStringList>("seen");
    const QStringList reading = {"Reading Obj File",   "Counting Vertices, Lines = 7",
                                 "Reading 4 Vertices", "Counting Facets",
                                 "Reading 1 Facets",   "Reading Facet 0 of 1"};
    QTest::newRow("binary") << true << reading + QStringList{"Counting STL Triangles", "Conversion Complete"};
    QTest::newRow("ASCII") << false
                           << reading + QStringList{"Creating Ascii STL File in memory",
                                                    "Saving Ascii STL File to Disc", "Conversion Complete"};
  }

  void ConvertsThroughTheWindow() {
    QFETCH(bool, binary);
    QFETCH(QStringList, seen);
    const QString input = dir_.filePath(QStringLiteral("square.obj"));
    WriteText(input, kSquare);
    form_->Edit1->setText(input);
    QCOMPARE(form_->Edit2->text(), dir_.filePath(QStringLiteral("square.stl")));
    if (!binary) QTest::mouseClick(form_->Binary, Qt::LeftButton);
    QCOMPARE(form_->Binary->isChecked(), binary);

    TPaintRecorder recorder(form_->Label3);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    form_->repaint();
    QCOMPARE(recorder.Seen, seen);
    // busy while the run goes on; the closing text is painted after it
    QCOMPARE(recorder.Cursors, QList<Qt::CursorShape>(seen.size() - 1, Qt::WaitCursor) << Qt::ArrowCursor);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Complete"));
    // the status label has the rows below its progress texts back
    QCOMPARE(form_->Label3->mask(), QRegion(0, 0, 281, 45) - QRegion(280, 0, 1, 21));
    QFile output(form_->Edit2->text());
    QVERIFY(output.open(QIODevice::ReadOnly));
    const QByteArray bytes = output.readAll();
    if (binary)
      QCOMPARE(bytes.size(), 84 + 2 * 50);
    else
      QVERIFY(bytes.startsWith("solid square.stl\r\n facet normal 0 0 1\r\n"));
  }

  void EscapingErrorIsShownAndTheNextRunStartsClean() {
    const QString input = dir_.filePath(QStringLiteral("bad.obj"));
    WriteText(input, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n\n\n");
    form_->Edit1->setText(input);
    TBoxSeen seen;
    answers_->ExpectBox(&seen, QMessageBox::Ok, form_->Label3);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QCOMPARE(seen.Caption, ApplicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(seen.Text, QStringLiteral("Facet 1 refers to vertex 9, but the file has 3 vertices."));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QCOMPARE(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // the run has ended, cursor restored, before the box
    QCOMPARE(seen.StatusMeanwhile, QStringLiteral("Counting STL Triangles"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!QFile::exists(form_->Edit2->text()));

    WriteText(input, kSquare);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Complete"));
    QVERIFY(QFile::exists(form_->Edit2->text()));
  }

  void UnwritableBinaryOutputShowsTheWritersBox() {
    const QString input = dir_.filePath(QStringLiteral("square.obj"));
    WriteText(input, kSquare);
    form_->Edit1->setText(input);
    form_->Edit2->setText(dir_.filePath(QStringLiteral("missing/square.stl")));
    TBoxSeen seen;
    answers_->ExpectBox(&seen, QMessageBox::Cancel, form_->Label3);
    QTest::mouseClick(form_->ConvertButton, Qt::LeftButton);
    QCOMPARE(seen.Caption, QStringLiteral("Error"));
    QCOMPARE(seen.Text, QStringLiteral("Sorry, unable to write Binary STL File. \n\nPlease check file write "
                                       "permissions for this file/directory."));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QCOMPARE(seen.Buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(seen.StatusMeanwhile, QStringLiteral("Counting STL Triangles"));
    QCOMPARE(form_->Label3->text(), QStringLiteral("Conversion Failed, problem with writing output file."));
  }

  void HelpShowsTheUsageText() {
    form_->Edit1->setText(QStringLiteral("kept.obj"));
    form_->Label3->setText(QStringLiteral("kept"));
    for (int time = 0; time < 2; ++time) {
      TBoxSeen seen;
      answers_->ExpectBox(&seen, QMessageBox::Ok);
      QTest::mouseClick(form_->HelpButton, Qt::LeftButton);
      QCOMPARE(seen.Caption, QStringLiteral("Larchmere Meshbridge"));
      QCOMPARE(seen.Icon, QMessageBox::Information);
      QCOMPARE(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
      QCOMPARE(seen.Text,
               QStringLiteral(
                   "This is a simple converter to enable OBJ files to be read into a modeller/slicer/3D printer that "
                   "only reads STL files.\n\nThe convertor assumes simple facet based OBJ files, with a single object "
                   "definition. It may be confused by the restarting of vertex numbering and relative numbering that "
                   "can occur in more complex files. It has been tested with a multi-object, relatively numbered file, "
                   "but it may not work with all such files. It does not cater for parameter based OBJ files.\nAll "
                   "groups in the OBJ file are merged, and all materials & textures are ignored as the STL file format "
                   "cannot handle them.\nFacets with more than 4 vertices are split into triangles fanned out from "
                   "their first vertex.\n\nThe STL file may be created in binary or ASCII format.\n\nTo use:\n\tSelect "
                   "an input OBJ file.\n\tSelect an output STL file (the default name should be OK).\n\tTick (or "
                   "untick) the 'Export Binary STL' checkbox.\n\tPress the 'Convert' button.\n\tWait until the "
                   "'Conversion Complete' message appears.\n\nBinary STL files are marginally quicker to create "
                   "(20-30% quicker) and are smaller (70-80% smaller), but are not human readable.\n\nIf nothing "
                   "appears to happen when you press the 'Convert' button, or a fault is reported, it is possible the "
                   "first few lines of the OBJ file contain unprintable comment characters that confuse the simple "
                   "file opening routine and cause it to close before reading anything significant. Use a text editor "
                   "to remove those characters, and the conversion should then work.\n\nMeshbridge 1.0.0.0 by "
                   "Larchmere."));
    }
    QCOMPARE(form_->Edit1->text(), QStringLiteral("kept.obj"));
    QCOMPARE(form_->Edit2->text(), QStringLiteral("kept.stl"));
    QCOMPARE(form_->Label3->text(), QStringLiteral("kept"));
    QVERIFY(form_->Binary->isChecked());
  }

  void BrowseDialogsFillTheNamesOrChangeNothing() {
    const QString first = dir_.filePath(QStringLiteral("first.obj"));
    WriteText(first, kSquare);
    auto choose = [](const QString& name) {
      return [name](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
          modal->close();
          return;
        }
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
    QCOMPARE(form_->OpenDialog1->windowTitle(), QStringLiteral("Wavefront Object (OBJ) file to Convert"));
    QCOMPARE(form_->SaveDialog1->windowTitle(), QStringLiteral("Destination Stereolithography (STL) file"));
    QVERIFY(form_->SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(form_->OpenDialog1->fileMode(), QFileDialog::ExistingFile);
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

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(form_.get(), &refused);
    QVERIFY(!refused.isAccepted());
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

 private:
  std::unique_ptr<TConvertorForm> form_;
  std::unique_ptr<TModalAnswers> answers_;
  QTemporaryDir dir_;
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TMeshbridgeApplication application(argc, argv);
  TConvertorFormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MeshbridgeForm_test.moc"
