// Creation of the song history database file for a fresh installation.
#pragma once

#include <string>

namespace zv {

// Creates the database file `path` with all tables of DbNames when it does
// not exist yet. An existing file is left untouched. Returns false (and sets
// `*error`) when the file cannot be created.
bool CreateSongDatabase(const std::string& path, std::string* error = nullptr);

}  // namespace zv
