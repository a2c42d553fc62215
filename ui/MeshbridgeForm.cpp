#include "MeshbridgeForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSocketNotifier>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ConversionRun.h"
#include "ErrorDisplay.h"
#include "Errors.h"
#include "HelpMessage.h"
#include "LocalNumbers.h"
#include "ModelView.h"
#include "Normal.h"
#include "Process.h"
#include "SummaryText.h"

namespace {

constexpr int kClientWidth = 627;
constexpr int kClientHeight = 201;
constexpr int kFontPixels = 11;

// the Convert button's caption, between runs and during one
const QString kConvertCaption = QStringLiteral("&Convert");
const QString kCancelCaption = QStringLiteral("&Cancel");

// the choice of the units that stands for a scale factor of the user's own
const QString kOwnFactorItem = QStringLiteral("other (scale factor)");

// the progress bar's steps from an empty run to a whole one
constexpr int kProgressSteps = 1000;
// the height the 3D view opens with, and takes again when shown after being hidden
constexpr int kViewHeight = 360;

// A model whose largest side is outside this range, in millimetres, was probably made in another unit.
constexpr double kSmallestLikelySide = 1.0;
constexpr double kLargestLikelySide = 2000.0;
// The units a hint may name, the likeliest first: a model made in metres is the commonest mistake.
constexpr std::string_view kLikelyUnits[] = {"m", "mm", "cm", "in", "ft"};

// A click on Convert this soon after a run ended was meant for its Cancel, which the run's end overtook.
constexpr int kLateClickMs = 500;

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A failed run's file and reason, as its box, its summary and the list of several files' outcomes tell it:
// "part.obj: Floating point overflow". A run that failed before it could say which file (memory ran out) failed
// on its input; a file without a name is named for what it is.
QString FailureText(const TRunEnd& end) {
  const meshbridge::TConversionSummary& summary = end.Summary;
  const bool output = summary.Outcome == meshbridge::TOutcome::WriteFailed;
  const std::string& file = summary.FailedFile.empty() && !output ? end.Request.Input : summary.FailedFile;
  QString reason = FromUtf8(summary.FailureReason);
  if (reason.isEmpty() && summary.Error) reason = ErrorMessage(summary.Error);
  if (reason.isEmpty()) reason = FromUtf8(meshbridge::EOutOfMemory().what());
  return FromUtf8(file.empty() ? (output ? meshbridge::kUnnamedOutput : meshbridge::kUnnamedInput) : file) +
         QStringLiteral(": ") + reason;
}

// several files' names as the OBJ field shows them: each in quotation marks, a space between
QString QuotedNames(const QStringList& names) {
  QStringList quoted;
  for (const QString& name : names) quoted << QLatin1Char('"') + name + QLatin1Char('"');
  return quoted.join(QLatin1Char(' '));
}

// a file name for the engine, which takes names in UTF-8 on every system
std::string FileSystemName(const QString& name) { return name.toUtf8().toStdString(); }

}  // namespace

