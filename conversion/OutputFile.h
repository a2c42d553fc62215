#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace meshbridge {

// true when name names an existing regular file, following symbolic links. A
// folder, a device or an empty name is no file.
bool FileExists(const std::string& name);

// An output file that appears under its name only once it is complete.
//
// The bytes go to a new file beside the output, created exclusively under an
// unpredictable name, through a buffer. Commit writes the rest, closes the file
// and renames it over the output name; until then an existing file of that name
// is untouched, and a TOutputFile destroyed before Commit removes its file.
// Writing through a symbolic link replaces the file it points to. A replaced
// file's permission bits are kept.
class TOutputFile {
 public:
  // Throws EFCreateError ("Cannot create file "PATH". REASON") when fileName is
  // empty, names a folder or an existing file the user may not write, or the
  // file beside it cannot be created.
  explicit TOutputFile(const std::string& fileName);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // At least size bytes of room at the end of the buffer, to be filled and then
  // handed on with Advance. size is at most kBufferSize. Throws EWriteError.
  char* Space(std::size_t size);
  void Advance(std::size_t size) { used_ += size; }

  // Appends bytes. Throws EWriteError when a write fails.
  void Write(std::string_view bytes);

  // Flushes, closes and renames the file over the output name. Throws EWriteError
  // when a write or the close fails, EFCreateError when the rename fails.
  void Commit();

  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

 private:
  void Flush();
  void WriteAll(std::string_view bytes);

  std::string fileName_;       // as the user gave it, for messages
  std::string finalName_;      // where the file goes: fileName_, or the file a link points to
  std::string temporaryName_;  // the file being written
  int descriptor_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace meshbridge
