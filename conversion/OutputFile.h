#pragma once

// The output file: written under a hidden temporary name beside it, flushed,
// and renamed into place only when whole, so that an older file is never lost.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform.h"
#include "Tuning.h"

namespace meshbridge {

// true when both names lead to one existing file, after symbolic links: the same
// file of the same device, under whatever names.
bool SameFile(const std::string& first, const std::string& second);

// true when both names may lead to one file: SameFile, or names in one folder
// that differ in the case of ASCII letters alone (other letters are compared as
// they are) and lead to regular files that are not shown to differ, by their
// sizes and then their bytes. A file system that ignores letter case may show
// one file under two such names as two files (FAT through FUSE does).
bool MayBeSameFile(const std::string& first, const std::string& second);

// An output file that appears under its name only once it is complete.
//
// The bytes go to a new file beside the output, created exclusively under an
// unpredictable name (".NAME.HEX.part", where NAME is the output's own, cut to
// 200 bytes at a character's end), through a buffer. Commit writes the rest,
// flushes the file to the disk, closes it, renames it over the output name and
// flushes the folder, so that after a crash the name holds the old file or the
// whole new one. Until then an existing file of that name is untouched, and a
// TOutputFile destroyed before Commit removes its file. The folder is opened
// once: the file is made, renamed and removed in it, also when it is renamed
// meanwhile. A name that leads through symbolic links writes the file at their
// end, also when no file is there yet.
//
// An existing file is first opened for writing as any program that writes over
// it opens it (TFile::OpenExisting), so that the system decides what may be
// replaced: its permissions, and its protections of links and of other users'
// files in shared folders, hold for the program as for any other. A name that
// leads to another file than the one opened is refused.
//
// A new output gets the permission bits any new file gets. A replaced file keeps
// its permission bits, its access control list and extended attributes, and its
// owner and group where the user may give them; until it has them, the new file
// is open to its maker alone, with no bit the old file lacks. Other names of the
// old file (hard links) keep the old file.
//
// An existing file that can be written but not replaced (its folder cannot be
// written, or is sticky and neither it nor the file is the user's, or the file
// is mounted in its place) is written over in place: emptied when the object is
// made, and emptied again when it is destroyed before Commit, so that no part of
// a file is taken for a whole one. A warning says the older file was not kept.
//
// An existing FIFO or character device (a pipe, a terminal, /dev/null), and any
// open file of the program named by its descriptor (/dev/stdout, /dev/fd/N), is
// written to directly, as a stream, from where it stands: there is no file to
// replace.
class TOutputFile {
 public:
  // Throws EFCreateError when fileName is empty, names a folder, a socket, a
  // block device or an existing file the system does not let the user open for
  // writing (the reason then names the owner when the system's protection of a
  // shared folder may be why), is a name the system refuses (CheckFileName: on
  // Windows, a device's name with an extension), or the file beside it cannot be
  // created.
  explicit TOutputFile(const std::string& fileName);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Appends bytes. Throws EWriteError when a write fails.
  void Write(std::string_view bytes);

  // Flushes, closes and puts the file in place. Throws EWriteError when a write,
  // the flush to the disk or the close fails, EFCreateError when the rename fails.
  // When stopRequested answers true once the file is on the disk, before it is
  // put in place, the file is removed and ECancelled thrown: a stop that comes
  // after that leaves the new file in place. A file written over in place is
  // whole once flushed, and is not stopped.
  void Commit(const std::function<bool()>& stopRequested = {});

  // What the user should know of how the file was written, in the words of a
  // warning: "written over in place, ..." when the older file could not be kept
  // meanwhile, attributes that could not be copied, a folder that could not be
  // flushed after the rename.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  void Flush();
  void WriteAll(std::string_view bytes);

  std::string fileName_;  // as the user gave it, for messages
  TFolder folder_;        // where the file goes: the folder of fileName_, or of the end of the links it leads through
  std::string ownName_;   // the output's own name in folder_
  std::string temporaryName_;  // the file being written in folder_; empty for a stream or a file written in place
  bool inPlace_ = false;       // the existing file itself is written
  bool committed_ = false;
  TFile file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::int64_t written_ = 0;  // bytes written to the file so far
  std::vector<std::string> warnings_;
};

}  // namespace meshbridge
