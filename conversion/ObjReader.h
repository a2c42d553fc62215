#pragma once

#include "ConversionHost.h"
#include "MeshTables.h"
#include "ObjLines.h"

namespace meshbridge {

// Reads the vertex and facet lines of objLines into mesh, in four passes: count
// the vertex lines, read the vertices, count the facet lines, read the facets.
// Every other line (texture coordinates, normals, groups, objects, materials,
// comments...) is passed over.
//
// A line is trimmed of blanks and control characters at both ends; its keyword
// is "v" or "f" in either case, alone or followed by a space or a tab, and its
// fields are separated by runs of spaces and tabs. A line whose last character
// is a backslash continues on the next line, the two joined by one space.
//
// On both kinds of line, a field that begins with "#" and everything after it
// are a comment.
//
// Vertex line: the first three fields are x, y and z as TextToDouble reads them,
// a missing one 0; later fields are ignored. Vertex line k fills slot k.
//
// Facet line: each field is a corner, numbered by its first run of digits and
// negative when the field begins with "-" ("7/2/5" is 7, "-2//1" is -2). A
// positive number n is the n-th vertex line of the file, -m the m-th vertex line
// counting back from the facet line. A field whose number reads as 0, that has no
// digits, whose number lies beyond 2147483647 or counts back past the first vertex
// line is TMeshTables::kBadCorner, its text kept for the error. Numbers are not checked against the vertices here:
// the writers do that.
//
// Progress goes to host through ShowStatus. Throws EOverflow for a coordinate
// beyond the double range, ERangeError when a count exceeds the tables.
void ReadObjMesh(const TObjLines& objLines, TMeshTables& mesh, TConversionHost& host);

}  // namespace meshbridge