TConvertorForm::TConvertorForm(QWidget* parent, TConversionWorker* worker)
    : QWidget(parent), worker_(worker ? worker : new TConversionWorker) {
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
  auto makeEdit = [&](const char* name, QLabel* label, QRect designed) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    // the label's accelerator moves to the field, and a screen reader names the field by the label
    label->setBuddy(edit);
    // a file dropped on an edit box goes to the window, like any other drop
    edit->setAcceptDrops(false);
    // Enter in a field converts, as the Convert button does
    connect(edit, &QLineEdit::returnPressed, this, &TConvertorForm::ConvertButtonClick);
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

  // every control has an accelerator (Alt and the underlined letter) and a name for screen readers; a
  // button's name is its caption, a field's its label's
  Label1 = makeLabel("Label1", QStringLiteral("&OBJ File"), QRect(48, 44, 39, 13));
  Label1->adjustSize();
  Label2 = makeLabel("Label2", QStringLiteral("&STL File"), QRect(48, 84, 39, 13));
  Label2->adjustSize();
  Label3 = makeLabel("Label3", QString(), QRect(48, 148, 281, 45));
  Label3->setTextFormat(Qt::PlainText);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label3->setWordWrap(true);
  Label3->setAccessibleName(QStringLiteral("Status"));
  Edit1 = makeEdit("Edit1", Label1, QRect(112, 40, 393, 21));
  Button1 = makeButton("Button1", QStringLiteral("&Browse"), QRect(520, 32, 75, 33), &TConvertorForm::Button1Click);
  Button1->setAccessibleName(QStringLiteral("Browse for the OBJ file"));
  Edit2 = makeEdit("Edit2", Label2, QRect(112, 80, 393, 21));
  Button2 = makeButton("Button2", QStringLiteral("Bro&wse"), QRect(520, 72, 75, 33), &TConvertorForm::Button2Click);
  Button2->setAccessibleName(QStringLiteral("Browse for the STL file"));
  ConvertButton =
      makeButton("ConvertButton", kConvertCaption, QRect(328, 136, 75, 33), &TConvertorForm::ConvertButtonClick);
  QuitButton =
      makeButton("QuitButton", QStringLiteral("&Quit"), QRect(520, 136, 75, 33), &TConvertorForm::QuitButtonClick);
  Binary = new QCheckBox(QStringLiteral("&Export Binary STL"), this);
  Binary->setObjectName(QStringLiteral("Binary"));
  Binary->setChecked(true);
  Place(Binary, QRect(48, 120, 129, 17), TAnchor::Left);
  HelpButton =
      makeButton("HelpButton", QStringLiteral("&Help"), QRect(440, 136, 75, 33), &TConvertorForm::HelpButtonClick);

  MakeControlsBelow();

  // the output's name follows the input's; any other text in place of several files' names is one file again
  connect(Edit1, &QLineEdit::textChanged, this, &TConvertorForm::Edit1Change);
  // each field before its Browse button, then the choice, the controls below, then the buttons along the bottom
  QWidget* const tabOrder[] = {Edit1,    Button1, Edit2,         Button2,    Binary,    Units,
                               Scale,    YUp,     Summary,       HintButton, ShowView,  BedWidth,
                               BedDepth, View,    ConvertButton, HelpButton, QuitButton};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
  // the window opens on the first Browse button, as a new user's first step is to choose a file; Tab back reaches
  // the field
  Button1->setFocus();

  OpenDialog1 = new QFileDialog(this, QStringLiteral("Wavefront Object (OBJ) file to Convert"));
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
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

  // F1 and Ctrl+Q work during a run too; Escape stops a run
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, &TConvertorForm::HelpButtonClick);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
          &TConvertorForm::QuitButtonClick);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &TConvertorForm::CancelRun);
  if (const int descriptor = meshbridge::StopSignalDescriptor(); descriptor >= 0) {
    auto* stopSignal = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(stopSignal, &QSocketNotifier::activated, this, &TConvertorForm::StopSignalArrived);
  }
  // the runs go on the worker's thread, as Qt's worker-object examples do; a box the run needs is put up here,
  // the run waiting for its answer
  worker_->moveToThread(&workerThread_);
  connect(&workerThread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(this, &TConvertorForm::RunRequested, worker_, &TConversionWorker::Run);
  connect(worker_, &TConversionWorker::CursorChanged, this, &TConvertorForm::ShowCursor);
  connect(worker_, &TConversionWorker::BoxWanted, this, &TConvertorForm::AnswerBox, Qt::BlockingQueuedConnection);
  connect(worker_, &TConversionWorker::Finished, this, &TConvertorForm::RunEnded);
  // the bar goes once over all of several files
  connect(worker_, &TConversionWorker::ProgressChanged, this, [this](double fraction) {
    const double files = batch_.isEmpty() ? 1.0 : static_cast<double>(batch_.size());
    Progress->setValue(
        static_cast<int>(std::lround((static_cast<double>(batchIndex_) + fraction) / files * kProgressSteps)));
  });
  workerThread_.start();
  statusTimer_.setTimerType(Qt::PreciseTimer);
  connect(&statusTimer_, &QTimer::timeout, this, &TConvertorForm::ShowNewStatus);

  // the controls below take what room their layout asks for; smaller, the Convert button would cover the status
  // text and the controls below would be cut
  TakeLeastSize();
  // the view, when shown, opens larger than its least
  resize(kClientWidth,
         FittingHeight(minimumHeight() + (View->isVisibleTo(this) ? kViewHeight - View->minimumHeight() : 0)));
  if (const QScreen* display = screen()) move(display->availableGeometry().center() - rect().center());
}

void TConvertorForm::Place(QWidget* control, QRect designed, TAnchor anchor) {
  control->setGeometry(designed);
  placements_.push_back({control, designed, anchor});
}

