#pragma once

// What a new file must be given to stand in for the old one: its mode, its extended attributes,
// and which refusals mean only that the file system keeps no such thing. For the replacing
// write only.

#include <string>
#include <sys/types.h>

namespace runtime {

// The permission bits a plain create would give: 0666 less the process's umask.
mode_t CreateMode();

// Answers from a file system that keeps no owners, modes or attributes of its own (FAT, exFAT
// and NTFS through FUSE, some network shares): every file there has what the mount gives it.
bool KeepsNoSuchThing(int err);

// Gives the new file every extended attribute of the old one (a POSIX ACL is one) but
// `skipped`, the mark of an unfinished save: one left on the old file by a save killed just
// after its rename is not the user's. False when one of them cannot be read or given.
bool CopyExtendedAttributes(int dirFd, const std::string& base, int to, const std::string& skipped);

} // namespace runtime
