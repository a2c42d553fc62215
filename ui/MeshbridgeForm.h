#pragma once

#include <QRect>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionHost.h"
#include "MeshTables.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class TStatusLabel;

// The main window: the input and output file names with their browse dialogs,
// the binary/ASCII choice, the status label and the Convert, Help and Quit
// buttons. The conversion itself is the engine's RunConversion; the window is its
// host.
//
// Every control carries its member's name as its object name. Sizes are in
// device-independent pixels (96 per inch), so the layout scales with the display.
class TConvertorForm : public QWidget, public meshbridge::TConversionHost {
  Q_OBJECT

 public:
  explicit TConvertorForm(QWidget* parent = nullptr);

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
  TStatusLabel* Label3;
  QCheckBox* Binary;
  QPushButton* HelpButton;

  // The unit normal of a triangle, as the writers compute it.
  meshbridge::vector3D CalculateNormal(meshbridge::vector3D p1, meshbridge::vector3D p2, meshbridge::vector3D p3) const;

  // The run's host operations.
  std::string InputName() override;
  std::string OutputName() override;
  bool BinaryChecked() override;
  void SetStatusText(std::string_view text) override;
  void Repaint() override;
  void SetCursor(meshbridge::TCursor cursor) override;
  meshbridge::TBoxResult MessageBox(std::string_view text, std::string_view caption, meshbridge::TBoxIcon icon,
                                    meshbridge::TBoxButtons buttons) override;

 public slots:
  void QuitButtonClick();
  void Edit1Change();
  void Button1Click();
  void Button2Click();
  void ConvertButtonClick();
  void HelpButtonClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;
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
  // The Convert button overlaps the status label's right edge, and the label stands
  // above the other controls. The label gives up what any control covers, so that the
  // controls show as designed and repainting the label, as every progress text does,
  // leaves them alone.
  void UncoverStatusLabel();
  // sets the text of Edit1, firing Edit1Change only when the text changes
  void SetInputName(const QString& name);

  std::vector<TPlacement> placements_;
  bool busy_ = false;
};