void TConvertorForm::MakeControlsBelow() {
  below_ = new QWidget(this);
  below_->setObjectName(QStringLiteral("Below"));
  auto* grid = new QGridLayout(below_);
  // the seed's left edge, and the right margin of its buttons
  grid->setContentsMargins(48, 4, kClientWidth - 595, 12);

  UnitsLabel = new QLabel(QStringLiteral("&Units"), below_);
  UnitsLabel->setObjectName(QStringLiteral("UnitsLabel"));
  Units = new QComboBox(below_);
  Units->setObjectName(QStringLiteral("Units"));
  // a screen reader says the field's name, then its choice
  Units->setAccessibleName(QStringLiteral("Units"));
  for (const meshbridge::TModelUnit& unit : meshbridge::kModelUnits)
    Units->addItem(FromUtf8(unit.Symbol) + QStringLiteral(" (") + FromUtf8(unit.Name) + QLatin1Char(')'));
  Units->addItem(kOwnFactorItem);
  UnitsLabel->setBuddy(Units);
  ScaleLabel = new QLabel(QStringLiteral("Sca&le factor"), below_);
  ScaleLabel->setObjectName(QStringLiteral("ScaleLabel"));
  Scale = new QLineEdit(below_);
  Scale->setObjectName(QStringLiteral("Scale"));
  ScaleLabel->setBuddy(Scale);
  connect(Scale, &QLineEdit::returnPressed, this, &TConvertorForm::ConvertButtonClick);
  YUp = new QCheckBox(QStringLiteral("&Y axis is up"), below_);
  YUp->setObjectName(QStringLiteral("YUp"));
  YUp->setToolTip(QStringLiteral("Turns a model whose up axis is Y so that its up is Z: x, y, z becomes x, -z, y"));

  Progress = new QProgressBar(below_);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setAccessibleName(QStringLiteral("Progress"));
  Progress->setRange(0, kProgressSteps);
  Progress->setValue(0);

  Summary = new QPlainTextEdit(below_);
  Summary->setObjectName(QStringLiteral("Summary"));
  Summary->setAccessibleName(QStringLiteral("Summary"));
  Summary->setReadOnly(true);
  // Tab moves on from the summary, as from any other control
  Summary->setTabChangesFocus(true);
  Summary->setMinimumHeight(7 * fontMetrics().lineSpacing());

  Hint = new QLabel(below_);
  Hint->setObjectName(QStringLiteral("Hint"));
  Hint->setAccessibleName(QStringLiteral("Hint"));
  Hint->setTextFormat(Qt::PlainText);
  Hint->setWordWrap(true);
  HintButton = new QPushButton(below_);
  HintButton->setObjectName(QStringLiteral("HintButton"));
  HintButton->setAutoDefault(true);
  connect(HintButton, &QPushButton::clicked, this, &TConvertorForm::ConvertInHintedUnit);
  // the button keeps its room, hidden or not, so that nothing moves when a hint comes
  QSizePolicy keepRoom = HintButton->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  HintButton->setSizePolicy(keepRoom);
  HintButton->hide();

  grid->addWidget(UnitsLabel, 0, 0);
  grid->addWidget(Units, 0, 1);
  grid->addWidget(ScaleLabel, 0, 2);
  grid->addWidget(Scale, 0, 3);
  grid->addWidget(YUp, 0, 4);
  grid->setColumnStretch(5, 1);
  grid->addWidget(Progress, 1, 0, 1, 6);
  grid->addWidget(Summary, 2, 0, 1, 6);
  grid->setRowStretch(2, 1);
  // the hint's row is laid out on its own, so that a hint moves none of the controls above
  auto* hintRow = new QHBoxLayout;
  hintRow->addWidget(Hint, 1);
  hintRow->addWidget(HintButton);
  grid->addLayout(hintRow, 3, 0, 1, 6);
  belowGrid_ = grid;
  MakeView(grid);

  // the choices of the last use of the program
  const QSettings settings;
  const QString unit = settings.value(QStringLiteral("units"), QStringLiteral("mm")).toString();
  const auto known =
      std::find_if(std::begin(meshbridge::kModelUnits), std::end(meshbridge::kModelUnits),
                   [&unit](const meshbridge::TModelUnit& each) { return FromUtf8(each.Symbol) == unit; });
  Units->setCurrentIndex(known != std::end(meshbridge::kModelUnits)
                             ? static_cast<int>(known - std::begin(meshbridge::kModelUnits))
                         : unit == QStringLiteral("other") ? Units->count() - 1
                                                           : 0);
  Scale->setText(settings.value(QStringLiteral("scale"), QStringLiteral("1")).toString());
  YUp->setChecked(settings.value(QStringLiteral("yUp"), false).toBool());
  UnitsChosen();
  connect(Units, &QComboBox::currentIndexChanged, this, &TConvertorForm::UnitsChosen);
  connect(Units, &QComboBox::currentIndexChanged, this, &TConvertorForm::RememberChoices);
  connect(Scale, &QLineEdit::textEdited, this, &TConvertorForm::RememberChoices);
  connect(YUp, &QCheckBox::toggled, this, &TConvertorForm::RememberChoices);
}

