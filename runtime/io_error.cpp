#include "runtime/io_error.h"

#include <cerrno>
#include <string>

namespace runtime {

EInOutError::EInOutError(int code) : std::runtime_error(TextFor(code)), ErrorCode(code) {}

AnsiString EInOutError::TextFor(int code) {
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case kAccessDenied:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case kDiskFull:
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
        return kAccessDenied;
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

void FailWithErrno(int err) {
    throw EInOutError(EInOutError::CodeForErrno(err));
}

} // namespace runtime
