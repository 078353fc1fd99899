#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace runtime {

// Which file a name or a descriptor stands for: the same device and inode are the same file,
// whatever name leads to it.
struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

} // namespace runtime
