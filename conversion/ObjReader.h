#pragma once

// Reading an OBJ text into the mesh tables: a first walk over all its lines that
// counts what the tables need and finds where the vertex and facet lines lie
// (CountObjLines), then a pass over each kind (ReadObjMesh); and counting what
// the STL will not get (TInputWarnings).

#include <cstdint>
#include <vector>

#include "ConversionHost.h"
#include "MeshTables.h"
#include "ObjLines.h"
#include "ObjText.h"
#include "Warnings.h"

namespace meshbridge {

// A place where an OBJ line begins (one that does not continue the line before
// it), with how many lines, vertex lines, facet lines and facet corners come
// before it.
struct TLinePlace {
  std::int64_t Offset = 0;
  std::int64_t Lines = 0;
  std::int64_t Vertices = 0;
  std::int64_t Facets = 0;
  std::int64_t Corners = 0;
};

// The OBJ lines from place Begin up to place End.
struct TLineRange {
  TLinePlace Begin;
  TLinePlace End;
};

// What the first walk over a text's lines finds.
struct TObjCounts {
  // how many lines the text has
  std::int64_t Lines = 0;
  // where the text ends: of a file read in pieces, at its first zero byte
  std::int64_t TextEnd = 0;
  // whether a U+0000 character ended the text before the file's end: no text
  // file holds one, an image or an archive does
  bool EndsAtZero = false;
  // from the first vertex line to the end of the last; both at the text's end when there is none
  TLineRange VertexLines;
  // from the first facet line to the end of the last; both at the text's end when there is none
  TLineRange FacetLines;
  // places in the text's order, about kPlaceSpacing bytes apart, where a pass over the lines may be split
  std::vector<TLinePlace> Places;
  // the elements that an STL cannot hold, and the lines that begin with a byte-order mark (Warnings.h)
  TInputWarnings Elements;
};

// Walks every line of text once, in two halves on two threads when it is large:
// counts the lines and the OBJ lines, notes places to split the passes at, and
// for a file read in pieces finds where its text ends and checks its UTF-8. What
// a line is, its keyword and its fields: ObjLines.h. Throws EFOpenError when the
// file cannot be read or has changed, EEncodingError when the bytes after a UTF-8
// mark are not UTF-8. progress learns how far the walk has gone, by its bytes.
TObjCounts CountObjLines(const TObjText& text, const TStepProgress& progress = {});

// Reads the vertex and facet lines of text into mesh, in two passes, each over
// only the part of the text where counts, text's CountObjLines, found those
// lines, and each on two threads where they are many. Every other line (texture coordinates,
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
// count found, the coordinates that are no number in full (TextToDouble's reading
// Filtered or Fallback), the corners read from a field whose vertex number is not
// written plainly (CornerNumber, Tokens.h) and the facet lines of fewer than
// 3 corners.
//
// Progress goes to host through ShowStatus, the texts in the order one thread
// would show them. Throws the first error in file order: EOverflow for a
// coordinate beyond the double range, ERangeError when a count exceeds the
// tables, EFOpenError when the file cannot be read again or has changed.
// progress learns how far both passes together have gone, by the bytes of their lines.
TInputWarnings ReadObjMesh(const TObjText& text, const TObjCounts& counts, TMeshTables& mesh, TConversionHost& host,
                           const TStepProgress& progress = {});

// The line, counted from 1 as warnings count lines, on which facet line `facet`
// (0-based, as the mesh tables number facets) of text begins: found by walking
// from the place counts, text's CountObjLines, noted nearest before it, a few
// dozen kilobytes at most but for the facet's own line. 0 when the text holds no
// such facet line any more (it has changed). Throws EFOpenError when the file
// cannot be read again.
std::int64_t FacetLine(const TObjText& text, const TObjCounts& counts, std::int64_t facet);

}  // namespace meshbridge