void TConvertorForm::MakeView(QGridLayout* grid) {
  ShowView = new QCheckBox(QStringLiteral("Show 3D &view"), below_);
  ShowView->setObjectName(QStringLiteral("ShowView"));
  BedLabel = new QLabel(QStringLiteral("Be&d (mm)"), below_);
  BedLabel->setObjectName(QStringLiteral("BedLabel"));
  const auto makeSide = [this](const char* name, const QString& accessibleName) {
    auto* side = new QSpinBox(below_);
    side->setObjectName(QLatin1String(name));
    side->setAccessibleName(accessibleName);
    side->setRange(10, 10000);
    side->setAccelerated(true);
    return side;
  };
  BedWidth = makeSide("BedWidth", QStringLiteral("Bed width in millimetres"));
  BedLabel->setBuddy(BedWidth);
  BedTimes = new QLabel(QStringLiteral("x"), below_);
  BedTimes->setObjectName(QStringLiteral("BedTimes"));
  BedDepth = makeSide("BedDepth", QStringLiteral("Bed depth in millimetres"));
  View = ModelViewOrReason(below_);

  auto* viewRow = new QHBoxLayout;
  viewRow->addWidget(ShowView);
  viewRow->addSpacing(16);
  viewRow->addWidget(BedLabel);
  viewRow->addWidget(BedWidth);
  viewRow->addWidget(BedTimes);
  viewRow->addWidget(BedDepth);
  viewRow->addStretch(1);
  grid->addLayout(viewRow, 4, 0, 1, 6);
  grid->addWidget(View, 5, 0, 1, 6);

  const QSettings settings;
  BedWidth->setValue(settings.value(QStringLiteral("bedWidth"), 256).toInt());
  BedDepth->setValue(settings.value(QStringLiteral("bedDepth"), 256).toInt());
  ShowView->setChecked(settings.value(QStringLiteral("view"), true).toBool());
  if (TModelView* view = ModelView()) {
    const auto bedChanged = [this, view] { view->SetBedSize(QSizeF(BedWidth->value(), BedDepth->value())); };
    bedChanged();
    connect(BedWidth, &QSpinBox::valueChanged, this, bedChanged);
    connect(BedDepth, &QSpinBox::valueChanged, this, bedChanged);
  }
  connect(BedWidth, &QSpinBox::valueChanged, this, &TConvertorForm::RememberChoices);
  connect(BedDepth, &QSpinBox::valueChanged, this, &TConvertorForm::RememberChoices);
  connect(ShowView, &QCheckBox::toggled, this, &TConvertorForm::ViewShown);
  connect(ShowView, &QCheckBox::toggled, this, &TConvertorForm::RememberChoices);
  ArrangeForView(ShowView->isChecked());
}

void TConvertorForm::ArrangeForView(bool shown) {
  View->setVisible(shown);
  for (QWidget* control : std::initializer_list<QWidget*>{BedLabel, BedWidth, BedTimes, BedDepth})
    control->setEnabled(shown);
  // the view takes the room the window gives, the summary keeping its seven lines; without the view, the
  // summary takes it
  Summary->setMaximumHeight(shown ? Summary->minimumHeight() : QWIDGETSIZE_MAX);
  belowGrid_->setRowStretch(2, shown ? 0 : 1);
  belowGrid_->setRowStretch(5, shown ? 1 : 0);
}

TModelView* TConvertorForm::ModelView() const { return qobject_cast<TModelView*>(View); }

void TConvertorForm::ViewShown(bool shown) {
  if (shown == View->isVisibleTo(this)) return;
  // hidden, the window gives back the view's room; shown again, it takes the room the view opens with
  const int spacing = std::max(0, belowGrid_->verticalSpacing());
  const int before = height();
  const int change = shown ? kViewHeight + spacing : -(View->height() + spacing);
  ArrangeForView(shown);
  TakeLeastSize();
  if (!isMaximized() && !isFullScreen()) resize(width(), FittingHeight(before + change));
}

