#include "runtime/file_lock.h"

#include "runtime/io_error.h"
#include "runtime/textfile.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace runtime {

namespace {

using Clock = std::chrono::steady_clock;

// A save takes a few milliseconds: looking again this often costs nothing and keeps the wait
// short.
constexpr std::chrono::milliseconds kLookAgain{2};

bool StillNamed(const AnsiString& name, const struct stat& locked) {
    struct stat byName {};
    return ::stat(name.c_str(), &byName) == 0 && IdentityOf(byName) == IdentityOf(locked);
}

} // namespace

FileLock::FileLock(const AnsiString& name) {
    const Clock::time_point giveUp = Clock::now() + kLockWait;
    for (;;) {
        const int fd = OpenPlainFile(name);
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 &&
               (errno == EINTR || errno == EWOULDBLOCK)) {
            if (errno == EWOULDBLOCK && Clock::now() >= giveUp) {
                ::close(fd);
                throw EInOutError(kSharingViolation);
            }
            if (errno == EWOULDBLOCK)
                std::this_thread::sleep_for(kLookAgain);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            FailWithErrno(err);
        }
        if (locked != 0 || StillNamed(name, st)) {
            fd_ = fd;
            holds_ = IdentityOf(st);
            return;
        }
        ::close(fd); // replaced while we waited: the new file is the one to lock
    }
}

FileLock::~FileLock() {
    ::close(fd_);
}

} // namespace runtime
