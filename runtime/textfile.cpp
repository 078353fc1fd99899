#include "runtime/textfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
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
        const int fd = std::exchange(f.fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) {
            const int err = errno;
            Abandon(f);
            FailWithErrno(err);
        }
        if (::rename(f.tempPath_.c_str(), f.targetPath_.c_str()) != 0) {
            const int err = errno;
            Abandon(f);
            FailWithErrno(err);
        }
        const std::string dir = DirectoryOf(f.targetPath_);
        Forget(f);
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

    std::string temp = DirectoryOf(target) + "/." + BaseNameOf(target) + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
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
