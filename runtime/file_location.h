#pragma once

// Where the file a save writes really is, found from folder descriptors so that no whole path
// has to fit anywhere. For the replacing write only.

#include <string>

namespace runtime {

// Whether the file is a mount point of its own, as a container mounts a single file: rename()
// cannot replace it.
bool IsMountPoint(int dirFd, const std::string& base);

// Where a name leads, links followed as open() follows them: the folder the file is in and its
// name there, found one link at a time from descriptors, so no whole path has to fit anywhere.
// A name that does not exist, or a link that points nowhere, leads to itself. Gives the folder's
// descriptor; failures raise EInOutError.
int Locate(const std::string& name, std::string& base);

} // namespace runtime
