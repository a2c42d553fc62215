#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ConversionHost.h"
#include "MeshTables.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// The main window: the input and output file names with their browse dialogs,
// the binary/ASCII choice, the status label and the Convert, Help and Quit
// buttons. The conversion itself is the engine's RunConversion, run on a worker
// thread with the window as its host, so that the window stays alive meanwhile.
//
// During a run the names, the check box and Help are disabled and the Convert
// button reads "Cancel": it, Escape, Quit, Ctrl+Q and closing the window stop the
// run; the last three close the window once the run has ended. F1 shows the help
// at any time. A stop signal (meshbridge::StopSignalDescriptor) closes the window
// as its close button does, after closing any box open on it. A click on Convert
// within half a second after a run ended is taken for a late Cancel and starts
// nothing.
//
// The keyboard reaches every control: Tab goes from each field to its Browse
// button, then to the check box and the buttons along the bottom; each control
// has an accelerator (Alt+O and Alt+S the fields, by their labels; Alt+B, Alt+W,
// Alt+E, Alt+C, Alt+H, Alt+Q), and Enter in a field converts. The window opens
// with the focus on the first Browse button. Each control has an accessible name:
// a field its label's text, a Browse button what it browses for, the status label
// "Status".
//
// A dropped file is taken when its name ends in .obj, in any case; another is
// refused with a word in the status. File names go to the engine in UTF-8.
//
// Every control carries its member's name as its object name. Sizes are in
// device-independent pixels (96 per inch), so the layout scales with the display.
class TConvertorForm : public QWidget, public meshbridge::TConversionHost {
  Q_OBJECT

 public:
  explicit TConvertorForm(QWidget* parent = nullptr);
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

  // The unit normal of a triangle, as the writers compute it.
  meshbridge::vector3D CalculateNormal(meshbridge::vector3D p1, meshbridge::vector3D p2, meshbridge::vector3D p3) const;

  // The run's host operations, called on the worker's thread. The names and the
  // choice are those the window showed when the run started. A status text is
  // handed over to the window, which shows the newest once per frame of its
  // screen and the last one when the run ends; Repaint leaves that pace alone.
  // The cursor and the message box are the window's, on its own thread, and
  // MessageBox waits for the user's answer.
  std::string InputName() override;
  std::string OutputName() override;
  bool BinaryChecked() override;
  void SetStatusText(std::string_view text) override;
  void Repaint() override;
  void SetCursor(meshbridge::TCursor cursor) override;
  meshbridge::TBoxResult MessageBox(std::string_view text, std::string_view caption, meshbridge::TBoxIcon icon,
                                    meshbridge::TBoxButtons buttons) override;
  // Whether the run is to stop: Cancel, Escape or a close was asked for, or a stop signal came.
  bool StopRequested() override;

  // Sets the text of Edit1, and so derives Edit2 from it, as typing the name
  // would; used for the file the program was started with, a dropped file and
  // the open dialog's choice. Edit1Change fires only when the text changes.
  void SetInputName(const QString& name);

 public slots:
  void QuitButtonClick();
  void Edit1Change();
  void Button1Click();
  void Button2Click();
  // Starts a run, or during a run stops it.
  void ConvertButtonClick();
  void HelpButtonClick();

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
  // the browse dialogs start in the folder of the input file
  void StartInInputFolder(QFileDialog* dialog) const;

  bool Running() const { return worker_.joinable(); }
  void StartRun();
  void CancelRun();
  // the worker's thread: the run, then the error box for a failure it did not tell of itself
  void Work();
  // back on the window's thread once the worker is done
  void RunEnded();
  // the controls as they are during a run, or back as they were
  void ShowBusy(bool busy);
  // puts the newest status text handed over into Label3, if there is one
  void ShowNewStatus();
  void StopSignalArrived();
  // runs ask on the window's thread and returns its answer; Cancel when the window goes away first
  meshbridge::TBoxResult AskWindow(std::function<meshbridge::TBoxResult()> ask);

  std::vector<TPlacement> placements_;
  bool busyCursor_ = false;

  std::thread worker_;
  std::string runInput_;
  std::string runOutput_;
  bool runBinary_ = true;
  std::atomic<bool> stop_{false};
  // whether the run has put up a box of its own, on the worker's thread
  bool boxShown_ = false;
  bool closeAfterRun_ = false;
  // since the last run ended, for a late click on Convert
  QElapsedTimer runEnded_;
  QPointer<QWidget> focusBeforeRun_;
  QTimer statusTimer_;

  // what the worker hands over to the window's thread
  std::mutex handOver_;
  std::string newStatus_;
  bool statusChanged_ = false;
  bool windowGone_ = false;
};
