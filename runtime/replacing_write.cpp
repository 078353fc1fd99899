#include "runtime/replacing_write.h"

#include "runtime/io_error.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
        if (S_ISDIR(st.st_mode))
            throw EInOutError(kAccessDenied);
        // A file made read-only stays untouched, as a plain rewrite would leave it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            FailWithErrno(errno);
        if (!S_ISREG(st.st_mode)) {
            fd_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd_ < 0)
                FailWithErrno(errno);
            return;
        }
    }

    std::string temp;
    const int fd = CreateLockedTemporary(temp, DirectoryOf(target), BaseNameOf(target));
    if (fd < 0)
        FailWithErrno(errno);
    fd_ = fd;
    tempPath_ = temp;
    targetPath_ = target;

    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Keep the owner where we may (root may; others only pick one of their own groups).
        if (::fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)!::fchown(fd, uid_t(-1), st.st_gid);
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : CreateMode();
    if (::fchmod(fd, mode) != 0) {
        const int err = errno;
        Abandon();
        FailWithErrno(err);
    }
}

void ReplacingWrite::Commit() {
    if (InPlace()) {
        const int err = ::close(fd_) != 0 && errno != EINTR ? errno : 0;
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
    tempPath_.clear();
    targetPath_.clear();
}

} // namespace runtime
