#pragma once

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionHost.h"
#include "ConversionRun.h"
#include "MeshTables.h"
#include "ObjReader.h"

namespace meshbridge::testing {

// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of name inside the folder, as a UTF-8 string in the system's own
  // form (with backslashes on Windows).
  std::string File(std::string_view name) const;
  // The names of the entries in the folder, or in the folder inside it named
  // folder, sorted.
  std::vector<std::string> Entries(std::string_view folder = {}) const;

 private:
  std::filesystem::path path_;
};

// A path from a UTF-8 name, and back: a path takes a plain string in the ANSI
// code page on Windows.
std::filesystem::path PathOf(std::string_view utf8);
std::string Utf8(const std::filesystem::path& path);

// Whether this system lets the tests make symbolic links (Windows programs under
// Wine, and users without the privilege on Windows, cannot).
bool CanMakeSymbolicLinks();

void WriteFile(const std::string& name, std::string_view bytes);
std::string ReadFile(const std::string& name);

// A host that records what a run does with it.
class TRecordingHost : public TConversionHost {
 public:
  std::string Input;
  std::string Output;
  bool Binary = true;
  TBoxResult BoxAnswer = TBoxResult::Ok;

  std::string Status;                // the status text now
  std::vector<std::string> Painted;  // the status text at each repaint
  std::vector<TCursor> Cursors;      // every cursor set, in order
  struct TBox {
    std::string Text, Caption;
    TBoxIcon Icon;
    TBoxButtons Buttons;
    std::string StatusMeanwhile;
  };
  std::vector<TBox> Boxes;
  int BinaryReads = 0;
  std::vector<double> Fractions;  // every fraction of the run told

  std::string InputName() override { return Input; }
  std::string OutputName() override { return Output; }
  bool BinaryChecked() override {
    ++BinaryReads;
    return Binary;
  }
  void SetStatusText(std::string_view text) override { Status = text; }
  void Repaint() override { Painted.push_back(Status); }
  void SetCursor(TCursor cursor) override { Cursors.push_back(cursor); }
  TBoxResult MessageBox(std::string_view text, std::string_view caption, TBoxIcon icon, TBoxButtons buttons) override {
    Boxes.push_back({std::string(text), std::string(caption), icon, buttons, Status});
    return BoxAnswer;
  }
  void ShowProgress(double fraction) override { Fractions.push_back(fraction); }
};

// Runs a conversion as RunConversion does, and throws the error that ended it,
// if one did: for a test that expects one kind of error.
TConversionSummary RunOrThrow(TConversionHost& host, const TModelTransform& transform = {});

// Runs check where permission bits hold: in a child process that has given up
// root when the tests run as root, else in this process (always on Windows,
// which has no root). Returns check's answer. The folders check uses must be
// open to others.
bool AsUnprivilegedUser(const std::function<bool()>& check);

#if defined(_WIN32)
// Skips a test that needs what only POSIX systems have: permission bits that
// bind the owner, FIFOs, a file size limit, /proc, /dev.
#define MESHBRIDGE_POSIX_ONLY() GTEST_SKIP() << "needs a POSIX system"
#else
#define MESHBRIDGE_POSIX_ONLY() static_cast<void>(0)

// While it lives, writing a file past limit bytes fails (with EFBIG, as a full
// disk fails with ENOSPC).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t limit);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};
#endif

// An OBJ text loaded as a run loads it, and what the first walk over its lines counted.
struct TLoadedObj {
  TObjText Text;
  TObjCounts Counts;

  // a cursor over every line of the text, up to where the count found it ends
  TLineCursor Lines() const { return TLineCursor(Text, 0, Counts.TextEnd); }
};

// Loads the file fileName and counts its lines, as a run does.
TLoadedObj LoadAndCount(const std::string& fileName);

// Loads bytes as a file's content through TObjText::Load, from a file that lives
// in memory only: a regular file, read in pieces; then counts its lines.
TLoadedObj LoadObj(std::string_view bytes);

// Loads bytes through a pipe, which TObjText::Load reads to its end and holds in
// memory, as any file whose size is not known; then counts its lines.
TLoadedObj LoadObjThroughPipe(std::string_view bytes);

// The mesh that ReadObjMesh makes of an OBJ text.
TMeshTables MeshFromObj(std::string_view objText);

// A star of `tips` tips in the xy plane, counter-clockwise, every other corner on
// the outer circle, starting at a tip on the x axis.
std::vector<vector3D> Star(int tips, double outer, double inner);

}  // namespace meshbridge::testing
