#pragma once

// The window: the file names, the format and the Convert, Help and Quit buttons;
// below them the units, the summary of a run, and the 3D view of what it wrote.

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "ConversionWorker.h"
#include "MeshTables.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TModelView;

// The main window: the input and output file names with their browse dialogs,
// the binary/ASCII choice, the status label and the Convert, Help and Quit
// buttons. The conversion itself is the engine's RunConversion, run by a
// TConversionWorker on its own thread, so that the window stays alive meanwhile:
// the window asks for a run by RunRequested and shows what the worker's signals
// tell.
//
// During a run the names, the check boxes, the units and Help are disabled and
// the Convert button reads "Cancel": it, Escape, Quit, Ctrl+Q and closing the window stop the
// run; the last three close the window once the run has ended. F1 shows the help
// at any time. A stop signal (meshbridge::StopSignalDescriptor) closes the window
// as its close button does, after closing any box open on it. A click on Convert
// within half a second after a run ended is taken for a late Cancel and starts
// nothing.
//
// The keyboard reaches every control: Tab goes from each field to its Browse
// button, then to the check box, the controls below and the buttons along the
// bottom; each control has an accelerator (Alt+O, Alt+S, Alt+U and Alt+L the
// fields, by their labels; Alt+B, Alt+W, Alt+E, Alt+Y, Alt+C, Alt+H, Alt+Q), and
// Enter in a field converts. The window opens with the focus on the first Browse
// button. Each control has an accessible name: a field its label's text, a
// Browse button what it browses for, the status label "Status".
//
// A dropped file is taken when its name ends in .obj, in any case; another is
// refused with a word in the status. Several files, picked or dropped at once,
// are converted one after another (SetInputNames). File names go to the engine
// in UTF-8.
//
// Every control carries its member's name as its object name. Sizes are in
// device-independent pixels (96 per inch), so the layout scales with the display.
class TConvertorForm : public QWidget {
  Q_OBJECT

 public:
  // worker: the runs' worker, which the window takes over; a plain TConversionWorker when none
  explicit TConvertorForm(QWidget* parent = nullptr, TConversionWorker* worker = nullptr);
  // Stops a run that is still going and waits for its worker.
  ~TConvertorForm() override;

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QLabel* Label2;
  QLineEdit* Edit2;
  QPushButton* Button2;
  QPushButton* ConvertButton;
  QPushButton* QuitButton;
  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;
  QLabel* Label3;
  QCheckBox* Binary;
  QPushButton* HelpButton;

  // Below the controls above, which keep their places: the unit the model was
  // made in (mm, cm, m, in, ft, or a scale factor of the user's own in Scale),
  // whether its up axis is Y, the run's progress, the summary of what it made,
  // and a hint when the model's size suggests another unit, with a button that
  // converts again in it. The unit, the factor and the axis are remembered
  // (QSettings) from one use of the program to the next.
  QLabel* UnitsLabel;
  QComboBox* Units;
  QLabel* ScaleLabel;
  QLineEdit* Scale;
  QCheckBox* YUp;
  QProgressBar* Progress;
  QPlainTextEdit* Summary;
  QLabel* Hint;
  QPushButton* HintButton;

  // Below them, the 3D view of the triangles the last run wrote, on a print bed
  // of the size given (in millimetres); where the system gives no OpenGL, a label
  // that says why. ShowView shows or hides it. The bed's size and whether the
  // view is shown are remembered.
  QCheckBox* ShowView;
  QLabel* BedLabel;
  QSpinBox* BedWidth;
  QLabel* BedTimes;
  QSpinBox* BedDepth;
  QWidget* View;
  // the view, when the system gives OpenGL; null when View is the label
  TModelView* ModelView() const;

  // The unit normal of a triangle, as the writers compute it.
  meshbridge::vector3D CalculateNormal(meshbridge::vector3D p1, meshbridge::vector3D p2, meshbridge::vector3D p3) const;

