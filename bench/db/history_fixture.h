// Song history files of a given size for the database benchmarks: rows that
// look like a real collection (paths, tags, a stored fingerprint).
#pragma once

#include <string>

namespace zv::bench {

// The path of song `i` in a fixture.
std::string FixturePath(long i);

// Makes `path` a history database of `rows` songs, unless it already is one
// of that size. Returns false with `*error` on failure.
bool MakeHistoryFile(const std::string& path, long rows, std::string* error);

}  // namespace zv::bench
