// any bytes through TObjText::Load, CountObjLines and ReadObjMesh give what a slow reading by the rules of ObjLines.h
// and ObjReader.h gives

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "FuzzSupport.h"
#include "MeshTables.h"
#include "NumberModels.h"
#include "ObjLines.h"
#include "ObjReader.h"
#include "Tokens.h"
#include "Warnings.h"

namespace {

using namespace meshbridge;
using namespace meshbridge::fuzzing;

// true when bytes decode as UTF-8 one code point at a time: shortest forms, no surrogates, nothing past U+10FFFF
bool IsStrictUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t c = 0;
    if ((lead & 0x80) == 0) {
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | (next & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kShortest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

// the text of a file's bytes, or nothing when they break their mark
std::optional<std::string> DecodedText(std::string_view bytes) {
  std::string text;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    if (!IsStrictUtf8(bytes.substr(3))) return std::nullopt;
    text = bytes.substr(3);
  } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    if (bytes.size() == 3) return std::nullopt;
    const bool bigEndian = bytes[0] == '\xFE';
    std::vector<unsigned> units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const unsigned first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
      units.push_back(bigEndian ? first * 256 + second : second * 256 + first);
    }
    for (std::size_t k = 0; k < units.size(); ++k) {
      const bool pair = units[k] >= 0xD800 && units[k] <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
                        units[k + 1] <= 0xDFFF;
      if (pair) ++k;
      text += !pair && units[k] < 0x80 ? static_cast<char>(units[k]) : '?';
    }
  } else {
    text = bytes;
  }
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// the lines of a text: CR LF, a lone CR and a lone LF each end one; a UTF-8 mark that begins a line is no part
// of it, and is counted in marks
std::vector<std::string_view> SplitLines(std::string_view text, TInputWarnings& marks) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (!lines[k].starts_with("\xEF\xBB\xBF")) continue;
    lines[k].remove_prefix(3);
    marks.Add(TWarningKind::ByteOrderMark, static_cast<std::int64_t>(k) + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
  return line;
}

// a line with every line that ends in a backslash joined to the next by one space, trimmed, and the number
// of the line it begins on, counted from 1
struct TJoinedLine {
  std::string Text;
  std::int64_t Number;
};

// the trimmed lines with every line that ends in a backslash joined to the next by one space
std::vector<TJoinedLine> JoinContinuedLines(const std::vector<std::string_view>& lines) {
  std::vector<TJoinedLine> joinedLines;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const auto number = static_cast<std::int64_t>(k) + 1;
    std::string joined;
    for (std::string_view raw = lines[k];;) {
      const std::string_view trimmed = Trim(raw);
      if (trimmed.empty() || trimmed.back() != '\\') {
        joined += raw;
        break;
      }
      joined += raw.substr(0, static_cast<std::size_t>(trimmed.data() - raw.data()) + trimmed.size() - 1);
      joined += ' ';
      if (++k == lines.size()) break;
      raw = lines[k];
    }
    joinedLines.push_back({std::string(Trim(joined)), number});
  }
  return joinedLines;
}

// the fields up to the first that begins with "#", which starts a comment
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    if (text[i] == '#') break;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

struct TModelMesh {
  std::vector<vector3D> Vertices{vector3D{}};  // slot 0 is (0, 0, 0)
  std::vector<std::vector<std::int32_t>> Facets;
  bool Overflow = false;
  TInputWarnings Warnings;
};

