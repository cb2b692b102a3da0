// Whether a file is in use by another program. Linux has no sharing modes,
// so "in use" is read from what other processes hold on the file: a
// descriptor open for writing, a write lock (POSIX record lock,
// open-file-description lock or exclusive flock), or a lease (which is how
// Samba and some desktop programs announce that they have a file open).
#pragma once

#include <string>

namespace zv {

// True when another process holds `path` open for writing, holds a write
// lock on it, or holds a lease on it. False when none of these is seen, and
// when the file cannot be probed at all (missing, unreadable): the caller's
// own access then meets and reports that failure.
//
// The caller must not itself hold `path` open for writing while probing:
// its own writers are indistinguishable from another program's.
//
// Seeing open writers needs the right to take a lease (the file's owner or
// CAP_LEASE); without it only locks and leases are seen.
bool FileInUse(const std::string& path);

}  // namespace zv
