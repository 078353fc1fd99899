#include "runtime/textfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace runtime {

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
constexpr size_t kWriteBufferSize = 128;
constexpr char kEndOfText = 26;

// Error numbers of the library itself.
constexpr int kDiskFull = 101;
constexpr int kNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;
constexpr int kAccessDenied = 5;

testing::WriteFunction& WriteSeam() {
    static testing::WriteFunction seam;
    return seam;
}

ssize_t WriteThroughSeam(int fd, const void* data, size_t size) {
    const testing::WriteFunction& seam = WriteSeam();
    return seam ? seam(fd, data, size) : ::write(fd, data, size);
}

[[noreturn]] void FailWithErrno(int err) {
    throw EInOutError(EInOutError::CodeForErrno(err));
}

// The directory part of a path, "." when it has none.
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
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
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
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

// A writer holds an exclusive lock on its temporary file from just after creating it until it
// has been renamed into place. One that was killed midway leaves its file behind, and the lock
// went with the process: every such file beside the table that can be locked now is removed.
// A writer still at work keeps its lock, so its file is left alone. Only plain files of our own
// naming are looked at; nothing here can fail a save.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) {
        return;
    }
    const int dirFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        struct stat st {};
        if (!IsTemporaryName(entry->d_name, base) ||
            ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            fd = ::openat(dirFd, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && NameStillOpens(dirFd, entry->d_name, fd)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(listing);
}

// Makes a new temporary file beside the table and locks it (see RemoveStaleTemporaries). Should
// another copy of the game have taken the file away as stale before the lock was ours, another
// one is made.
int CreateLockedTemporary(std::string& path, const std::string& dir, const std::string& base) {
    for (;;) {
        path = dir + "/." + base + ".XXXXXX";
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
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

// ---------------------------------------------------------------------------------------------
// Errors

EInOutError::EInOutError(int code) : std::runtime_error(TextFor(code)), ErrorCode(code) {}

AnsiString EInOutError::TextFor(int code) {
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

int EInOutError::CodeForErrno(int err) {
    switch (err) {
    case ENOENT:
        return 2;
    case ENAMETOOLONG:
    case EINVAL:
    case ENOTDIR: // a part of the path is a file, not a folder
    case ELOOP:   // the name's links go round in a circle
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return 5;
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    // Numbers the table already gives a meaning: passed on as they are, a failing disk (EIO, 5)
    // would read "File access denied" and a lost network share "Disk full". They get numbers of
    // their own that no other failure uses: "I/O error 1117" for the device, 59 for the network.
    case EIO:
        return 1117;
    case ENETDOWN:
    case ENETUNREACH:
        return 59;
    default:
        return err;
    }
}

// ---------------------------------------------------------------------------------------------
// The work shared by the file operations, with access to the file's state

struct TextFileAccess {
    static void Forget(TextFile& f) {
        f.mode_ = TextFile::Mode::Closed;
        f.fd_ = -1;
        f.buffer_.clear();
        f.pos_ = 0;
        f.atEnd_ = false;
        f.tempPath_.clear();
        f.targetPath_.clear();
    }

    // Gives up a replacing write: the temporary file goes, the named file was never touched.
    static void Abandon(TextFile& f) {
        if (f.fd_ >= 0) {
            ::close(f.fd_);
        }
        if (!f.tempPath_.empty()) {
            ::unlink(f.tempPath_.c_str());
        }
        Forget(f);
    }

    // Passes the collected lines to the file. A failure drops them.
    static void Flush(TextFile& f) {
        size_t done = 0;
        while (done < f.buffer_.size()) {
            ssize_t n = WriteThroughSeam(f.fd_, f.buffer_.data() + done, f.buffer_.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                const int err = n < 0 ? errno : ENOSPC;
                f.buffer_.clear();
                FailWithErrno(err);
            }
            if (static_cast<size_t>(n) < f.buffer_.size() - done) {
                // The disk took only part of it: it is full.
                f.buffer_.clear();
                throw EInOutError(kDiskFull);
            }
            done += static_cast<size_t>(n);
        }
        f.buffer_.clear();
    }

    // A failure while writing a replacement abandons it before the error goes on.
    static void FlushOrAbandon(TextFile& f) {
        if (f.tempPath_.empty()) {
            Flush(f);
            return;
        }
        try {
            Flush(f);
        } catch (...) {
            Abandon(f);
            throw;
        }
    }

    static void Close(TextFile& f) {
        if (f.mode_ == TextFile::Mode::Closed) {
            throw EInOutError(kNotOpen);
        }
        if (f.mode_ == TextFile::Mode::Input) {
            ::close(f.fd_);
            Forget(f);
            return;
        }
        if (!f.tempPath_.empty()) {
            CloseReplacing(f);
            return;
        }
        try {
            Flush(f);
        } catch (...) {
            ::close(f.fd_);
            Forget(f);
            throw;
        }
        const int err = ::close(f.fd_) != 0 && errno != EINTR ? errno : 0;
        Forget(f);
        if (err != 0) {
            FailWithErrno(err);
        }
    }

    static void CloseReplacing(TextFile& f) {
        FlushOrAbandon(f);
        if (::fsync(f.fd_) != 0) {
            const int err = errno;
            Abandon(f);
            FailWithErrno(err);
        }
        // The file stays open, and so locked, until it has its name: a stale-file cleaner in
        // another copy of the game must not take it away in between.
        if (::rename(f.tempPath_.c_str(), f.targetPath_.c_str()) != 0) {
            const int err = errno;
            Abandon(f);
            FailWithErrno(err);
        }
        // Everything is on the disk (fsync said so) and in place: a complaint from close now
        // would be about a table that is saved, so there is nothing left to report.
        ::close(std::exchange(f.fd_, -1));
        const std::string dir = DirectoryOf(f.targetPath_);
        const std::string base = BaseNameOf(f.targetPath_);
        Forget(f);
        RemoveStaleTemporaries(dir, base);
        SyncDirectory(dir);
    }

    // What happens to a file still open when it is opened again or destroyed: a replacing
    // write is abandoned, anything else is closed (written lines still reach the file).
    static void CloseIfOpen(TextFile& f) {
        if (f.mode_ == TextFile::Mode::Closed) {
            return;
        }
        if (!f.tempPath_.empty()) {
            Abandon(f);
            return;
        }
        Close(f);
    }

    static void StartOutput(TextFile& f, int fd) {
        f.fd_ = fd;
        f.mode_ = TextFile::Mode::Output;
        f.buffer_.clear();
        f.buffer_.reserve(kWriteBufferSize);
    }

    // Makes sure a byte is waiting in the buffer; false at the end of the file.
    static bool Fill(TextFile& f) {
        if (f.pos_ < f.buffer_.size()) {
            return true;
        }
        if (f.atEnd_) {
            return false;
        }
        f.buffer_.resize(kReadBufferSize);
        ssize_t n;
        do {
            n = ::read(f.fd_, f.buffer_.data(), f.buffer_.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            const int err = errno;
            f.buffer_.clear();
            f.pos_ = 0;
            FailWithErrno(err);
        }
        f.buffer_.resize(static_cast<size_t>(n));
        f.pos_ = 0;
        if (n == 0) {
            f.atEnd_ = true;
            return false;
        }
        return true;
    }

    static void CheckInput(const TextFile& f) {
        if (f.mode_ == TextFile::Mode::Closed) {
            throw EInOutError(kNotOpen);
        }
        if (f.mode_ != TextFile::Mode::Input) {
            throw EInOutError(kNotOpenForInput);
        }
    }

    static void CheckOutput(const TextFile& f) {
        if (f.mode_ == TextFile::Mode::Closed) {
            throw EInOutError(kNotOpen);
        }
        if (f.mode_ != TextFile::Mode::Output) {
            throw EInOutError(kNotOpenForOutput);
        }
    }
};

TextFile::~TextFile() {
    try {
        TextFileAccess::CloseIfOpen(*this);
    } catch (...) {
        // Nobody is left to hear about it; the descriptor is closed all the same.
    }
}

void AssignFile(TextFile& f, const AnsiString& name) {
    f.name_ = name;
}

void Reset(TextFile& f) {
    TextFileAccess::CloseIfOpen(f);
    int fd = ::open(f.name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FailWithErrno(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        FailWithErrno(err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw EInOutError(kAccessDenied);
    }
    f.fd_ = fd;
    f.mode_ = TextFile::Mode::Input;
    f.buffer_.clear();
    f.pos_ = 0;
    f.atEnd_ = false;
}

void Rewrite(TextFile& f) {
    TextFileAccess::CloseIfOpen(f);
    int fd = ::open(f.name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        FailWithErrno(errno);
    }
    TextFileAccess::StartOutput(f, fd);
}

void RewriteReplacing(TextFile& f) {
    TextFileAccess::CloseIfOpen(f);

    // Through a symbolic link the file it points at is replaced, so the link stays as it is.
    // A name that does not exist yet (or a link pointing nowhere) is replaced itself.
    std::string target = f.name_;
    if (char* real = ::realpath(f.name_.c_str(), nullptr)) {
        target = real;
        std::free(real);
    } else if (errno != ENOENT) {
        FailWithErrno(errno);
    }

    struct stat st {};
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            throw EInOutError(kAccessDenied);
        }
        // A file the player made read-only stays untouched, as a plain rewrite would leave it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            FailWithErrno(errno);
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe has nothing to lose and cannot be replaced: write into it.
            int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) {
                FailWithErrno(errno);
            }
            TextFileAccess::StartOutput(f, fd);
            return;
        }
    }

    std::string temp;
    int fd = CreateLockedTemporary(temp, DirectoryOf(target), BaseNameOf(target));
    if (fd < 0) {
        FailWithErrno(errno);
    }
    TextFileAccess::StartOutput(f, fd);
    f.tempPath_ = temp;
    f.targetPath_ = target;

    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Keep the owner where we may (root may; others only pick one of their own groups).
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        }
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : CreateMode();
    if (::fchmod(fd, mode) != 0) {
        const int err = errno;
        TextFileAccess::Abandon(f);
        FailWithErrno(err);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

void ReadLn(TextFile& f, AnsiString& line) {
    TextFileAccess::CheckInput(f);
    line.clear();
    while (TextFileAccess::Fill(f)) {
        const char* data = f.buffer_.data();
        const size_t size = f.buffer_.size();
        size_t i = f.pos_;
        while (i < size && data[i] != '\n' && data[i] != '\r' && data[i] != kEndOfText) {
            ++i;
        }
        line.append(data + f.pos_, i - f.pos_);
        f.pos_ = i;
        if (i == size) {
            continue; // the line goes on in the next block
        }
        const char stop = data[i];
        if (stop == kEndOfText) {
            return; // stays in place: the end of the text from here on
        }
        ++f.pos_;
        if (stop == '\n') {
            return;
        }
        // A CR is always dropped: before an LF the LF ends the line, on its own it is nothing.
    }
}

void WriteLn(TextFile& f, const AnsiString& line) {
    TextFileAccess::CheckOutput(f);
    auto put = [&f](const char* data, size_t size) {
        while (size > 0) {
            size_t room = kWriteBufferSize - f.buffer_.size();
            size_t n = size < room ? size : room;
            f.buffer_.insert(f.buffer_.end(), data, data + n);
            data += n;
            size -= n;
            if (f.buffer_.size() == kWriteBufferSize) {
                TextFileAccess::FlushOrAbandon(f);
            }
        }
    };
    put(line.data(), line.size());
    put("\r\n", 2);
}

bool Eof(TextFile& f) {
    TextFileAccess::CheckInput(f);
    return !TextFileAccess::Fill(f) || f.buffer_[f.pos_] == kEndOfText;
}

void CloseFile(TextFile& f) {
    TextFileAccess::Close(f);
}

namespace testing {

void SetWriteFunction(WriteFunction write) {
    WriteSeam() = std::move(write);
}

} // namespace testing

} // namespace runtime
