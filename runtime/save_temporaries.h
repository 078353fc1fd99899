#pragma once

// The new files a replacing save makes beside the one it replaces: made locked and marked as the
// caller's, named, and cleaned up after a save that was killed. For the replacing write only.

#include <string>

namespace runtime {

// How one program's new files are told from everybody else's.
struct TemporaryNaming {
    // While it has a name of its own, a new file is "." + the file's name + Infix + six
    // letters or digits. An infix no other program uses keeps the stale-file
    // cleaner from ever taking another program's file for one.
    std::string Infix;
    // The extended attribute set on a new file once it is locked and taken off once it has the
    // name: a file of that naming without it is never removed, unless its file system keeps no
    // attributes at all.
    std::string Mark;
};

// A writer holds an exclusive lock on its new file from just after creating it until it has
// been renamed into place. One that was killed midway leaves its file behind, and the lock went
// with the process; so does one whose network folder went away before it could remove its
// file. A file beside the one saved is removed only when all three prove it one of those: the
// naming, the mark, and a lock nobody holds; on a file system that keeps no attributes
// (sshfs, FAT), the naming and the lock. A writer still at work on this machine keeps its lock,
// so its file is left alone; sshfs's locks are this machine's alone, so a game saving into the
// same folder from another machine at that moment can lose its new file, and its save then
// fails with the table as it was. Nothing here can fail a save.
void RemoveStaleTemporaries(int dirFd, const std::string& base, const TemporaryNaming& naming);

// Makes the new file beside the one replaced, locked and marked. Where the file system can, it
// has no name at all until it is complete (O_TMPFILE), so a save killed before then leaves
// nothing behind; elsewhere it has a hidden name of the naming from the start. -1 and errno
// when none can be made; `name` is empty for a file without a name.
int CreateLockedTemporary(int dirFd, const std::string& base, const TemporaryNaming& naming,
                          std::string& name);

// Gives a complete new file without a name its hidden name, to be renamed over the old one
// (a link cannot replace a file). Through /proc, which any user may; without /proc, only
// where the process may link a descriptor itself. The errno of a failure, 0 when named.
int NameTemporary(int fd, int dirFd, const std::string& base, const TemporaryNaming& naming,
                  std::string& name);

} // namespace runtime
