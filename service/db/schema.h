// Creation of the song history database file for a fresh installation.
#pragma once

#include <string>
#include <vector>

namespace zv {

// Creates the database file `path` (and its folder) with all tables of
// DbNames, their columns in order, and the indexes of the service's lookups,
// in WAL journal mode. A file that already holds tables is left untouched;
// an empty one is given the schema. Returns false (and sets `*error`) when
// the file cannot be created or is not a database.
bool CreateSongDatabase(const std::string& path, std::string* error = nullptr);

// The statements that create the tables and indexes, in order.
std::vector<std::string> SongDatabaseSchema();

}  // namespace zv
