#include "runtime/replacing_write.h"

#include "runtime/file_attributes.h"
#include "runtime/file_location.h"
#include "runtime/io_error.h"
#include "runtime/save_temporaries.h"
#include "runtime/write_call.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace runtime {

namespace {

// Makes sure what renameat() put into the folder survives a crash. The file itself is already
// in place by then, so a folder that cannot be synced is no reason to report a failure.
void SyncFolder(int dirFd) {
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes all of `size` bytes through the library's write call (WriteToFile); the errno of a
// failure, ENOSPC when the disk took only part of them (it is full).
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

// The same with the real call at an offset, for putting old bytes back: the library's write
// call may be the failing disk that made them needed.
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

// Cuts a file that was put back to its length. Should even that fail, nothing is left to try:
// what stays past the length is a tail after the old text, which the next save cuts.
void CutTo(int fd, size_t length) {
    if (::ftruncate(fd, off_t(length)) != 0)
        return;
}

// The whole of a file from its start, at most `most` bytes: the errno of a failure, EFBIG for a
// longer file.
int ReadWhole(int fd, size_t most, std::string& bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    if (size_t(st.st_size) > most)
        return EFBIG;
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > most)
                return EFBIG;
            bytes.resize(bytes.size() + 4096); // grown since it was looked at: a page more
        }
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    return 0;
}

} // namespace

void ReplacingWrite::AbandonAndFail(int err) {
    Abandon();
    FailWithErrno(err);
}

void ReplacingWrite::AbandonAndRefuse() {
    Abandon();
    throw EInOutError(kAccessDenied);
}

ReplacingWrite::~ReplacingWrite() {
    Abandon();
}

void ReplacingWrite::Open(const AnsiString& name, const Rules& rules,
                          std::optional<FileIdentity> held) {
    Abandon();
    if (SaveOpening)
        SaveOpening();
    rules_ = rules;
    held_ = held;
    dirFd_ = Locate(name, base_);

    struct stat st {};
    const bool found = ::fstatat(dirFd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found && errno != ENOENT)
        AbandonAndFail(errno);
    // A link still there after Locate points nowhere: it is replaced by the file.
    const bool exists = found && !S_ISLNK(st.st_mode);
    if (held_ && (!exists || IdentityOf(st) != *held_))
        AbandonAndRefuse();
    if (exists) {
        if (!S_ISREG(st.st_mode))
            AbandonAndRefuse();
        // A file made read-only stays untouched, as a plain rewrite would leave it.
        if (::faccessat(dirFd_, base_.c_str(), W_OK, AT_EACCESS) != 0)
            AbandonAndFail(errno);
        if (st.st_nlink > 1)
            return OpenInPlace(InPlaceReason::OtherNames);
        if (IsMountPoint(dirFd_, base_))
            return OpenInPlace(InPlaceReason::MountPoint);
    }

    const int fd = CreateLockedTemporary(dirFd_, base_, rules_.Temporaries, tempName_);
    if (fd < 0) {
        const int err = errno;
        if (exists && (err == EACCES || err == EPERM || err == EROFS))
            return OpenInPlace(InPlaceReason::FolderNotWritable);
        AbandonAndFail(err);
    }
    fd_ = fd;
    if (!exists) {
        if (::fchmod(fd, CreateMode()) != 0 && !KeepsNoSuchThing(errno))
            AbandonAndFail(errno);
        return;
    }

    // A new file is ours: give it the old one's owner and group (root may; others only their
    // own), or write the old one in place rather than take it over.
    struct stat made {};
    if (::fstat(fd, &made) == 0 && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != ENOSYS && errno != EOPNOTSUPP)
        return WriteInPlaceInstead(InPlaceReason::OwnerNotGivable);
    if (::fchmod(fd, st.st_mode & 07777) != 0 && !KeepsNoSuchThing(errno))
        AbandonAndFail(errno);
    if (!CopyExtendedAttributes(dirFd_, base_, fd, rules_.Temporaries.Mark))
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
    if (fd < 0)
        AbandonAndFail(errno);
    fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (held_ && IdentityOf(st) != *held_))
        AbandonAndRefuse();
    if (const int err = ReadWhole(fd, rules_.LargestKeptInPlace, old_))
        AbandonAndFail(err);
    inPlace_ = why;
}

