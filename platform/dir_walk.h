// Walking a directory tree depth first, in the order the listings return.
// Symbolic links to directories are not followed and no directory is entered
// twice (a bind mount cannot make the walk loop); hidden entries are
// included.
#pragma once

#include <functional>
#include <string>

namespace zv {

enum class WalkStep { kContinue, kStop };

// Calls `on_file(dir, name)` for every entry below `root` that is not a
// directory; a symbolic link is reported by its own name, whatever it
// points to. `on_file` returns kStop to
// end the walk at once. Returns false when `root` itself cannot be listed;
// sub-directories that cannot be listed are skipped.
bool WalkFiles(const std::string& root,
               const std::function<WalkStep(const std::string& dir, const char* name)>& on_file);

enum class PathKind { kMissing, kFile, kDirectory, kOther };
// What `path` names, following links.
PathKind GetPathKind(const std::string& path);

}  // namespace zv