// the element an STL cannot hold that a trimmed line begins with: its first word (up to a blank or control
// character), in lower case, is l, p, curv, curv2 or surf
std::optional<TWarningKind> ModelElement(std::string_view line) {
  std::string word;
  for (const char c : line) {
    if (static_cast<unsigned char>(c) <= ' ') break;
    word += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (word == "l") return TWarningKind::LineElement;
  if (word == "p") return TWarningKind::PointElement;
  if (word == "curv" || word == "curv2" || word == "surf") return TWarningKind::FreeFormElement;
  return std::nullopt;
}

// whether a field's text before its first "/" is digits, perhaps after one sign
bool PlainVertexNumberModel(std::string_view field) {
  std::string_view number = field.substr(0, field.find('/'));
  if (!number.empty() && (number.front() == '-' || number.front() == '+')) number.remove_prefix(1);
  return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

TModelMesh ReadModelMesh(const std::vector<TJoinedLine>& lines) {
  TModelMesh mesh;
  std::int64_t verticesSoFar = 0;
  for (const auto& [line, number] : lines) {
    if (line.empty() || (line.size() > 1 && line[1] != ' ' && line[1] != '\t')) {
      if (const auto element = ModelElement(line)) mesh.Warnings.Add(*element, number);
      continue;
    }
    const std::vector<std::string_view> fields = Fields(std::string_view(line).substr(1));
    if (line[0] == 'v' || line[0] == 'V') {
      double xyz[3] = {};
      for (std::size_t i = 0; i < 3 && i < fields.size(); ++i) {
        TNumberReading reading;
        xyz[i] = TextToDouble(fields[i], 0, reading);
        if (reading == TNumberReading::Filtered) mesh.Warnings.Add(TWarningKind::CoordinateOtherCharacters, number);
        if (reading == TNumberReading::Fallback) mesh.Warnings.Add(TWarningKind::CoordinateNotANumber, number);
      }
      for (const double coordinate : xyz) mesh.Overflow = mesh.Overflow || std::isinf(coordinate);
      mesh.Vertices.push_back({xyz[0], xyz[1], xyz[2]});
      ++verticesSoFar;
    } else if (line[0] == 'f' || line[0] == 'F') {
      std::vector<std::int32_t> corners;
      for (const std::string_view field : fields) {
        std::int64_t vertex = FirstIntegerModel(field);
        if (vertex != 0 && field.front() == '-') vertex = verticesSoFar - vertex + 1;
        corners.push_back(vertex <= 0 ? TMeshTables::kBadCorner : static_cast<std::int32_t>(vertex));
        if (vertex > 0 && !PlainVertexNumberModel(field)) mesh.Warnings.Add(TWarningKind::CornerNotPlainNumber, number);
      }
      if (corners.size() < 3) mesh.Warnings.Add(TWarningKind::ShortFacet, number);
      mesh.Facets.push_back(std::move(corners));
    } else if (const auto element = ModelElement(line)) {
      mesh.Warnings.Add(*element, number);
    }
  }
  return mesh;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> text = DecodedText(bytes);

  std::optional<TLoadedObj> objLines;
  try {
    objLines = LoadFromMemoryFile(bytes);
  } catch (const EEncodingError&) {
    MESHBRIDGE_REQUIRE(!text);
    return 0;
  } catch (const Exception& error) {
    Fail(__FILE__, __LINE__, std::string("an error the bytes do not call for: ") + error.what());
  }
  MESHBRIDGE_REQUIRE(text);
  MESHBRIDGE_REQUIRE(objLines->Counts.TextEnd == static_cast<std::int64_t>(text->size()));

  TInputWarnings marks;
  const std::vector<std::string_view> lines = SplitLines(*text, marks);
  MESHBRIDGE_REQUIRE(objLines->Counts.Lines == static_cast<std::int64_t>(lines.size()));
  std::size_t k = 0;
  for (TLineCursor cursor(objLines->Text, 0, objLines->Counts.TextEnd); !cursor.AtEnd(); ++k) {
    MESHBRIDGE_REQUIRE(k < lines.size());
    MESHBRIDGE_REQUIRE(cursor.Next() == lines[k]);
  }
  MESHBRIDGE_REQUIRE(k == lines.size());
  k = 0;
  for (std::string_view rest = *text; !rest.empty(); ++k) {
    MESHBRIDGE_REQUIRE(k < lines.size());
    // NextLine takes a line as it is, a mark at its start too
    std::string_view line = NextLine(rest);
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    MESHBRIDGE_REQUIRE(line == lines[k]);
  }

  TModelMesh model = ReadModelMesh(JoinContinuedLines(lines));
  const TWarningCount& marked = marks[TWarningKind::ByteOrderMark];
  if (marked.Count > 0) model.Warnings.Add(TWarningKind::ByteOrderMark, marked.FirstLine, marked.Count);
  TMeshTables mesh;
  TQuietHost host;
  TInputWarnings warnings;
  try {
    warnings = ReadObjMesh(objLines->Text, objLines->Counts, mesh, host);
  } catch (const EOverflow&) {
    MESHBRIDGE_REQUIRE(model.Overflow);
    return 0;
  } catch (const Exception& error) {
    Fail(__FILE__, __LINE__, std::string("an error the lines do not call for: ") + error.what());
  }
  MESHBRIDGE_REQUIRE(!model.Overflow);

  MESHBRIDGE_REQUIRE(mesh.VertexLength() == static_cast<std::int64_t>(model.Vertices.size()));
  for (std::size_t slot = 0; slot < model.Vertices.size(); ++slot) {
    const vector3D& vertex = mesh.Vertex(static_cast<std::int64_t>(slot));
    MESHBRIDGE_REQUIRE(SameBits(vertex.x, model.Vertices[slot].x));
    MESHBRIDGE_REQUIRE(SameBits(vertex.y, model.Vertices[slot].y));
    MESHBRIDGE_REQUIRE(SameBits(vertex.z, model.Vertices[slot].z));
  }
  MESHBRIDGE_REQUIRE(mesh.FacetLength() == static_cast<std::int64_t>(model.Facets.size()));
  for (std::size_t facet = 0; facet < model.Facets.size(); ++facet) {
    const auto corners = mesh.Facet(static_cast<std::int64_t>(facet));
    MESHBRIDGE_REQUIRE(std::vector<std::int32_t>(corners.begin(), corners.end()) == model.Facets[facet]);
  }
  // what the STL will not get: each kind's count and the line of its first
  for (std::size_t kind = 0; kind < kWarningKinds; ++kind) {
    const TWarningCount& read = warnings[static_cast<TWarningKind>(kind)];
    const TWarningCount& modelled = model.Warnings[static_cast<TWarningKind>(kind)];
    MESHBRIDGE_REQUIRE(read.Count == modelled.Count);
    MESHBRIDGE_REQUIRE(read.FirstLine == modelled.FirstLine);
  }
  return 0;
}
