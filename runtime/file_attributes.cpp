#include "runtime/file_attributes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace runtime {

mode_t CreateMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool KeepsNoSuchThing(int err) {
    return err == ENOSYS || err == EOPNOTSUPP || err == EPERM; // EOPNOTSUPP is ENOTSUP
}

bool CopyExtendedAttributes(int dirFd, const std::string& base, int to,
                            const std::string& skipped) {
    // Read through a descriptor of the old file; one that may not be read (mode 0200) is still
    // reached, without opening it, as its /proc name.
    int from = ::openat(dirFd, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool readable = from >= 0;
    if (!readable)
        from = ::openat(dirFd, base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return false;
    const std::string byProc = "/proc/self/fd/" + std::to_string(from);
    auto list = [&](char* names, size_t size) {
        return readable ? ::flistxattr(from, names, size)
                        : ::listxattr(byProc.c_str(), names, size);
    };
    auto get = [&](const char* name, void* value, size_t size) {
        return readable ? ::fgetxattr(from, name, value, size)
                        : ::getxattr(byProc.c_str(), name, value, size);
    };
    bool copied = true;
    ssize_t size = list(nullptr, 0);
    std::vector<char> names;
    if (size < 0) {
        copied = errno == EOPNOTSUPP || errno == ENOSYS; // none kept here
        size = 0;
    } else if (size > 0) {
        names.resize(size_t(size));
        size = list(names.data(), names.size());
        copied = size >= 0;
    }
    std::vector<char> value;
    for (size_t at = 0; copied && at < size_t(size > 0 ? size : 0);
         at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (name == skipped)
            continue; // left by a save killed just after its rename: not the user's
        const ssize_t length = get(name, nullptr, 0);
        if (length < 0) {
            copied = false;
            break;
        }
        value.resize(size_t(length));
        const ssize_t got = get(name, value.data(), value.size());
        copied = got >= 0 && ::fsetxattr(to, name, value.data(), size_t(got), 0) == 0;
    }
    ::close(from);
    return copied;
}

} // namespace runtime
