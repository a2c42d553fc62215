#include "HelpMessage.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "ErrorDisplay.h"

namespace {

// the widest the text runs, in average characters, and the share of the screen's available area the box may take
constexpr int kLineCharacters = 80;
constexpr int kScreenPercent = 90;

}  // namespace

QString HelpText() {
  return QStringLiteral(
      "This is a simple converter to enable OBJ files to be read into a modeller/slicer/3D printer that only reads "
      "STL files."
      "\n\nThe convertor reads facet based OBJ files, with any number of object definitions. Vertex numbers follow "
      "the OBJ rules: they count on through the whole file, across objects, and negative (relative) numbers count "
      "back from the facet that uses them. It has been tested with multi-object and relatively numbered files. It "
      "does not cater for parameter based OBJ files."
      "\nAll groups in the OBJ file are merged, and all materials & textures are ignored as the STL file format cannot "
      "handle them."
      "\nFacets with 4 or more vertices are split into triangles fanned out from their first vertex, or, where that "
      "fan would fold over itself on a concave facet, by ear clipping, which keeps every triangle inside the facet. "
      "A concave facet too large to clip (a comb of a few hundred teeth, a star of tens of thousands of corners) is "
      "fanned all the same, and folds; the summary warns of it."
      "\n\nThe STL file may be created in binary or ASCII format. An existing STL file of the same name is "
      "replaced."
      "\n\nSTL files carry no unit, and slicers read them in millimetres. Choose the unit the model was made in "
      "(mm, cm, m, in or ft), or a scale factor of your own, and its coordinates become millimetres. Tick 'Y axis "
      "is up' for a model whose up axis is Y, and it is turned so that its up is Z. Both choices are remembered. "
      "After a run the summary gives the model's size; a size no printer makes comes with a hint and a button "
      "that converts again in the likely unit."
      "\n\nBelow, the 3D view shows the triangles written, at their size in millimetres, standing on a print "
      "bed as a slicer would place them: a grid of 10 mm squares within the bed's outline, which turns red when the "
      "model does not fit; the model's size is written in its lower left. Faces seen from the back, where a facet "
      "is flipped or missing, are orange. Drag to turn the model, drag with the middle button or with Shift to "
      "move it, and turn the wheel to zoom toward the pointer. Double-click or Home fits the model in the view; F, T "
      "and S (or 1, 7 and 3) show it from the front, the top and the right side; the arrow keys turn it, + and - "
      "zoom. Set the bed's width and depth beside 'Show 3D view', which hides the view (a file converted while it "
      "is hidden is seen only once converted again). Both are remembered."
      "\n\nTo use:\n\tSelect an input OBJ file, or drop it on the window.\n\tSelect an output STL file (the "
      "default name should be OK).\n\tTick (or untick) the 'Export Binary STL' checkbox, and choose the units.\n\t"
      "Press the 'Convert' button, or Enter.\n\tWait until the 'Conversion Complete' message appears; 'Cancel' "
      "or Escape stops the conversion and leaves no file."
      "\n\nSeveral OBJ files may be selected or dropped at once: each is converted in turn to the STL file beside "
      "it, and the summary lists what became of each. Cancel stops them; the files already converted stay."
      "\n\nEvery control can be reached with Tab, or with Alt and its underlined letter."
      "\n\nBinary STL files are quicker to create (about half the time of ASCII on large files) and are smaller (about "
      "78% smaller), but are not human readable."
      "\n\nThe summary also says what the STL file does not get of the OBJ file: coordinates that are not numbers, "
      "facet corners that are not plain vertex numbers (read by their first digits), facets of fewer than 3 "
      "corners, concave facets fanned because they are too large to clip, byte order marks inside the text (as "
      "files joined together leave them), and lines, points, curves and surfaces, which STL cannot hold."
      "\n\nIf the conversion fails, or is reported as probably faulty, read the status message and any fault "
      "reported: they name the problem. Unprintable characters in comments do no harm, but the text of an OBJ file "
      "ends at its first null character, so a file saved as UTF-16 without a byte order mark, or one that is not "
      "text at all, reads as empty or nearly empty. Save it as plain text (ASCII or UTF-8) in a text editor, and the "
      "conversion should then work."
      "\n\nMeshbridge 1.0.0.0 by Larchmere.");
}

void ShowHelpMessage(QWidget* parent) {
  QDialog box(parent);
  box.setObjectName(QStringLiteral("HelpBox"));
  box.setWindowTitle(ApplicationTitle(QCoreApplication::applicationFilePath()));
  QStyle* style = box.style();
  auto* icon = new QLabel(&box);
  icon->setObjectName(QStringLiteral("HelpIcon"));
  const int iconSize = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
  icon->setPixmap(style->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, &box).pixmap(iconSize));
  auto* text = new QLabel(HelpText());
  text->setObjectName(QStringLiteral("HelpText"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* scroll = new QScrollArea(&box);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  auto* layout = new QGridLayout(&box);
  layout->addWidget(icon, 0, 0, Qt::AlignTop);
  layout->addWidget(scroll, 0, 1);
  layout->addWidget(buttons, 1, 0, 1, 2);
  layout->activate();

  // the text as wide as a line of kLineCharacters and as tall as it runs, within the screen's available area:
  // the text scrolls when it is taller
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen->availableGeometry();
  const int scrollBar = scroll->verticalScrollBar()->sizeHint().width();
  const QSize around = box.sizeHint() - scroll->sizeHint();
  const int widest = available.width() * kScreenPercent / 100;
  const int tallest = available.height() * kScreenPercent / 100;
  const int textWidth = std::max(
      1, std::min(text->fontMetrics().averageCharWidth() * kLineCharacters, widest - around.width() - scrollBar));
  box.resize(std::min(widest, around.width() + textWidth + scrollBar),
             std::min(tallest, around.height() + text->heightForWidth(textWidth)));
  box.exec();
}