void ReplacingWrite::Write(const char* data, size_t size) {
    if (InPlace()) {
        fresh_.append(data, size);
        return;
    }
    if (const int err = WriteAll(fd_, data, size))
        AbandonAndFail(err);
}

void ReplacingWrite::Commit() {
    if (InPlace())
        CommitInPlace();
    else
        CommitReplacement();
}

void ReplacingWrite::CommitReplacement() {
    if (::fsync(fd_) != 0)
        AbandonAndFail(errno);
    if (tempName_.empty())
        if (const int err = NameTemporary(fd_, dirFd_, base_, rules_.Temporaries, tempName_))
            AbandonAndFail(err);
    // Looked at again as late as can be: rename() replaces whatever has the name by then, and
    // never follows a link there, so only this folder's name can still change after it.
    if (!NameLeadsToHeld())
        AbandonAndRefuse();
    // The file stays open, and so locked, until it has its name: a stale-file cleaner in
    // another writer must not take it away in between.
    if (::renameat(dirFd_, tempName_.c_str(), dirFd_, base_.c_str()) != 0) {
        // rename() gives a taken name to the new file; EEXIST, which it may answer only for a
        // folder, says this file system never does.
        if (errno == EEXIST)
            return CommitInPlaceInstead(InPlaceReason::NameNotReplaceable);
        AbandonAndFail(errno);
    }
    tempName_.clear();
    // The file's own now: the mark is for unfinished files only.
    ::fremovexattr(fd_, rules_.Temporaries.Mark.c_str());
    // Everything is on the disk (fsync said so) and in place: a complaint from close now
    // would be about a file that is written, so there is nothing left to report.
    ::close(std::exchange(fd_, -1));
    RemoveStaleTemporaries(dirFd_, base_, rules_.Temporaries);
    SyncFolder(dirFd_);
    Abandon(); // nothing left to abandon but the folder's descriptor
}

void ReplacingWrite::CommitInPlaceInstead(InPlaceReason why) {
    std::string fresh;
    if (const int err = ReadWhole(fd_, rules_.LargestKeptInPlace, fresh))
        AbandonAndFail(err);
    WriteInPlaceInstead(why);
    fresh_ = std::move(fresh);
    CommitInPlace();
}

void ReplacingWrite::CommitInPlace() {
    // The descriptor is the held file, but the name may have gone to another since: then the
    // file is no longer the one the caller saves to.
    if (!NameLeadsToHeld())
        AbandonAndRefuse();
    bool touched = false;
    const int err = PutInPlace(touched);
    if (err != 0) {
        PutOldBytesBack(touched);
    } else {
        // What an earlier save left beside the file goes now, as after a replacement: on a
        // folder whose file system cannot replace a name, every save comes this way.
        RemoveStaleTemporaries(dirFd_, base_, rules_.Temporaries);
    }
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
            // grows by zeros past its old end instead, which a reader of lines finds as one more
            // line after the text, and which a failure cuts off again.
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
    // One write for the whole text: a text within a page goes in whole or not at all.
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
    // in the page cache, which is what the next reader reads. Should the old bytes not all go
    // back (a longer old file on a disk that filled meanwhile), the new ones, which fitted a
    // moment ago, go back whole instead: part of each would be neither text.
    if (touched && PutBack(fd_, old_) != 0) {
        if (PutBack(fd_, fresh_) == 0)
            CutTo(fd_, fresh_.size());
        ::fsync(fd_);
        return;
    }
    CutTo(fd_, old_.size());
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

bool ReplacingWrite::NameLeadsToHeld() const {
    if (!held_)
        return true;
    struct stat st {};
    return ::fstatat(dirFd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           IdentityOf(st) == *held_;
}

void ReplacingWrite::Forget() {
    dirFd_ = -1;
    fd_ = -1;
    held_.reset();
    inPlace_ = InPlaceReason::None;
    base_.clear();
    tempName_.clear();
    old_.clear();
    fresh_.clear();
}

} // namespace runtime
