#pragma once

#include "runtime/ansi_string.h"
#include "runtime/file_identity.h"

#include <chrono>

namespace runtime {

// An exclusive lock on the plain file a name opens, held for the object's life, so that
// processes that read, change and write back the same file take turns. Another holder is waited
// for up to kLockWait; after that the lock raises EInOutError 32 ("I/O error 32": another
// process holds the file). A holder that replaced the file meanwhile left its lock on the old
// one, so the file the name opens then is locked instead. Where the file system has no locks,
// none is taken.
class FileLock {
public:
    // A holder keeps the lock for the milliseconds of one read and write; three seconds outlast
    // that on the slowest disk and stay short for a user waiting on the result.
    static constexpr std::chrono::milliseconds kLockWait{3000};

    explicit FileLock(const AnsiString& name);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The file the lock is on: the one a read and a write under it must still find at the name.
    FileIdentity Holds() const { return holds_; }

private:
    int fd_ = -1;
    FileIdentity holds_;
};

} // namespace runtime
