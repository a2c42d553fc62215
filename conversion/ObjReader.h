#pragma once

// Reading the vertex and facet lines of an OBJ text into the mesh tables, and
// counting what the STL will not get (TInputWarnings).

#include "ConversionHost.h"
#include "MeshTables.h"
#include "ObjLines.h"
#include "Warnings.h"

namespace meshbridge {

// Reads the vertex and facet lines of objLines into mesh, in two passes, each
// over only the part of the text where the load found those lines and each on
// two threads where they are many. Every other line (texture coordinates,
// normals, groups, objects, materials, comments...) is passed over. What a line
// is, its keyword and its fields: ObjLines.h.
//
// Vertex line: the first three fields are x, y and z as TextToDouble reads them,
// a missing one 0; later fields are ignored. Vertex line k fills slot k.
//
// Facet line: each field is a corner, numbered by its first run of digits and
// negative when the field begins with "-" ("7/2/5" is 7, "-2//1" is -2). A
// positive number n is the n-th vertex line of the file, -m the m-th vertex line
// counting back from the facet line. A field whose number reads as 0, that has no
// digits, whose number lies beyond 2147483647 or counts back past the first vertex
// line is TMeshTables::kBadCorner, its text kept for the error. Numbers are not
// checked against the vertices here: the writers do that.
//
// Returns what the STL will not get of the input (Warnings.h): the elements the
// load found, the coordinates that are no number in full (TextToDouble's reading
// Filtered or Fallback) and the facet lines of fewer than 3 corners.
//
// Progress goes to host through ShowStatus, the texts in the order one thread
// would show them. Throws the first error in file order: EOverflow for a
// coordinate beyond the double range, ERangeError when a count exceeds the
// tables, EFOpenError when the file cannot be read again or has changed.
// progress learns how far both passes together have gone, by the bytes of their lines.
TInputWarnings ReadObjMesh(const TObjLines& objLines, TMeshTables& mesh, TConversionHost& host,
                           const TStepProgress& progress = {});

}  // namespace meshbridge
