// The engine's side of the task file: a signed 32-bit count, then that many
// RecoTagInfo records, little-endian, nothing after them.
#pragma once

#include <string>
#include <vector>

#include "common/records.h"

namespace zv {

// Reads the records. A count larger than the records present gives the
// records present; a negative count none; a record cut short at the end of
// the file is dropped. False (and `*error`) only when the file cannot be
// read or holds no count.
bool ReadTaskRecords(const std::string& path, std::vector<RecoTagInfo>* records, std::string* error);

// Rewrites the file whole with `records`, atomically: a reader sees the old
// file or the new one, never half of it.
bool WriteTaskRecords(const std::string& path, const std::vector<RecoTagInfo>& records, std::string* error);

// The text of a fixed field, up to its first NUL or its end.
std::string FieldText(const char* field, std::size_t size);

}  // namespace zv
