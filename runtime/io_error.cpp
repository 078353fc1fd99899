#include "runtime/io_error.h"

#include <cerrno>
#include <string>

namespace runtime {

EInOutError::EInOutError(int code) : std::runtime_error(TextFor(code)), ErrorCode(code) {}

AnsiString EInOutError::TextFor(int code) {
    switch (code) {
    case kFileNotFound:
        return "File not found";
    case kInvalidFilename:
        return "Invalid filename";
    case kTooManyOpenFiles:
        return "Too many open files";
    case kAccessDenied:
        return "File access denied";
    case kReadBeyondEnd:
        return "Read beyond end of file";
    case kDiskFull:
        return "Disk full";
    case kInvalidNumericInput:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

namespace {

// Whether the library already gives this number a text or a meaning of its own.
bool IsTaken(int code) {
    switch (code) {
    case kFileNotFound:
    case kInvalidFilename:
    case kTooManyOpenFiles:
    case kAccessDenied:
    case kSharingViolation:
    case kNetworkError:
    case kReadBeyondEnd:
    case kDiskFull:
    case kNotOpen:
    case kNotOpenForInput:
    case kNotOpenForOutput:
    case kInvalidNumericInput:
    case kDeviceError:
        return true;
    default:
        return false;
    }
}

} // namespace

int EInOutError::CodeForErrno(int err) {
    switch (err) {
    case ENOENT:
        return kFileNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case ENOTDIR: // a part of the path is a file, not a folder
    case ELOOP:   // the name's links go round in a circle
        return kInvalidFilename;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    // A failing disk and a lost network share have numbers of their own.
    case EIO:
        return kDeviceError;
    case ENETDOWN:
    case ENETUNREACH:
        return kNetworkError;
    default:
        // Any other system error keeps its own number, unless that number already means
        // something else here: EINTR (4) is not "Too many open files", ESRCH (3) no filename.
        return IsTaken(err) ? kMovedErrnoBase + err : err;
    }
}

void FailWithErrno(int err) {
    throw EInOutError(EInOutError::CodeForErrno(err));
}

} // namespace runtime
