#pragma once

// Where the file a save writes really is, found from folder descriptors so that no whole path
// has to fit anywhere. For the replacing write, and for the reads that must follow links as it
// does.

#include <string>

namespace runtime {

// Whether the file is a mount point of its own, as a container mounts a single file: rename()
// cannot replace it.
bool IsMountPoint(int dirFd, const std::string& base);

// Where a name leads, links followed as open() follows them: the folder the file is in and its
// name there, found one link at a time from descriptors, so no whole path has to fit anywhere.
// A name that does not exist, or a link that points nowhere, leads to itself. Gives the folder's
// descriptor; failures raise EInOutError.
//
// A link in a folder that everybody may write and only owners may delete from (sticky and
// world-writable, as /tmp) is followed only when it is the process's own (its effective user's)
// or the folder owner's: anybody else's is refused as "File access denied". It is the rule
// Linux applies with fs.protected_symlinks, applied here whatever that setting, since these
// links are followed here and not by the kernel: another user's link planted in such a folder
// could otherwise lead a save to rewrite any file of the user's.
int Locate(const std::string& name, std::string& base);

// Raises what Locate would raise for the name, so that a read follows its links by the same rule
// as the save that may come after it.
void CheckLinks(const std::string& name);

} // namespace runtime
