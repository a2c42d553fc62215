#include "HelpMessage.h"

#include <QMessageBox>

QString HelpText() {
  return QStringLiteral(
      "This is a simple converter to enable OBJ files to be read into a modeller/slicer/3D printer that only reads "
      "STL files."
      "\n\nThe convertor assumes simple facet based OBJ files, with a single object definition. It may be confused by "
      "the restarting of vertex numbering and relative numbering that can occur in more complex files. It has been "
      "tested with a multi-object, relatively numbered file, but it may not work with all such files. It does not "
      "cater for parameter based OBJ files."
      "\nAll groups in the OBJ file are merged, and all materials & textures are ignored as the STL file format cannot "
      "handle them."
      "\nFacets with more than 4 vertices are split into triangles fanned out from their first vertex."
      "\n\nThe STL file may be created in binary or ASCII format."
      "\n\nTo use:\n\tSelect an input OBJ file.\n\tSelect an output STL file (the default name should be OK).\n\tTick "
      "(or untick) the 'Export Binary STL' checkbox.\n\tPress the 'Convert' button.\n\tWait until the 'Conversion "
      "Complete' message appears."
      "\n\nBinary STL files are marginally quicker to create (20-30% quicker) and are smaller (70-80% smaller), but "
      "are not human readable."
      "\n\nIf nothing appears to happen when you press the 'Convert' button, or a fault is reported, it is possible "
      "the first few lines of the OBJ file contain unprintable comment characters that confuse the simple file "
      "opening routine and cause it to close before reading anything significant. Use a text editor to remove those "
      "characters, and the conversion should then work."
      "\n\nMeshbridge 1.0.0.0 by Larchmere.");
}

void ShowHelpMessage(QWidget* parent) {
  QMessageBox box(QMessageBox::Information, QString::fromLatin1(kHelpCaption), HelpText(), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