void TConvertorForm::TakeLeastSize() {
  setMinimumSize(kClientWidth, kClientHeight + below_->minimumSizeHint().height());
}

int TConvertorForm::FittingHeight(int wanted) const {
  // as far as the screen has room, less a title bar's, and never below the least
  if (const QScreen* display = screen()) wanted = std::min(wanted, display->availableGeometry().height() - 40);
  return std::max(wanted, minimumHeight());
}

void TConvertorForm::UnitsChosen() { Scale->setEnabled(!Running() && Units->currentIndex() == Units->count() - 1); }

void TConvertorForm::RememberChoices() const {
  QSettings settings;
  const int unit = Units->currentIndex();
  settings.setValue(QStringLiteral("units"), unit == Units->count() - 1
                                                 ? QStringLiteral("other")
                                                 : FromUtf8(meshbridge::kModelUnits[unit].Symbol));
  settings.setValue(QStringLiteral("scale"), Scale->text());
  settings.setValue(QStringLiteral("yUp"), YUp->isChecked());
  settings.setValue(QStringLiteral("view"), ShowView->isChecked());
  settings.setValue(QStringLiteral("bedWidth"), BedWidth->value());
  settings.setValue(QStringLiteral("bedDepth"), BedDepth->value());
}

std::optional<meshbridge::TModelTransform> TConvertorForm::ChosenTransform() {
  meshbridge::TModelTransform transform;
  transform.YUp = YUp->isChecked();
  const int unit = Units->currentIndex();
  if (unit < Units->count() - 1) {
    transform.Scale = meshbridge::kModelUnits[unit].Millimetres;
    return transform;
  }
  bool number = false;
  transform.Scale = Scale->text().trimmed().toDouble(&number);
  if (!number || !std::isfinite(transform.Scale) || !(transform.Scale > 0)) {
    Label3->setText(QStringLiteral("The scale factor must be a positive number."));
    return std::nullopt;
  }
  return transform;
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
  below_->setGeometry(0, kClientHeight, event->size().width(), event->size().height() - kClientHeight);
  QWidget::resizeEvent(event);
}

meshbridge::vector3D TConvertorForm::CalculateNormal(meshbridge::vector3D p1, meshbridge::vector3D p2,
                                                     meshbridge::vector3D p3) const {
  return meshbridge::CalculateNormal(p1, p2, p3);
}

void TConvertorForm::ShowCursor(bool busy) {
  if (busy == busyCursor_) return;
  if (busy)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
  busyCursor_ = busy;
}

void TConvertorForm::AnswerBox(const QString& text, const QString& caption, meshbridge::TBoxIcon icon,
                               meshbridge::TBoxButtons buttons, meshbridge::TBoxResult* answer) {
  // the box stands over the status the run has reached
  ShowNewStatus();
  QMessageBox box(
      icon == meshbridge::TBoxIcon::Error ? QMessageBox::Critical : QMessageBox::Information, caption, text,
      buttons == meshbridge::TBoxButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  *answer = box.exec() == QMessageBox::Ok ? meshbridge::TBoxResult::Ok : meshbridge::TBoxResult::Cancel;
}

void TConvertorForm::QuitButtonClick() { close(); }

void TConvertorForm::Edit1Change() {
  // the names of several files stand for themselves, each STL going beside its OBJ, as long as the field shows
  // them; any other text, typed or set by an assistive tool or the program, names one file again
  if (!batch_.isEmpty()) {
    if (Edit1->text() != QuotedNames(batch_)) ForgetBatch();
    return;
  }
  Edit2->setText(QString::fromStdString(meshbridge::DeriveOutputName(Edit1->text().toStdString())));
}

void TConvertorForm::SetInputName(const QString& name) { SetInputNames({name}); }

void TConvertorForm::SetInputNames(const QStringList& names) {
  if (names.size() <= 1) {
    ForgetBatch();
    if (!names.isEmpty() && Edit1->text() != names.constFirst()) Edit1->setText(names.constFirst());
    return;
  }
  batch_ = names;
  Edit1->setText(QuotedNames(names));
  Edit2->clear();
  Edit2->setPlaceholderText(QStringLiteral("Each STL file beside its OBJ file"));
  Edit2->setEnabled(false);
  Button2->setEnabled(false);
}

void TConvertorForm::ForgetBatch() {
  if (batch_.isEmpty()) return;
  batch_.clear();
  Edit2->setPlaceholderText(QString());
  Edit2->setEnabled(!Running());
  Button2->setEnabled(!Running());
  Edit1Change();
}

void TConvertorForm::StartInInputFolder(QFileDialog* dialog) const {
  if (Edit1->text().isEmpty()) return;
  const QFileInfo input(Edit1->text());
  if (input.absoluteDir().exists()) dialog->setDirectory(input.absolutePath());
}

void TConvertorForm::Button1Click() {
  StartInInputFolder(OpenDialog1);
  if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty())
    SetInputNames(OpenDialog1->selectedFiles());
}

