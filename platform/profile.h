// INI files with the semantics of the Windows private-profile functions:
// section and key names compare without regard to ASCII case, a missing file,
// section or key gives the default, values are cut to the caller's buffer
// size minus one, writing creates the file and the section, and every write
// rewrites the file atomically (a reader in another process never sees half
// a file) under a lock on the file, so writers in several processes lose
// nothing. Lines are "key=value"; whitespace around keys and values is
// trimmed on reading and a value enclosed in matching quotes is handed out
// without them, as Windows does. Lines starting with ';' are comments. A
// rewrite keeps every line it does not change byte for byte (comments,
// unknown lines, other sections, CRLF line ends, a UTF-8 byte order mark).
// As with Windows, a missing directory is not created.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

inline constexpr std::size_t kProfileNoLimit = static_cast<std::size_t>(-1);

// Value of section/key, or `def` when missing; cut to `buf_size` - 1 bytes
// (never splitting a UTF-8 character). `buf_size` 0 gives the empty text.
std::string GetProfileString(std::string_view file, std::string_view section,
                             std::string_view key, std::string_view def,
                             std::size_t buf_size = kProfileNoLimit);

// Present value or nullopt: for callers that must tell "missing" from "empty".
std::optional<std::string> FindProfileString(std::string_view file, std::string_view section,
                                             std::string_view key);

// Integer as GetPrivateProfileInt reads it: leading decimal digits with an
// optional sign, clamped to the int range; a missing key or an empty value
// gives `def`, a non-numeric value 0.
int GetProfileInt(std::string_view file, std::string_view section, std::string_view key, int def);

// Writes section/key=value; a nullopt value deletes the key (deleting a
// missing key succeeds and creates no file). Returns false when the file
// cannot be written (read-only file or directory, missing directory, disk
// full), and for a section, key or value that a profile line cannot hold
// (line breaks, ']' in a section, '=' in a key).
bool WriteProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value);

// The whole section as "key=value" lines (comments and blank lines left out),
// or an empty vector when it is missing.
std::vector<std::string> GetProfileSection(std::string_view file, std::string_view section);

// Replaces the whole section with `lines` (created when missing); other
// sections are kept byte for byte. Lines with line breaks are refused.
bool WriteProfileSection(std::string_view file, std::string_view section,
                         const std::vector<std::string>& lines);

}  // namespace zv
