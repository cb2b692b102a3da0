// Paths of the installation. Paths are joined with '/'; a path coming from a
// design that writes '\' is accepted with either separator.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace zv {

// The home directory from the registry value MINI_HOME_PATH (at most 260
// bytes) of HKEY_LOCAL_MACHINE\SOFTWARE\ZORVAN; the empty text when the key
// or the value is missing.
std::string HomeDirectory();

// a + '/' + b, without doubling a separator; backslashes in b become '/'.
// An empty a gives "/" + b, as appending to an empty home does.
std::string JoinPath(std::string_view a, std::string_view b);

// Splits at the last '\' or '/': {directory, name}. No separator: {"", path}.
std::pair<std::string, std::string> SplitLastSeparator(std::string_view path);

// `path` (with '/' separators) itself when it exists; otherwise each missing
// component is looked up without regard to ASCII case ("data\\TagInfo.dat"
// finds "Data/taginfo.dat"). Components from the first one that matches
// nothing are kept as given, so a file about to be created lands in the
// directory that exists under another spelling.
std::string ResolvePath(std::string_view path);

// ResolvePath(JoinPath(HomeDirectory(), relative)).
std::string HomePath(std::string_view relative);

// Directory of the running executable (no trailing '/').
std::string ExecutableDirectory();

// `name` made into the name of one file inside a folder: every byte other
// than ASCII letters, digits, '-', '_' and '.' becomes '_', and a leading
// '.' gets a '_' in front, so no name can reach another folder or hide.
std::string SafeFileName(std::string_view name);

// The user's home ($HOME, else the password database's entry).
std::string UserHomeDirectory();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string XdgConfigHome();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string XdgDataHome();

}  // namespace zv
