#include "runtime/save_temporaries.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace runtime {

namespace {

// Six letters or digits make 56 billion names: two saves beside one file all but never pick the
// same one, and a clash is only another try.
constexpr size_t kRandomLetters = 6;

std::string TemporaryPrefix(const std::string& base, const TemporaryNaming& naming) {
    return "." + base + naming.Infix;
}

bool IsTemporaryName(const std::string& name, const std::string& base,
                     const TemporaryNaming& naming) {
    const std::string prefix = TemporaryPrefix(base, naming);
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

// Locks a new file and marks it (see RemoveStaleTemporaries). A cleaner never takes a file
// without the mark, and the mark comes only after the lock, so the file is ours until we let it
// go. Without locks on the file system no mark is set either, and no cleaner will ever take it.
void LockAndMark(int fd, const TemporaryNaming& naming) {
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0)
        ::fsetxattr(fd, naming.Mark.c_str(), "1", 1, 0);
}

// Whether the file carries the mark, or stands on a file system that keeps no attributes at all
// (sshfs, FAT through FUSE), where the naming and a lock nobody holds have to prove it alone.
// A save there whose server went away leaves its file behind unmarked, and it must go too.
bool MarkedOrUnmarkable(int fd, const TemporaryNaming& naming) {
    if (::fgetxattr(fd, naming.Mark.c_str(), nullptr, 0) >= 0)
        return true;
    return errno == EOPNOTSUPP || errno == ENOTSUP;
}

// Chance never takes two of those names in a row; a try costs one call, so a hundred cost
// nothing, and only something other than chance (a folder that answers EEXIST to every name)
// runs out of them, which then fails the save rather than loop.
constexpr int kNameTries = 100;

} // namespace

void RemoveStaleTemporaries(int dirFd, const std::string& base, const TemporaryNaming& naming) {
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
        if (!IsTemporaryName(entry->d_name, base, naming) ||
            ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            fd = ::openat(dirFd, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (MarkedOrUnmarkable(fd, naming) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            NameStillOpens(dirFd, entry->d_name, fd))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

int CreateLockedTemporary(int dirFd, const std::string& base, const TemporaryNaming& naming,
                          std::string& name) {
    name.clear();
    int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        LockAndMark(fd, naming);
        return fd;
    }
    // Permissions are the same for both ways: only a file system without unnamed files (or an
    // old kernel) is worth another way.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return -1;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = TemporaryPrefix(base, naming) + RandomLetters();
        fd =
            ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            name.clear();
            return -1;
        }
        LockAndMark(fd, naming);
        return fd;
    }
    name.clear();
    errno = EEXIST;
    return -1;
}

int NameTemporary(int fd, int dirFd, const std::string& base, const TemporaryNaming& naming,
                  std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = TemporaryPrefix(base, naming) + RandomLetters();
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

} // namespace runtime
