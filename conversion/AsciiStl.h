#pragma once

// The ASCII STL writer: the mesh's triangles as text lines, CR LF ended, each
// number FormatFloat's, written whole under a temporary name and then renamed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionHost.h"
#include "MeshTables.h"
#include "TriangleWriter.h"

namespace meshbridge {

// The name that follows "solid " in an ASCII STL file: the output name after its
// last "/", in the Windows-1252 code page. A character that code page lacks, and
// a control character that would break the line, becomes "?"; so does a byte that
// is not part of well-formed UTF-8.
std::string AsciiHeaderName(std::string_view outputName);

// Writes the mesh as an ASCII STL file named outputName and returns the number of
// triangles written.
//
// Lines, each ending in CR LF: "solid NAME"; per triangle " facet normal X Y Z",
// "  outer loop", three "   vertex X Y Z " (with a trailing space), "  endloop",
// " endfacet"; then "endsolid". Numbers are FormatFloat's; normals are computed
// with CalculateNormal. Puts how the facets were split (TFacetSplits,
// TriangleWriter.h) in *splits when given. What the user should know of how the
// file was written (TOutputFile::Warnings) goes to *outputWarnings when given.
//
// Throws EFCreateError when the file cannot be created, DynArrayOutOfRange for a
// corner outside VertexTable, EFacetOverflow (an EOverflow naming the facet) for a
// normal that overflows, EWriteError when writing fails. On every error nothing
// is left at outputName but what was there before, unless it could only be
// written over in place (TOutputFile): it is then left empty. progress learns
// how far the writing has gone (TriangleWriter.h).
std::int64_t WriteAsciiStl(const TMeshTables& mesh, const std::string& outputName, TConversionHost& host,
                           TFacetSplits* splits = nullptr, const TStepProgress& progress = {},
                           std::vector<std::string>* outputWarnings = nullptr);

}  // namespace meshbridge
