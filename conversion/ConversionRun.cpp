#include "ConversionRun.h"

#include <new>
#include <stdexcept>

#include "AsciiStl.h"
#include "BinaryStl.h"
#include "Errors.h"
#include "MeshTables.h"
#include "ObjLines.h"
#include "ObjReader.h"
#include "OutputFile.h"

namespace meshbridge {

namespace {

// the run without its closing step; returns the status text it ends with
std::string_view ConvertFile(TConversionHost& host, TConversionSummary& summary) {
  const std::string inputName = host.InputName();
  if (std::string reason = NotAFileReason(inputName); !reason.empty()) {
    summary.FailedFile = inputName;
    summary.FailureReason = std::move(reason);
    return kStatusReadFailed;
  }
  if (SameFile(inputName, host.OutputName()))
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
  return kStatusComplete;
}

}  // namespace

TConversionSummary RunConversion(TConversionHost& host) {
  TConversionSummary summary;
  host.SetCursor(TCursor::crHourGlass);
  std::string_view status;
  try {
    status = ConvertFile(host, summary);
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
  const std::size_t last = inputName.find_last_of("./");
  if (last != std::string_view::npos && inputName[last] == '.') inputName = inputName.substr(0, last);
  std::string name(inputName);
  name += ".stl";
  return name;
}

}  // namespace meshbridge
