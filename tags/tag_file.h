// One song file opened for its tags: load, ask the kind and the tag kinds,
// get and set values by key, save. TagReader and TagWriter drive it; other
// code should use them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tags/file_kind.h"

namespace zv {

// Results of loading and saving: 0, or a Win32-style error number, so that
// the saving routine can tell a file in use (32) apart.
inline constexpr int kTagOk = 0;
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidData = 13;
inline constexpr int kErrorWriteFault = 29;
inline constexpr int kErrorSharingViolation = 32;
inline constexpr int kErrorNotSupported = 50;

// Serialises every load-to-save sequence of the process: a read or a write
// is one uninterrupted sequence, and two never interleave.
std::mutex& TagAccessMutex();

class TagFile {
 public:
  enum class Mode { kRead, kWrite };

  TagFile();
  ~TagFile();
  TagFile(const TagFile&) = delete;
  TagFile& operator=(const TagFile&) = delete;

  // Opens and parses `path`, dropping whatever was loaded before. Returns 0
  // when the file is of a known kind and its content parses (an MP3 file
  // needs MPEG audio after its tags, so zero-length, cut and foreign files
  // fail); otherwise an error number. With kWrite, a file another program
  // has in use still loads, and Save() then reports it.
  int Load(const std::string& path, Mode mode);

  // The kind of the loaded file; kKindUnknown when nothing is loaded.
  int Type() const;

  // The tag kinds the loaded MP3 file carries (Mp3TagBits); 0 for other
  // files. Tags inside a RIFF-wrapped MP3 are beyond TagLib, so kTagRiff is
  // never set and such a file's RIFF tags count as absent.
  unsigned Mp3TagType() const;

  // The value of `key` in the loaded file; empty when the file has no such
  // value, or no tag of the key's kind, or the key does not fit its kind.
  std::string GetValue(std::string_view key) const;

  // Sets `key` to `value` in memory; the empty text removes the value.
  // Setting a key of an MP3 tag kind the file lacks creates that tag. Returns
  // false for a key the loaded file has no place for.
  bool SetValue(std::string_view key, std::string_view value);

  // Writes the values into the loaded file. Returns 0, or
  // kErrorSharingViolation when another program had the file in use at load
  // time, kErrorAccessDenied when it could not be opened for writing,
  // kErrorWriteFault when writing failed, kErrorInvalidData with nothing
  // loaded.
  int Save();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv
