#include "runtime/replacing_write.h"

#include "runtime/io_error.h"
#include "runtime/write_call.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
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
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base.empty() ? "." : base; // "folder/" names the folder itself
}

// The permission bits a plain create would give: 0666 less the process's umask.
mode_t CreateMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Answers from a file system that keeps no owners, modes or attributes of its own (FAT, exFAT
// and NTFS through FUSE, some network shares): every file there has what the mount gives it.
bool KeepsNoSuchThing(int err) {
    return err == ENOSYS || err == EOPNOTSUPP || err == EPERM; // EOPNOTSUPP is ENOTSUP
}

constexpr const char* kTemporaryInfix = ReplacingWrite::kTemporaryInfix;
constexpr size_t kRandomLetters = ReplacingWrite::kRandomLetters;
constexpr const char* kUnfinishedMark = ReplacingWrite::kUnfinishedMark;

bool IsTemporaryName(const std::string& name, const std::string& base) {
    const std::string prefix = "." + base + kTemporaryInfix;
    if (name.size() != prefix.size() + kRandomLetters ||
        name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::string RandomLetters() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomLetters] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        // Without the kernel's randomness the clock and the process still make clashes rare,
        // and a clash is only another try.
        const unsigned long long seed = (unsigned long long)::getpid() * 2654435761u ^
                                        (unsigned long long)::time(nullptr) ^
                                        (unsigned long long)&bytes;
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = (unsigned char)(seed >> (8 * i));
    }
    std::string letters;
    for (unsigned char b : bytes)
        letters.push_back(kLetters[b % (sizeof kLetters - 1)]);
    return letters;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name in the folder is still the very file the descriptor has open.
bool NameStillOpens(int dirFd, const char* name, int fd) {
    struct stat byName {};
    struct stat byFd {};
    return ::fstatat(dirFd, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
           SameFile(byName, byFd);
}

int OpenFolder(int dirFd, const std::string& path) {
    return ::openat(dirFd, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A writer holds an exclusive lock on its new file from just after creating it until it has
// been renamed into place. One that was killed midway leaves its file behind, and the lock went
// with the process. A file beside the one saved is removed only when all three prove it one of
// those: our naming, our mark, and a lock nobody holds. A writer still at work keeps its lock,
// so its file is left alone. Nothing here can fail a save.
void RemoveStaleTemporaries(int dirFd, const std::string& base) {
    const int listingFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listingFd < 0)
        return;
    DIR* listing = ::fdopendir(listingFd);
    if (listing == nullptr) {
        ::close(listingFd);
        return;
    }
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
        if (::fgetxattr(fd, kUnfinishedMark, nullptr, 0) >= 0 &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && NameStillOpens(dirFd, entry->d_name, fd))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

// Locks a new file and marks it as the game's (see RemoveStaleTemporaries). A cleaner never
// takes a file without the mark, and the mark comes only after the lock, so the file is ours
// until we let it go. Without locks on the file system no mark is set either, and no cleaner
// will ever take it.
void LockAndMark(int fd) {
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0)
        ::fsetxattr(fd, kUnfinishedMark, "1", 1, 0);
}

// Six letters out of 62 clash once in billions: a few tries are plenty.
constexpr int kNameTries = 100;

// Makes the new file beside the one replaced, locked and marked. Where the file system can, it
// has no name at all until it is complete (O_TMPFILE), so a save killed before then leaves
// nothing behind; elsewhere it has a hidden name of our naming from the start. -1 and errno
// when none can be made; `name` is empty for a file without a name.
int CreateLockedTemporary(int dirFd, const std::string& base, std::string& name) {
    name.clear();
    int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        LockAndMark(fd);
        return fd;
    }
    // Permissions are the same for both ways: only a file system without unnamed files (or an
    // old kernel) is worth another way.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return -1;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = "." + base + kTemporaryInfix + RandomLetters();
        fd =
            ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            name.clear();
            return -1;
        }
        LockAndMark(fd);
        return fd;
    }
    name.clear();
    errno = EEXIST;
    return -1;
}

// Gives a complete new file without a name its hidden name, to be renamed over the old one
// (a link cannot replace a file). Through /proc, which any user may; without /proc, only
// where the process may link a descriptor itself. The errno of a failure, 0 when named.
int NameTemporary(int fd, int dirFd, const std::string& base, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = "." + base + kTemporaryInfix + RandomLetters();
        int linked = ::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT)
            linked = ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0)
            return 0;
        if (errno != EEXIST) {
            name.clear();
            return errno;
        }
    }
    name.clear();
    return EEXIST;
}

// Whether the file is a mount point of its own, as a container mounts a single file: rename()
// cannot replace it.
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

// Gives the new file every extended attribute of the old one (a POSIX ACL is one). False when
// one of them cannot be read or given.
bool CopyExtendedAttributes(int dirFd, const std::string& base, int to) {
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
        if (std::strcmp(name, kUnfinishedMark) == 0)
            continue; // left by a save killed just after its rename: not the player's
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

// Makes sure what renameat() put into the folder survives a crash. The file itself is already
// in place by then, so a folder that cannot be synced is no reason to report a failure.
void SyncFolder(int dirFd) {
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Where a name leads, links followed as open() follows them: the folder the file is in and its
// name there, found one link at a time from descriptors, so no whole path has to fit anywhere.
// A name that does not exist, or a link that points nowhere, leads to itself. Gives the folder's
// descriptor; failures raise EInOutError.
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

// Writes all of `size` bytes through the game's write call; the errno of a failure, ENOSPC when
// the disk took only part of them (it is full).
int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = WriteToFile(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0 || size_t(n) < size)
            return ENOSPC;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// The same with the real call at an offset, for putting old bytes back: the game's write call
// may be the failing disk that made them needed.
int PutBack(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += size_t(n);
    }
    return 0;
}

} // namespace

ReplacingWrite::~ReplacingWrite() {
    Abandon();
}

void ReplacingWrite::Open(const AnsiString& name) {
    Abandon();
    dirFd_ = Locate(name, base_);

    struct stat st {};
    const bool found = ::fstatat(dirFd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found && errno != ENOENT) {
        const int err = errno;
        Abandon();
        FailWithErrno(err);
    }
    // A link still there after Locate points nowhere: it is replaced by the file.
    const bool exists = found && !S_ISLNK(st.st_mode);
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            Abandon();
            throw EInOutError(kAccessDenied);
        }
        // A file made read-only stays untouched, as a plain rewrite would leave it.
        if (::faccessat(dirFd_, base_.c_str(), W_OK, AT_EACCESS) != 0) {
            const int err = errno;
            Abandon();
            FailWithErrno(err);
        }
        if (st.st_nlink > 1)
            return OpenInPlace(InPlaceReason::OtherNames);
        if (IsMountPoint(dirFd_, base_))
            return OpenInPlace(InPlaceReason::MountPoint);
    }

    const int fd = CreateLockedTemporary(dirFd_, base_, tempName_);
    if (fd < 0) {
        const int err = errno;
        if (exists && (err == EACCES || err == EPERM || err == EROFS))
            return OpenInPlace(InPlaceReason::FolderNotWritable);
        Abandon();
        FailWithErrno(err);
    }
    fd_ = fd;
    if (!exists) {
        if (::fchmod(fd, CreateMode()) != 0 && !KeepsNoSuchThing(errno)) {
            const int err = errno;
            Abandon();
            FailWithErrno(err);
        }
        return;
    }

    // A new file is ours: give it the old one's owner and group (root may; others only their
    // own), or write the old one in place rather than take it over.
    struct stat made {};
    if (::fstat(fd, &made) == 0 && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != ENOSYS && errno != EOPNOTSUPP)
        return WriteInPlaceInstead(InPlaceReason::OwnerNotGivable);
    if (::fchmod(fd, st.st_mode & 07777) != 0 && !KeepsNoSuchThing(errno)) {
        const int err = errno;
        Abandon();
        FailWithErrno(err);
    }
    if (!CopyExtendedAttributes(dirFd_, base_, fd))
        return WriteInPlaceInstead(InPlaceReason::AttributeNotGivable);
}

void ReplacingWrite::WriteInPlaceInstead(InPlaceReason why) {
    ::close(std::exchange(fd_, -1));
    if (!tempName_.empty())
        ::unlinkat(dirFd_, tempName_.c_str(), 0);
    tempName_.clear();
    OpenInPlace(why);
}

void ReplacingWrite::OpenInPlace(InPlaceReason why) {
    // Read and write: the old bytes are read here, under the save's lock when there is one, to
    // be put back should the write fail.
    const int fd =
        ::openat(dirFd_, base_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        Abandon();
        FailWithErrno(err);
    }
    fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Abandon();
        throw EInOutError(kAccessDenied);
    }
    if (size_t(st.st_size) > kLargestKeptForInPlace) {
        Abandon();
        FailWithErrno(EFBIG);
    }
    old_.resize(size_t(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == old_.size()) {
            if (old_.size() > kLargestKeptForInPlace) {
                Abandon();
                FailWithErrno(EFBIG);
            }
            old_.resize(old_.size() + 4096); // grown since it was looked at
        }
        const ssize_t n = ::pread(fd, old_.data() + got, old_.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            Abandon();
            FailWithErrno(err);
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    old_.resize(got);
    inPlace_ = why;
}

void ReplacingWrite::Write(const char* data, size_t size) {
    if (InPlace()) {
        fresh_.append(data, size);
        return;
    }
    if (const int err = WriteAll(fd_, data, size)) {
        Abandon();
        FailWithErrno(err);
    }
}

void ReplacingWrite::Commit() {
    if (InPlace())
        CommitInPlace();
    else
        CommitReplacement();
}

void ReplacingWrite::CommitReplacement() {
    if (::fsync(fd_) != 0) {
        const int err = errno;
        Abandon();
        FailWithErrno(err);
    }
    if (tempName_.empty()) {
        if (const int err = NameTemporary(fd_, dirFd_, base_, tempName_)) {
            Abandon();
            FailWithErrno(err);
        }
    }
    // The file stays open, and so locked, until it has its name: a stale-file cleaner in
    // another writer must not take it away in between.
    if (::renameat(dirFd_, tempName_.c_str(), dirFd_, base_.c_str()) != 0) {
        const int err = errno;
        Abandon();
        FailWithErrno(err);
    }
    tempName_.clear();
    // The table now: the mark is for unfinished files only.
    ::fremovexattr(fd_, kUnfinishedMark);
    // Everything is on the disk (fsync said so) and in place: a complaint from close now
    // would be about a file that is written, so there is nothing left to report.
    ::close(std::exchange(fd_, -1));
    RemoveStaleTemporaries(dirFd_, base_);
    SyncFolder(dirFd_);
    Abandon(); // nothing left to abandon but the folder's descriptor
}

void ReplacingWrite::CommitInPlace() {
    bool touched = false;
    const int err = PutInPlace(touched);
    if (err != 0)
        PutOldBytesBack(touched);
    Abandon();
    if (err != 0)
        FailWithErrno(err);
}

int ReplacingWrite::PutInPlace(bool& touched) {
    const off_t oldLength = off_t(old_.size());
    const off_t newLength = off_t(fresh_.size());
    if (newLength > oldLength) {
        // The room first, so that a full disk says so before any old byte is gone. Reserved
        // beyond the end, the file's length stays the old one until the write.
        int reserved;
        do {
            reserved = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, newLength);
        } while (reserved != 0 && errno == EINTR);
        if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
            return errno;
        if (reserved != 0) {
            // A file system that cannot reserve (FAT through FUSE, NFS before 4.2): the file
            // grows by zeros past its old end instead, which readers of the table pass over as
            // a line of their own after its rows, and which a failure cuts off again.
            const std::string zeros(size_t(newLength - oldLength), '\0');
            if (::lseek(fd_, oldLength, SEEK_SET) != oldLength)
                return errno;
            if (const int err = WriteAll(fd_, zeros.data(), zeros.size()))
                return err;
        }
    }
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        return errno;
    touched = true;
    // One write for the whole table: a table within a page goes in whole or not at all.
    if (const int err = WriteAll(fd_, fresh_.data(), fresh_.size()))
        return err;
    if (newLength < oldLength && ::ftruncate(fd_, newLength) != 0)
        return errno;
    if (::fsync(fd_) != 0)
        return errno;
    return 0;
}

void ReplacingWrite::PutOldBytesBack(bool touched) {
    // Whatever fails here, the save is already reported as failed; what is put back is at least
    // in the page cache, which is what the next game reads. Should the old bytes not all go
    // back (a longer old table on a disk that filled meanwhile), the new ones, which fitted a
    // moment ago, go back whole instead: part of each would be neither table.
    if (touched && PutBack(fd_, old_) != 0) {
        if (PutBack(fd_, fresh_) == 0)
            ::ftruncate(fd_, off_t(fresh_.size()));
        ::fsync(fd_);
        return;
    }
    ::ftruncate(fd_, off_t(old_.size()));
    ::fsync(fd_);
}

void ReplacingWrite::Abandon() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!tempName_.empty() && dirFd_ >= 0)
        ::unlinkat(dirFd_, tempName_.c_str(), 0);
    if (dirFd_ >= 0)
        ::close(dirFd_);
    Forget();
}

void ReplacingWrite::Forget() {
    dirFd_ = -1;
    fd_ = -1;
    inPlace_ = InPlaceReason::None;
    base_.clear();
    tempName_.clear();
    old_.clear();
    fresh_.clear();
}

} // namespace runtime
