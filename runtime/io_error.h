#pragma once

#include "runtime/ansi_string.h"

#include <stdexcept>

namespace runtime {

// A failed file operation. ErrorCode is the number the error texts are keyed by:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input",
// anything else "I/O error <n>".
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code);
    int ErrorCode;

    static AnsiString TextFor(int code);
    // The library's number for an operating-system errno.
    static int CodeForErrno(int err);
};

// Numbers with a text or a meaning of the library's own.
inline constexpr int kFileNotFound = 2;
inline constexpr int kInvalidFilename = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kSharingViolation = 32; // another process holds the file
inline constexpr int kNetworkError = 59;
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kNotOpen = 103;
inline constexpr int kNotOpenForInput = 104;
inline constexpr int kNotOpenForOutput = 105;
inline constexpr int kInvalidNumericInput = 106;
inline constexpr int kDeviceError = 1117;
// A system error whose own number one of those already stands for is shown as this plus its
// number, so that the text never says what did not happen.
inline constexpr int kMovedErrnoBase = 10000;

// Raises the error an operating-system errno stands for.
[[noreturn]] void FailWithErrno(int err);

} // namespace runtime