  // Sets the text of Edit1, and so derives Edit2 from it, as typing the name
  // would; used for the file the program was started with, a dropped file and
  // the open dialog's choice. Edit1Change fires only when the text changes.
  void SetInputName(const QString& name);
  // Several files, for the next run to convert one after another, each to the
  // STL beside it; the output's name is then no choice. Edit1 shows their names
  // quoted; any other text in it, however it comes (typed, set by the program or
  // by an assistive tool), names one file again. One name is SetInputName.
  void SetInputNames(const QStringList& names);

 public slots:
  void QuitButtonClick();
  void Edit1Change();
  void Button1Click();
  void Button2Click();
  // Starts a run, or during a run stops it.
  void ConvertButtonClick();
  void HelpButtonClick();

 signals:
  // Asks the worker for a run.
  void RunRequested(const TRunRequest& request);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // where a control stands in the 627 x 201 layout, and which edges follow the window's right edge
  enum class TAnchor { Left, LeftRight, Right };
  struct TPlacement {
    QWidget* Control;
    QRect Designed;
    TAnchor Anchor;
  };

  void Place(QWidget* control, QRect designed, TAnchor anchor);
  void MakeControlsBelow();
  // the browse dialogs start in the folder of the input file
  void StartInInputFolder(QFileDialog* dialog) const;

  bool Running() const { return running_; }
  void StartRun();
  // asks the worker for the run of the one file, or of file index of several
  void RequestRun(qsizetype index);
  void CancelRun();
  // one file again, after several
  void ForgetBatch();
  // a line of the list of several files' outcomes: the STL, its triangles and size, or the error
  QString BatchLine(const TRunEnd& end) const;
  // the worker's signals: the cursor, a box the run waits for, the run's end
  void ShowCursor(bool busy);
  void AnswerBox(const QString& text, const QString& caption, meshbridge::TBoxIcon icon,
                 meshbridge::TBoxButtons buttons, meshbridge::TBoxResult* answer);
  void RunEnded(const TRunEnd& end);
  // the box for a failure the run did not tell of itself, or for what the STL does not get
  void ShowOutcome(const TRunEnd& end);
  // the controls as they are during a run, or back as they were
  void ShowBusy(bool busy);
  // puts the newest status text the worker has into Label3, if there is one
  void ShowNewStatus();
  void StopSignalArrived();
  // the transform the units and the axis ask for; none, with a word in the status, when the factor is no number
  std::optional<meshbridge::TModelTransform> ChosenTransform();
  // the unit the choice names, or a factor of the user's own
  void UnitsChosen();
  void RememberChoices() const;
  void MakeView(class QGridLayout* grid);
  // the view shown or hidden, the window growing or shrinking by its height
  void ViewShown(bool shown);
  // the view shown or hidden, its bed's size enabled with it, and the room below for it or for the summary
  void ArrangeForView(bool shown);
  // the least size: the seed's, and the room the controls below ask for
  void TakeLeastSize();
  // the window's height nearest wanted that the screen has room for
  int FittingHeight(int wanted) const;
  // the summary of what a run made, and the hint when its size suggests another unit
  void ShowSummary(const TRunEnd& end);
  void ConvertInHintedUnit();

  std::vector<TPlacement> placements_;
  QWidget* below_;  // the controls below the seed's, laid out by Qt
  class QGridLayout* belowGrid_;
  int hintedUnit_ = -1;
  bool busyCursor_ = false;

  TConversionWorker* worker_;  // on workerThread_, deleted when it ends
  QThread workerThread_;
  bool running_ = false;
  meshbridge::TModelTransform transform_;  // the run's, or the several files'
  // several files to convert one after another, the one going on, the outcomes so far and how many converted
  QStringList batch_;
  qsizetype batchIndex_ = 0;
  QStringList batchDone_;
  int batchConverted_ = 0;
  bool closeAfterRun_ = false;
  // since the last run ended, for a late click on Convert
  QElapsedTimer runEnded_;
  QPointer<QWidget> focusBeforeRun_;
  QTimer statusTimer_;
};