void TConvertorForm::Button2Click() {
  StartInInputFolder(SaveDialog1);
  if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty())
    Edit2->setText(SaveDialog1->selectedFiles().constFirst());
}

void TConvertorForm::ConvertButtonClick() {
  if (Running())
    CancelRun();
  else if (!runEnded_.isValid() || runEnded_.elapsed() >= kLateClickMs)
    StartRun();
}

void TConvertorForm::StartRun() {
  const std::optional<meshbridge::TModelTransform> transform = ChosenTransform();
  if (!transform) return;
  transform_ = *transform;
  batchDone_.clear();
  batchConverted_ = 0;
  Progress->setValue(0);
  Summary->clear();
  Hint->clear();
  HintButton->hide();
  running_ = true;
  ShowBusy(true);
  RequestRun(0);
  // at most one new status text per frame of the screen
  const qreal frameRate = screen() && screen()->refreshRate() > 0 ? screen()->refreshRate() : 60;
  statusTimer_.start(static_cast<int>(std::ceil(1000 / frameRate)));
}

void TConvertorForm::RequestRun(qsizetype index) {
  TRunRequest request;
  if (batch_.isEmpty()) {
    request.Input = FileSystemName(Edit1->text());
    request.Output = FileSystemName(Edit2->text());
  } else {
    request.Input = FileSystemName(batch_.at(index));
    request.Output = meshbridge::DeriveOutputName(request.Input);
    Summary->setPlainText((batchDone_ + QStringList{QStringLiteral("Converting %1 of %2: %3")
                                                        .arg(index + 1)
                                                        .arg(batch_.size())
                                                        .arg(QFileInfo(batch_.at(index)).fileName())})
                              .join(QLatin1Char('\n')));
  }
  request.Binary = Binary->isChecked();
  request.Transform = transform_;
  // the triangles are kept only for a view that shows them
  request.KeepMesh = ModelView() && ShowView->isChecked();
  batchIndex_ = index;
  worker_->ClearStop();
  emit RunRequested(request);
}

void TConvertorForm::CancelRun() {
  if (Running()) worker_->Stop();
}

void TConvertorForm::RunEnded(const TRunEnd& end) {
  // The view shows what the run wrote; nothing, when it wrote nothing. Of several files, it shows the last one
  // written. A run while the view was hidden kept nothing to show: no older model stays, and a run that wrote its
  // file has the view say why it shows none.
  if (TModelView* view = ModelView()) {
    const bool keptNothing = !end.Request.KeepMesh;
    if (end.Mesh)
      view->ShowMesh(end.Mesh);
    else if (keptNothing || batch_.isEmpty())
      view->ShowMesh(nullptr,
                     keptNothing && meshbridge::Succeeded(end.Summary.Outcome)
                         ? QStringLiteral("Converted while the view was hidden: convert again to see the model")
                         : QString());
  }
  if (!batch_.isEmpty()) {
    // a file of several: its outcome joins the list, and the next file goes on unless the user stopped them
    batchDone_ << BatchLine(end);
    if (meshbridge::Succeeded(end.Summary.Outcome)) ++batchConverted_;
    const bool stopped = end.Summary.Outcome == meshbridge::TOutcome::Cancelled || closeAfterRun_;
    if (!stopped && batchIndex_ + 1 < batch_.size()) {
      RequestRun(batchIndex_ + 1);
      return;
    }
    statusTimer_.stop();
    ShowNewStatus();
    batchDone_ << QStringLiteral("%1 of %2 files converted").arg(batchConverted_).arg(batch_.size());
    // every file has had its turn, whatever became of it; stopped, the bar stays where the files were stopped
    if (!stopped) Progress->setValue(kProgressSteps);
    Summary->setPlainText(batchDone_.join(QLatin1Char('\n')));
  } else {
    statusTimer_.stop();
    ShowNewStatus();
    ShowSummary(end);
    ShowOutcome(end);
  }
  running_ = false;
  ShowBusy(false);
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    close();
  }
}

