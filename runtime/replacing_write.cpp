#include "runtime/replacing_write.h"

#include "runtime/io_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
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
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permission bits a plain create would give: 0666 less the process's umask.
mode_t CreateMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The hidden file a replacing write of `base` goes to is "." + base + "." and six letters or
// digits that mkostemp() picks.
bool IsTemporaryName(const std::string& name, const std::string& base) {
    const std::string prefix = "." + base + ".";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name in the directory is still the very file the descriptor has open.
bool NameStillOpens(int dirFd, const char* name, int fd) {
    struct stat byName {};
    struct stat byFd {};
    return ::fstatat(dirFd, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
           SameFile(byName, byFd);
}

// A writer holds an exclusive lock on its new file from just after creating it until it has
// been renamed into place. One that was killed midway leaves its file behind, and the lock went
// with the process: every such file beside the one replaced that can be locked now is removed.
// A writer still at work keeps its lock, so its file is left alone. Only plain files of our own
// naming are looked at; nothing here can fail a write.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr)
        return;
    const int dirFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        struct stat st {};
        if (!IsTemporaryName(entry->d_name, base) ||
            ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            fd = ::openat(dirFd, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && NameStillOpens(dirFd, entry->d_name, fd))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

// Makes a new hidden file beside the one replaced and locks it (see RemoveStaleTemporaries).
// Should another writer have taken it away as stale before the lock was ours, another one is
// made.
int CreateLockedTemporary(std::string& path, const std::string& dir, const std::string& base) {
    for (;;) {
        path = dir + "/." + base + ".XXXXXX";
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        struct stat byName {};
        if (locked == 0 && ::fstatat(AT_FDCWD, path.c_str(), &byName, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT) {
            ::close(fd); // taken away in between
            continue;
        }
        // Locked and still there; or no locks on this file system, and then none are taken.
        return fd;
    }
}

// Whether the file is a mount point of its own, as a container mounts a single file: rename()
// cannot replace it.
bool IsMountPoint(const std::string& path) {
    struct statx file {};
    struct statx folder {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &file) != 0 ||
        ::statx(AT_FDCWD, DirectoryOf(path).c_str(), 0, STATX_MNT_ID, &folder) != 0)
        return false;
    if ((file.stx_mask & folder.stx_mask & STATX_MNT_ID) != 0)
        return file.stx_mnt_id != folder.stx_mnt_id;
    return file.stx_dev_major != folder.stx_dev_major || file.stx_dev_minor != folder.stx_dev_minor;
}

// Gives the new file every extended attribute of the old one (a POSIX ACL is one). False when
// one of them cannot be read or given.
bool CopyExtendedAttributes(const std::string& from, int to) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP; // a file system without them: nothing to keep
    const size_t listed = size_t(size);
    std::vector<char> names(listed);
    if (size > 0 && (size = ::listxattr(from.c_str(), names.data(), names.size())) < 0)
        return false;
    std::vector<char> value;
    for (size_t at = 0; at < size_t(size); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0)
            return false;
        value.resize(size_t(length));
        const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name, value.data(), size_t(got), 0) != 0)
            return false;
    }
    return true;
}

// Makes sure what rename() put into the directory survives a crash. The file itself is already
// in place by then, so a directory that cannot be synced is no reason to report a failure.
void SyncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ReplacingWrite::~ReplacingWrite() {
    Abandon();
}

void ReplacingWrite::Open(const AnsiString& name) {
    Abandon();

    std::string target = name;
    if (char* real = ::realpath(name.c_str(), nullptr)) {
        target = real;
        std::free(real);
    } else if (errno != ENOENT) {
        FailWithErrno(errno);
    }

    struct stat st {};
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            throw EInOutError(kAccessDenied);
        // A file made read-only stays untouched, as a plain rewrite would leave it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            FailWithErrno(errno);
        // Another name would keep the old text; a mount point cannot be renamed over.
        if (st.st_nlink > 1 || IsMountPoint(target))
            return OpenInPlace(target);
    }

    std::string temp;
    const int fd = CreateLockedTemporary(temp, DirectoryOf(target), BaseNameOf(target));
    if (fd < 0) {
        // A writable file in a folder that may not be written, as files shared by a group are
        // often kept.
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS))
            return OpenInPlace(target);
        FailWithErrno(errno);
    }
    fd_ = fd;
    tempPath_ = temp;
    targetPath_ = target;

    // A new file is ours: give it the old one's owner and group (root may; others only their
    // own), or write the old one in place rather than take it over.
    struct stat made {};
    if (exists && ::fstat(fd, &made) == 0 &&
        (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        Abandon();
        return OpenInPlace(target);
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : CreateMode();
    if (::fchmod(fd, mode) != 0) {
        const int err = errno;
        Abandon();
        FailWithErrno(err);
    }
    if (exists && !CopyExtendedAttributes(target, fd)) {
        Abandon();
        OpenInPlace(target);
    }
}

void ReplacingWrite::OpenInPlace(const std::string& target) {
    // Not truncated yet: until Commit the old bytes beyond the new ones stay.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        FailWithErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EInOutError(kAccessDenied);
    }
    fd_ = fd;
    inPlace_ = true;
}

void ReplacingWrite::Commit() {
    if (InPlace()) {
        const off_t length = ::lseek(fd_, 0, SEEK_CUR);
        int err = 0;
        if (length < 0 || ::ftruncate(fd_, length) != 0 || ::fsync(fd_) != 0)
            err = errno;
        ::close(fd_);
        Forget();
        if (err != 0)
            FailWithErrno(err);
        return;
    }
    if (::fsync(fd_) != 0) {
        const int err = errno;
        Abandon();
        FailWithErrno(err);
    }
    // The file stays open, and so locked, until it has its name: a stale-file cleaner in
    // another writer must not take it away in between.
    if (::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
        const int err = errno;
        Abandon();
        FailWithErrno(err);
    }
    // Everything is on the disk (fsync said so) and in place: a complaint from close now
    // would be about a file that is written, so there is nothing left to report.
    ::close(std::exchange(fd_, -1));
    const std::string dir = DirectoryOf(targetPath_);
    const std::string base = BaseNameOf(targetPath_);
    Forget();
    RemoveStaleTemporaries(dir, base);
    SyncDirectory(dir);
}

void ReplacingWrite::Abandon() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    Forget();
}

void ReplacingWrite::Forget() {
    fd_ = -1;
    inPlace_ = false;
    tempPath_.clear();
    targetPath_.clear();
}

} // namespace runtime
