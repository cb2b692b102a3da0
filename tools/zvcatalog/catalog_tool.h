// zvcatalog: teaches a song catalogue from well-tagged files and asks it.
//   zvcatalog CATALOG add FILE|DIR...   learn files whose tags name title and artist
//   zvcatalog CATALOG lookup FILE       the match of a file and its score
//   zvcatalog CATALOG stats             size of the catalogue
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zv {

struct AddCounts {
  int added = 0;
  int known = 0;          // already in the catalogue under the same title and artist
  int skipped_tags = 0;   // no title or no artist in the tags
  int failed = 0;         // not audio, or cannot be decoded
};

// Learns every file named or found below a named folder (song files by
// their extension). One line per file to `out`.
bool AddFiles(const std::string& catalog, const std::vector<std::string>& paths, AddCounts* counts,
              std::FILE* out, std::string* error);

// Runs the command line; returns the exit code (0 success, 1 no match for
// lookup, 2 usage or failure).
int RunCatalogTool(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace zv