void TConvertorForm::ShowOutcome(const TRunEnd& end) {
  const meshbridge::TConversionSummary& summary = end.Summary;
  const std::vector<std::string> warnings = meshbridge::WarningTexts(summary.Warnings);
  const bool failed =
      summary.Outcome == meshbridge::TOutcome::ReadFailed || summary.Outcome == meshbridge::TOutcome::WriteFailed;
  if (failed && !end.BoxShown) {
    // every failure is shown with its file and reason, unless the run's own box has told of it; the warnings,
    // which end in ")", gain no period
    QString message = ErrorBoxText(FailureText(end));
    if (!warnings.empty())
      message += QStringLiteral("\n\n") + WarningsText(QStringLiteral("Found in the OBJ file:"), warnings);
    RunHandler([&message] { ShowError(message); });
  }
}

QString TConvertorForm::BatchLine(const TRunEnd& end) const {
  const meshbridge::TConversionSummary& summary = end.Summary;
  const QString input = QFileInfo(batch_.at(batchIndex_)).fileName();
  if (summary.Outcome == meshbridge::TOutcome::Cancelled) return input + QStringLiteral(": cancelled, nothing written");
  if (!meshbridge::Succeeded(summary.Outcome)) return input + QStringLiteral(": ") + FailureText(end);
  QString line =
      QFileInfo(FromUtf8(end.Request.Output)).fileName() +
      QStringLiteral(": %1 triangle%2").arg(summary.TriangleCount).arg(summary.TriangleCount == 1 ? "" : "s");
  if (const std::optional<std::string> size = meshbridge::ExtentText(summary))
    line += QStringLiteral(", ") + WithUserDecimals(FromUtf8(*size)) + QStringLiteral(" mm");
  const std::size_t warnings = meshbridge::WarningTexts(summary.Warnings).size() + summary.OutputWarnings.size();
  if (warnings > 0) line += QStringLiteral(", %1 kinds of warning").arg(warnings);
  return line;
}

void TConvertorForm::ShowSummary(const TRunEnd& end) {
  const meshbridge::TConversionSummary& summary = end.Summary;
  QStringList lines;
  const std::optional<std::string> size = meshbridge::ExtentText(summary);
  if (meshbridge::Succeeded(summary.Outcome)) {
    lines << QFileInfo(FromUtf8(end.Request.Output)).fileName() + QStringLiteral(": ") +
                 FromUtf8(meshbridge::CountsText(summary));
    if (size) lines << QStringLiteral("Size: ") + WithUserDecimals(FromUtf8(*size)) + QStringLiteral(" mm");
    lines << QStringLiteral("Time: %1 seconds").arg(WithUserDecimals(QString::number(end.Seconds, 'f', 3)));
  } else {
    Progress->setValue(0);
    if (summary.Outcome != meshbridge::TOutcome::Cancelled) lines << FailureText(end);
  }
  for (const std::string& warning : meshbridge::WarningTexts(summary.Warnings))
    lines << QStringLiteral("Warning: ") + FromUtf8(warning);
  // how the STL was written, said of it whether or not the run went on to the end
  for (const std::string& warning : summary.OutputWarnings) lines << QStringLiteral("Warning: ") + FromUtf8(warning);
  Summary->setPlainText(lines.join(QLatin1Char('\n')));

  // a model far smaller or larger than anything printed was probably made in another unit: the first unit that
  // would give it a likely size is offered, metres first, the commonest mistake
  hintedUnit_ = -1;
  const meshbridge::TModelExtent& extent = summary.Extent;
  const double largest = std::max({extent.X, extent.Y, extent.Z});
  if (!size || !meshbridge::Succeeded(summary.Outcome) || !(largest > 0) ||
      (largest >= kSmallestLikelySide && largest <= kLargestLikelySide))
    return;
  const double made = largest / end.Request.Transform.Scale;
  for (const std::string_view symbol : kLikelyUnits) {
    const auto unit =
        static_cast<int>(std::find_if(std::begin(meshbridge::kModelUnits), std::end(meshbridge::kModelUnits),
                                      [symbol](const meshbridge::TModelUnit& each) { return each.Symbol == symbol; }) -
                         std::begin(meshbridge::kModelUnits));
    const double likely = made * meshbridge::kModelUnits[unit].Millimetres;
    if (meshbridge::kModelUnits[unit].Millimetres == end.Request.Transform.Scale || likely < kSmallestLikelySide ||
        likely > kLargestLikelySide)
      continue;
    hintedUnit_ = unit;
    break;
  }
  const QString sizeSentence =
      QStringLiteral("The model is ") + WithUserDecimals(FromUtf8(*size)) + QStringLiteral(" mm.");
  if (hintedUnit_ < 0) {
    Hint->setText(sizeSentence + (largest < kSmallestLikelySide
                                      ? QStringLiteral(" Smaller than a printer can make.")
                                      : QStringLiteral(" Larger than most printers can make.")));
    return;
  }
  const QString name = FromUtf8(meshbridge::kModelUnits[hintedUnit_].Name);
  Hint->setText(sizeSentence + QStringLiteral(" Made in ") + name + QStringLiteral("?"));
  HintButton->setText(QStringLiteral("Co&nvert in ") + name);
  HintButton->setAccessibleName(QStringLiteral("Convert in ") + name);
  HintButton->show();
}

