#include "ConversionRun.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "AsciiStl.h"
#include "BinaryStl.h"
#include "Errors.h"
#include "MeshTables.h"
#include "ObjLines.h"
#include "ObjReader.h"
#include "OutputFile.h"
#include "Platform.h"
#include "TriangleWriter.h"

namespace meshbridge {

namespace {

bool ChangesNothing(const TModelTransform& transform) { return transform.Scale == 1.0 && !transform.YUp; }

// each coordinate is multiplied once, so that a factor of 10 gives the double
// nearest to ten times the number read
void TransformVertices(TMeshTables& mesh, const TModelTransform& transform) {
  const double scale = transform.Scale;
  for (std::int32_t slot = 1; slot < mesh.VertexLength(); ++slot) {
    vector3D& vertex = mesh.Vertex(slot);
    const vector3D scaled = {vertex.x * scale, vertex.y * scale, vertex.z * scale};
    vertex = transform.YUp ? vector3D{scaled.x, -scaled.z, scaled.y} : scaled;
    if (std::isinf(vertex.x) || std::isinf(vertex.y) || std::isinf(vertex.z)) throw EOverflow();
  }
}

// the extent of the vertices the written triangles use: those of facets of three
// or more corners
TModelExtent TriangleExtent(const TMeshTables& mesh) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  vector3D low = {kInfinity, kInfinity, kInfinity};
  vector3D high = {-kInfinity, -kInfinity, -kInfinity};
  for (std::int32_t k = 0; k < mesh.FacetLength(); ++k) {
    const auto corners = mesh.Facet(k);
    if (corners.size() < 3) continue;
    for (const std::int32_t index : corners) {
      // a corner outside the table is the writers' error, not counted
      if (index < 0 || index >= mesh.VertexLength()) continue;
      const vector3D& vertex = mesh.Vertex(index);
      low = {std::min(low.x, vertex.x), std::min(low.y, vertex.y), std::min(low.z, vertex.z)};
      high = {std::max(high.x, vertex.x), std::max(high.y, vertex.y), std::max(high.z, vertex.z)};
    }
  }
  if (low.x > high.x) return {};
  return {high.x - low.x, high.y - low.y, high.z - low.z};
}

// whether some facet has three or more corners, so that a triangle is written; it is
// most often the first, where counting every triangle would walk all facets
bool WritesATriangle(const TMeshTables& mesh) {
  for (std::int64_t k = 0; k < mesh.FacetLength(); ++k)
    if (FacetTriangles(static_cast<std::int64_t>(mesh.Facet(k).size())) > 0) return true;
  return false;
}

// the run without its closing step; returns the status text it ends with
std::string_view ConvertFile(TConversionHost& host, const TModelTransform& transform, TConversionSummary& summary) {
  const std::string inputName = host.InputName();
  if (std::string reason = NotAFileReason(inputName); !reason.empty()) {
    summary.FailedFile = inputName;
    summary.FailureReason = std::move(reason);
    return kStatusReadFailed;
  }
  if (MayBeSameFile(inputName, host.OutputName()))
    throw EFCreateError("Cannot create file", host.OutputName(),
                        "It is the input file, which the output would replace");
  ShowStatus(host, "Reading Obj File");
  const TObjLines objLines = LoadFromFile(inputName);
  summary.LineCount = objLines.LineCount();
  ShowStatus(host, "Counting Vertices, Lines = " + std::to_string(summary.LineCount));

  TMeshTables mesh;
  ReadObjMesh(objLines, mesh, host);
  summary.VertexCount = mesh.VertexLength() - 1;
  summary.FacetCount = mesh.FacetLength();
  // a file without a line is no mesh: an older output stays as it is
  if (summary.LineCount == 0) {
    summary.FailedFile = inputName;
    summary.FailureReason = "The file holds no text";
    return kStatusReadFailed;
  }
  // a run that would write no triangle writes nothing, so that an older output stays as it is
  if (!WritesATriangle(mesh)) {
    summary.FailedFile = inputName;
    summary.FailureReason = objLines.EndsAtZero() ? std::string(kNotTextReason) : std::string(kNoTriangleReason);
    return kStatusReadFailed;
  }
  if (!ChangesNothing(transform)) TransformVertices(mesh, transform);

  if (host.BinaryChecked()) {
    const auto triangles =
        WriteBinaryStl(mesh, host.OutputName(), host, &summary.FailureReason, &summary.ClippedFacetCount);
    if (!triangles) {
      summary.FailedFile = host.OutputName();
      return kStatusWriteFailed;
    }
    summary.TriangleCount = *triangles;
  } else {
    summary.TriangleCount = WriteAsciiStl(mesh, host.OutputName(), host, &summary.ClippedFacetCount);
  }
  summary.Extent = TriangleExtent(mesh);
  return kStatusComplete;
}

}  // namespace

TConversionSummary RunConversion(TConversionHost& host, const TModelTransform& transform) {
  TConversionSummary summary;
  host.SetCursor(TCursor::crHourGlass);
  std::string_view status;
  try {
    status = ConvertFile(host, transform, summary);
  } catch (const ECancelled&) {
    host.SetCursor(TCursor::crDefault);
    host.SetStatusText(kStatusCancelled);
    return summary;
  } catch (...) {
    host.SetCursor(TCursor::crDefault);
    if (summary.LineCount == 0) host.SetStatusText(kStatusReadFailed);
    try {
      throw;
    } catch (const EFCreateError&) {
      // nothing was read: the output was refused
      if (summary.LineCount == 0) host.SetStatusText(kStatusWriteFailed);
      throw;
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    } catch (const std::length_error&) {
      throw EOutOfMemory();
    }
  }
  host.SetCursor(TCursor::crDefault);
  if (status == kStatusComplete && summary.LineCount < kFewestSoundLines) status = kStatusProbablyFaulty;
  host.SetStatusText(status);
  return summary;
}

std::string DeriveOutputName(std::string_view inputName) {
  const std::size_t last = inputName.find_last_of(std::string(".") + kFolderSeparators);
  if (last != std::string_view::npos && inputName[last] == '.') inputName = inputName.substr(0, last);
  std::string name(inputName);
  name += ".stl";
  return name;
}

}  // namespace meshbridge
