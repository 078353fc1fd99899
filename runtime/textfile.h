#pragma once

#include "runtime/ansi_string.h"
#include "runtime/file_lock.h"
#include "runtime/io_error.h"
#include "runtime/replacing_write.h"

#include <cstddef>
#include <vector>

namespace runtime {

// A text file variable: bound to a name, then opened for reading or for a replacing write.
// Not copyable; the destructor closes what is still open (a write is then abandoned, and the
// file keeps its old bytes).
class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    enum class OpenMode { Closed, Input, Output };
    OpenMode Mode() const { return mode_; }

private:
    friend void AssignFile(TextFile&, const AnsiString&);
    friend void Reset(TextFile&);
    friend void Reset(TextFile&, const FileLock&);
    friend void RewriteReplacing(TextFile&, const ReplacingWrite::Rules&);
    friend void RewriteReplacing(TextFile&, const ReplacingWrite::Rules&, const FileLock&);
    friend void ReadLn(TextFile&, AnsiString&);
    friend void ReadLn(TextFile&, AnsiString&, size_t);
    friend void ReadLn(TextFile&);
    friend void WriteLn(TextFile&, const AnsiString&);
    friend bool Eof(TextFile&);
    friend long long FileSize(TextFile&);
    friend void ReadToEndOfText(TextFile&);
    friend void CloseFile(TextFile&);

    void Close();
    // What happens to a file still open when it is opened again or destroyed: a write is
    // abandoned, a read closed.
    void CloseIfOpen();
    void Forget();
    void StartOutput();
    // Passes the collected lines on to the write. A failure drops them and abandons the write.
    void Flush();
    // Makes sure a byte is waiting in the buffer; false at the end of the file.
    bool Fill();
    // Reads to the end of the line, appending at most `longest` bytes to `line` (none when it
    // is null).
    void ReadLine(AnsiString* line, size_t longest);
    void CheckInput() const;
    void CheckOutput() const;

    AnsiString name_;
    OpenMode mode_ = OpenMode::Closed;
    int fd_ = -1;           // reading
    ReplacingWrite output_; // writing
    std::vector<char> buffer_;
    size_t pos_ = 0;     // next unread byte in buffer_ (reading)
    bool atEnd_ = false; // no more bytes from the file (reading)
};

void AssignFile(TextFile& f, const AnsiString& name);
// Opens an existing file for reading (others may read it too). Closes it first if open.
// Only a plain file is opened: a folder, a pipe, a socket or a device is refused at once; so is
// a link the save would not follow (see Locate).
void Reset(TextFile& f);
// The same, only when the name still leads to the file the lock holds: a name changed since the
// lock was taken is refused as "File access denied".
void Reset(TextFile& f, const FileLock& lock);
// Opens the file for writing through a ReplacingWrite: CloseFile makes the written lines the
// file's, by replacing it with a new file, or where it cannot be replaced by writing over it in
// place (see ReplacingWrite for when and how). A failure at any step, on either path, leaves
// the old bytes and length as they were, once the error is raised; in place, should even the
// old bytes not go back, the new ones are left whole instead. Only a process killed in the
// middle of an in-place write of a file longer than a page can leave its first pages new and
// the rest old. Closes it first if open. The rules are the caller's (see ReplacingWrite).
void RewriteReplacing(TextFile& f, const ReplacingWrite::Rules& rules);
// The same, for the file the lock holds alone: when the name leads elsewhere by the time the save
// opens or is about to write or replace the file, nothing is written and the save is refused as
// "File access denied" (see ReplacingWrite::Open).
void RewriteReplacing(TextFile& f, const ReplacingWrite::Rules& rules, const FileLock& lock);
// A line ends at LF or CR LF; a lone CR is dropped; byte 26 ends the text and is never passed.
// At the end of the file the line is empty, however often it is read.
void ReadLn(TextFile& f, AnsiString& line);
// The same, for a line of at most `longest` bytes: a longer one raises EInOutError with the
// number of "File too large" (EFBIG) before more of it is kept.
void ReadLn(TextFile& f, AnsiString& line, size_t longest);
// Reads past a line, keeping nothing of it.
void ReadLn(TextFile& f);
// Reads past every line to the end of the text (the end of the file, or a byte 26), keeping
// nothing: what `while (!Eof(f)) ReadLn(f);` does, a block at a time rather than a line at a
// time, so that millions of short lines take milliseconds, not seconds.
void ReadToEndOfText(TextFile& f);
// Writes line and CR LF through a buffer of 128 bytes, passed on when it fills and at close.
void WriteLn(TextFile& f, const AnsiString& line);
// True when no byte is left or the next byte is 26; consumes nothing.
bool Eof(TextFile& f);
void CloseFile(TextFile& f);
// The length in bytes of the file open for reading, as it stands now.
long long FileSize(TextFile& f);

// Opens a name for reading, without waiting for anyone, only when it is a plain file: a
// folder, a pipe, a socket or a device has no text to give and is refused as "File access
// denied", and so is a link the save would not follow (see Locate). Gives the descriptor;
// failures raise EInOutError.
int OpenPlainFile(const AnsiString& name);

} // namespace runtime
