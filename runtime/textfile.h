#pragma once

#include "runtime/ansi_string.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <sys/types.h>
#include <vector>

namespace runtime {

// A failed file operation. ErrorCode is the number the game's error texts are keyed by:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input",
// anything else "I/O error <n>".
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code);
    int ErrorCode;

    static AnsiString TextFor(int code);
    // The game's number for an operating-system errno.
    static int CodeForErrno(int err);
};

// A text file variable: bound to a name, then opened for reading or writing.
// Not copyable; the destructor closes what is still open (a replacing write is then abandoned).
class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    enum class Mode { Closed, Input, Output };
    Mode mode() const { return mode_; }
    const AnsiString& name() const { return name_; }

private:
    friend void AssignFile(TextFile&, const AnsiString&);
    friend void Reset(TextFile&);
    friend void Rewrite(TextFile&);
    friend void RewriteReplacing(TextFile&);
    friend void ReadLn(TextFile&, AnsiString&);
    friend void WriteLn(TextFile&, const AnsiString&);
    friend bool Eof(TextFile&);
    friend void CloseFile(TextFile&);
    friend struct TextFileAccess;

    AnsiString name_;
    Mode mode_ = Mode::Closed;
    int fd_ = -1;
    std::vector<char> buffer_;
    size_t pos_ = 0;        // next unread byte in buffer_ (reading)
    bool atEnd_ = false;    // no more bytes from the file (reading)
    AnsiString tempPath_;   // replacing write: the file being written
    AnsiString targetPath_; // replacing write: what it replaces on close
};

void AssignFile(TextFile& f, const AnsiString& name);
// Opens an existing file for reading (others may read it too). Closes it first if open.
void Reset(TextFile& f);
// Creates or truncates the file in place and opens it for writing. Closes it first if open.
void Rewrite(TextFile& f);
// Like Rewrite, but the lines go to a temporary file beside it, and CloseFile replaces the named
// file with it only once everything is written and flushed to disk. A failure at any step
// leaves the old file as it was and removes the temporary file. Permissions are kept; a
// symbolic link keeps pointing where it did and its target is replaced. A file that may not be
// written is refused as Rewrite would refuse it; a device or a pipe is written in place.
void RewriteReplacing(TextFile& f);
// A line ends at LF or CR LF; a lone CR is dropped; byte 26 ends the text and is never passed.
// At the end of the file the line is empty, however often it is read.
void ReadLn(TextFile& f, AnsiString& line);
// Writes line and CR LF through a 128-byte buffer.
void WriteLn(TextFile& f, const AnsiString& line);
// True when no byte is left or the next byte is 26; consumes nothing.
bool Eof(TextFile& f);
void CloseFile(TextFile& f);

namespace testing {
// Replaces the write(2) call behind every file written, so tests can make a disk fail midway.
// Pass an empty function to restore the real call.
using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;
void SetWriteFunction(WriteFunction write);
} // namespace testing

} // namespace runtime
