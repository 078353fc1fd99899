#include "runtime/file_location.h"

#include "runtime/io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace runtime {

namespace {

// The directory part of a path, "." when it has none.
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base.empty() ? "." : base; // "folder/" names the folder itself
}

int OpenFolder(int dirFd, const std::string& path) {
    return ::openat(dirFd, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Whether a link in the folder may be followed (see Locate): anywhere but in a sticky,
// world-writable folder, and there when it is the process's own or the folder owner's.
bool MayFollow(int dirFd, const struct stat& link) {
    struct stat folder {};
    if (::fstat(dirFd, &folder) != 0)
        return false;
    constexpr mode_t kSharedFolder = S_ISVTX | S_IWOTH;
    return (folder.st_mode & kSharedFolder) != kSharedFolder || link.st_uid == ::geteuid() ||
           link.st_uid == folder.st_uid;
}

} // namespace

bool IsMountPoint(int dirFd, const std::string& base) {
    struct statx file {};
    struct statx folder {};
    if (::statx(dirFd, base.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &file) != 0 ||
        ::statx(dirFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder) != 0)
        return false;
    if ((file.stx_mask & folder.stx_mask & STATX_MNT_ID) != 0)
        return file.stx_mnt_id != folder.stx_mnt_id;
    return file.stx_dev_major != folder.stx_dev_major || file.stx_dev_minor != folder.stx_dev_minor;
}

int Locate(const std::string& name, std::string& base) {
    // As many links in a row as the kernel follows before it says ELOOP.
    constexpr int kMostLinks = 40;
    const std::string ownBase = BaseNameOf(name);
    const int ownDir = OpenFolder(AT_FDCWD, DirectoryOf(name));
    if (ownDir < 0)
        FailWithErrno(errno);
    int dir = ::fcntl(ownDir, F_DUPFD_CLOEXEC, 0);
    if (dir < 0) {
        const int err = errno;
        ::close(ownDir);
        FailWithErrno(err);
    }
    base = ownBase;
    auto fail = [&](int err) {
        ::close(dir);
        ::close(ownDir);
        FailWithErrno(err);
    };
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::fstatat(dir, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                fail(errno);
            break; // nothing there (yet)
        }
        if (!S_ISLNK(st.st_mode)) {
            ::close(ownDir);
            return dir;
        }
        if (links == kMostLinks)
            fail(ELOOP);
        if (!MayFollow(dir, st))
            fail(EACCES);
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t length;
        while ((length = ::readlinkat(dir, base.c_str(), target.data(), target.size())) ==
               ssize_t(target.size()))
            target.resize(target.size() * 2);
        if (length < 0)
            fail(errno);
        const std::string to(target.data(), size_t(length));
        const int next = OpenFolder(dir, DirectoryOf(to));
        if (next < 0) {
            if (errno != ENOENT)
                fail(errno);
            break; // a link into a folder that is not there
        }
        ::close(dir);
        dir = next;
        base = BaseNameOf(to);
    }
    // Nothing at the end of the links: the name itself is written.
    ::close(dir);
    base = ownBase;
    return ownDir;
}

void CheckLinks(const std::string& name) {
    std::string base;
    ::close(Locate(name, base));
}

} // namespace runtime
