#include "MeshbridgeForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegion>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>

#include "ConversionRun.h"
#include "ErrorDisplay.h"
#include "HelpMessage.h"
#include "Normal.h"
#include "StatusLabel.h"

namespace {

constexpr int kClientWidth = 627;
constexpr int kClientHeight = 201;
constexpr int kFontPixels = 11;

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// a file name as the file system spells it
std::string FileSystemName(const QString& name) { return QFile::encodeName(name).toStdString(); }

}  // namespace

TConvertorForm::TConvertorForm(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Wavefront Object (OBJ) to Stereolithography (STL) Converter"));
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
  font.setPixelSize(kFontPixels);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setAcceptDrops(true);

  auto makeLabel = [&](const char* name, const QString& caption, QRect designed) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(QLatin1String(name));
    Place(label, designed, TAnchor::Left);
    return label;
  };
  auto makeEdit = [&](const char* name, QRect designed) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setFocusPolicy(Qt::ClickFocus);
    // a file dropped on an edit box goes to the window, like any other drop
    edit->setAcceptDrops(false);
    Place(edit, designed, TAnchor::LeftRight);
    return edit;
  };
  auto makeButton = [&](const char* name, const QString& caption, QRect designed, void (TConvertorForm::*click)()) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    // Enter presses the button that has the focus, as the space bar does
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, click);
    Place(button, designed, TAnchor::Right);
    return button;
  };

  Label1 = makeLabel("Label1", QStringLiteral("OBJ File"), QRect(48, 44, 39, 13));
  Label1->adjustSize();
  Label2 = makeLabel("Label2", QStringLiteral("STL File"), QRect(48, 84, 39, 13));
  Label2->adjustSize();
  Label3 = new TStatusLabel(this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Place(Label3, QRect(48, 148, 281, 45), TAnchor::Left);
  // the status label fills in the window's background itself, so that repainting it leaves the window alone
  Label3->setBackgroundRole(backgroundRole());
  Label3->setAutoFillBackground(true);
  Edit1 = makeEdit("Edit1", QRect(112, 40, 393, 21));
  Button1 = makeButton("Button1", QStringLiteral("Browse"), QRect(520, 32, 75, 33), &TConvertorForm::Button1Click);
  Edit2 = makeEdit("Edit2", QRect(112, 80, 393, 21));
  Button2 = makeButton("Button2", QStringLiteral("Browse"), QRect(520, 72, 75, 33), &TConvertorForm::Button2Click);
  ConvertButton = makeButton("ConvertButton", QStringLiteral("Convert"), QRect(328, 136, 75, 33),
                             &TConvertorForm::ConvertButtonClick);
  QuitButton =
      makeButton("QuitButton", QStringLiteral("Quit"), QRect(520, 136, 75, 33), &TConvertorForm::QuitButtonClick);
  Binary = new QCheckBox(QStringLiteral("Export Binary STL"), this);
  Binary->setObjectName(QStringLiteral("Binary"));
  Binary->setChecked(true);
  Binary->setFocusPolicy(Qt::ClickFocus);
  Place(Binary, QRect(48, 120, 129, 17), TAnchor::Left);
  HelpButton =
      makeButton("HelpButton", QStringLiteral("Help"), QRect(440, 136, 75, 33), &TConvertorForm::HelpButtonClick);

  connect(Edit1, &QLineEdit::textChanged, this, &TConvertorForm::Edit1Change);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, ConvertButton);
  setTabOrder(ConvertButton, HelpButton);
  setTabOrder(HelpButton, QuitButton);
  Button1->setFocus();

  OpenDialog1 = new QFileDialog(this, QStringLiteral("Wavefront Object (OBJ) file to Convert"));
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setNameFilters({QStringLiteral("Wavefront Object (*.obj)"), QStringLiteral("All Files (*)")});
  OpenDialog1->setDefaultSuffix(QStringLiteral("obj"));

  SaveDialog1 = new QFileDialog(this, QStringLiteral("Destination Stereolithography (STL) file"));
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setNameFilters({QStringLiteral("Stereolithography Files (*.stl)"), QStringLiteral("All Files (*)")});
  SaveDialog1->setDefaultSuffix(QStringLiteral("stl"));
  // a run replaces an existing output without asking
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

  // the status label stands above the other controls, so that a repaint of it has no control above it to weigh,
  // and its mask leaves every control it overlaps uncovered
  Label3->raise();
  resize(kClientWidth, kClientHeight);
  UncoverStatusLabel();
  if (const QScreen* display = screen()) move(display->availableGeometry().center() - rect().center());
}

