// A file-backed registry. Keys are backslash-separated paths whose first
// component is the hive ("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZORVAN"); key and
// value names compare without regard to ASCII case. Each hive is one text
// file in the registry directory: $ZORVAN_REGISTRY when set, otherwise
// $XDG_CONFIG_HOME/zorvan/registry (~/.config/zorvan/registry). Every change
// rewrites the hive atomically (temporary file + rename) under an exclusive
// lock, so concurrent writers in several processes lose nothing and readers
// never see half a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

enum class RegResult {
  kOk,
  kNotFound,   // key or value missing
  kMoreData,   // value longer than the caller's bound (out holds nothing)
  kError,      // I/O failure, unwritable directory, malformed hive name
};

std::string RegistryDirectory();

// Reads a string value of at most `max_bytes` bytes including a terminator,
// as the Windows call does: a longer value gives kMoreData.
RegResult RegReadString(std::string_view key, std::string_view value, std::string* out,
                        std::size_t max_bytes = 4096);
// Creates the key (and its parents) when missing.
RegResult RegWriteString(std::string_view key, std::string_view value, std::string_view data);
RegResult RegDeleteValue(std::string_view key, std::string_view value);
// Deletes the key with all its subkeys and values.
RegResult RegDeleteKey(std::string_view key);
bool RegKeyExists(std::string_view key);
// Names of the values of a key, in the order they were first written.
RegResult RegListValues(std::string_view key, std::vector<std::string>* names);

}  // namespace zv