void TConvertorForm::ConvertInHintedUnit() {
  if (hintedUnit_ < 0 || Running()) return;
  Units->setCurrentIndex(hintedUnit_);
  StartRun();
}

void TConvertorForm::ShowBusy(bool busy) {
  if (busy) focusBeforeRun_ = focusWidget();
  for (QWidget* control :
       std::initializer_list<QWidget*>{Edit1, Edit2, Button1, Button2, Binary, HelpButton, Units, YUp, HintButton})
    control->setEnabled(!busy);
  // the output's name is no choice while several files go beside their OBJ files
  Edit2->setEnabled(!busy && batch_.isEmpty());
  Button2->setEnabled(!busy && batch_.isEmpty());
  UnitsChosen();
  ConvertButton->setText(busy ? kCancelCaption : kConvertCaption);
  if (!busy) runEnded_.start();
  if (!busy && focusBeforeRun_) focusBeforeRun_->setFocus(Qt::OtherFocusReason);
}

void TConvertorForm::ShowNewStatus() {
  if (const std::optional<QString> text = worker_->TakeStatus()) Label3->setText(*text);
}

void TConvertorForm::closeEvent(QCloseEvent* event) {
  if (!Running()) {
    QWidget::closeEvent(event);
    return;
  }
  // the run stops first; the window closes when its worker has ended
  closeAfterRun_ = true;
  CancelRun();
  event->ignore();
}

void TConvertorForm::StopSignalArrived() {
  // the signal's descriptor stays readable: one close is enough
  if (auto* notifier = qobject_cast<QSocketNotifier*>(sender())) notifier->setEnabled(false);
  for (QWidget* box = QApplication::activeModalWidget(); box && box->close(); box = QApplication::activeModalWidget()) {
  }
  close();
}

TConvertorForm::~TConvertorForm() {
  worker_->Stop();
  // the run asks for no box from here on, and a box it waits for, not yet shown, is dropped, which answers it
  // with Cancel; the run then sees the stop
  disconnect(worker_, &TConversionWorker::BoxWanted, this, nullptr);
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
  workerThread_.quit();
  workerThread_.wait();
  if (busyCursor_) QApplication::restoreOverrideCursor();
}

void TConvertorForm::HelpButtonClick() { ShowHelpMessage(this); }

// A file is taken only between runs: during one the names stand for the run and are disabled.
void TConvertorForm::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!Running() && !urls.isEmpty() && urls.constFirst().isLocalFile()) event->acceptProposedAction();
}

void TConvertorForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (Running() || urls.isEmpty() || !urls.constFirst().isLocalFile()) return;
  // only OBJ files are taken: a drop that missed its window, or a wrong file, is refused with a word
  QStringList names;
  QStringList refused;
  for (const QUrl& url : urls) {
    const QString name = url.toLocalFile();
    if (url.isLocalFile() && QFileInfo(name).suffix().compare(QStringLiteral("obj"), Qt::CaseInsensitive) == 0)
      names << name;
    else
      refused << QFileInfo(name).fileName();
  }
  if (!refused.isEmpty()) Label3->setText(QStringLiteral("Not an OBJ file: ") + refused.join(QStringLiteral(", ")));
  if (names.isEmpty()) return;
  SetInputNames(names);
  event->acceptProposedAction();
}