void TConvertorForm::Place(QWidget* control, QRect designed, TAnchor anchor) {
  control->setGeometry(designed);
  placements_.push_back({control, designed, anchor});
}

void TConvertorForm::resizeEvent(QResizeEvent* event) {
  // anchored edges keep their distance from the right edge of the client area
  const int widening = event->size().width() - kClientWidth;
  for (const TPlacement& placement : placements_) {
    QRect place = placement.Control->geometry();
    if (placement.Anchor == TAnchor::LeftRight) place.setWidth(std::max(0, placement.Designed.width() + widening));
    if (placement.Anchor == TAnchor::Right) place.moveLeft(placement.Designed.left() + widening);
    placement.Control->setGeometry(place);
  }
  UncoverStatusLabel();
  QWidget::resizeEvent(event);
}

void TConvertorForm::UncoverStatusLabel() {
  QRegion uncovered(Label3->rect());
  for (const QObject* child : children()) {
    const auto* control = qobject_cast<const QWidget*>(child);
    if (control && control != Label3 && !control->isWindow() && !control->isHidden())
      uncovered -= control->geometry().translated(-Label3->pos());
  }
  Label3->SetUncovered(uncovered == QRegion(Label3->rect()) ? QRegion() : uncovered);
}

meshbridge::vector3D TConvertorForm::CalculateNormal(meshbridge::vector3D p1, meshbridge::vector3D p2,
                                                     meshbridge::vector3D p3) const {
  return meshbridge::CalculateNormal(p1, p2, p3);
}

std::string TConvertorForm::InputName() { return FileSystemName(Edit1->text()); }

std::string TConvertorForm::OutputName() { return FileSystemName(Edit2->text()); }

bool TConvertorForm::BinaryChecked() { return Binary->isChecked(); }

void TConvertorForm::SetStatusText(std::string_view text) { Label3->setText(FromUtf8(text)); }

// only the status label changes while a run goes on: repainting it alone, and of it only the lines of its text,
// puts the new text on the screen at a fraction of the cost of the whole window
void TConvertorForm::Repaint() { Label3->RepaintText(); }

void TConvertorForm::SetCursor(meshbridge::TCursor cursor) {
  const bool busy = cursor == meshbridge::TCursor::crHourGlass;
  if (busy == busy_) return;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
  busy_ = busy;
}

meshbridge::TBoxResult TConvertorForm::MessageBox(std::string_view text, std::string_view caption,
                                                  meshbridge::TBoxIcon icon, meshbridge::TBoxButtons buttons) {
  QMessageBox box(
      icon == meshbridge::TBoxIcon::Error ? QMessageBox::Critical : QMessageBox::Information, FromUtf8(caption),
      FromUtf8(text),
      buttons == meshbridge::TBoxButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Ok ? meshbridge::TBoxResult::Ok : meshbridge::TBoxResult::Cancel;
}

void TConvertorForm::QuitButtonClick() { close(); }

void TConvertorForm::Edit1Change() {
  Edit2->setText(QString::fromStdString(meshbridge::DeriveOutputName(Edit1->text().toStdString())));
}

void TConvertorForm::SetInputName(const QString& name) {
  if (Edit1->text() != name) Edit1->setText(name);
}

void TConvertorForm::Button1Click() {
  if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty())
    SetInputName(OpenDialog1->selectedFiles().constFirst());
}

void TConvertorForm::Button2Click() {
  if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty())
    Edit2->setText(SaveDialog1->selectedFiles().constFirst());
}

void TConvertorForm::ConvertButtonClick() {
  RunHandler([&] {
    // the status label has the rows below its progress texts back before the verdict is painted, or an error shown
    const auto takeWholeLabel = qScopeGuard([&] { Label3->TakeWholeLabel(); });
    meshbridge::RunConversion(*this);
  });
}

void TConvertorForm::HelpButtonClick() { ShowHelpMessage(this); }

void TConvertorForm::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.constFirst().isLocalFile()) event->acceptProposedAction();
}

void TConvertorForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.constFirst().isLocalFile()) return;
  SetInputName(urls.constFirst().toLocalFile());
  event->acceptProposedAction();
}
