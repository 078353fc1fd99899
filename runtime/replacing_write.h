#pragma once

#include "runtime/ansi_string.h"

#include <string>

namespace runtime {

// Writes a file whole or not at all: the bytes go to a hidden file beside it, which takes the
// file's name only once everything is written and on the disk. Open, write to Descriptor(),
// then Commit or Abandon; one destroyed before its Commit is abandoned.
class ReplacingWrite {
public:
    ReplacingWrite() = default;
    ReplacingWrite(const ReplacingWrite&) = delete;
    ReplacingWrite& operator=(const ReplacingWrite&) = delete;
    ~ReplacingWrite();

    // Makes the new file, with the owner, the permissions and the extended attributes (ACLs
    // among them) of the one it replaces. Through a symbolic link the file it
    // points at is replaced, so the link stays as it is; a name that does not exist yet (or a
    // link pointing nowhere) is replaced itself. A file that may not be written is refused as a
    // plain rewrite would refuse it; so is anything but a plain file (a folder, a pipe, a
    // socket, a device). Where the file may be written but not replaced, it is written in place
    // instead: another name links to it, it is mounted on its own, its folder may not be
    // written, or its owner or an attribute of it cannot be given to a new file. Failures raise EInOutError
    // and leave nothing behind.
    void Open(const AnsiString& name);
    bool IsOpen() const { return fd_ >= 0; }
    // Written over in place rather than replaced: the new bytes over the old, then cut to their
    // length and flushed at Commit. A failure midway leaves part of the new bytes over the old.
    bool InPlace() const { return IsOpen() && inPlace_; }
    int Descriptor() const { return fd_; }

    // Flushes the new file to the disk and gives it the name. A failure raises EInOutError and
    // abandons the write, so the old file stays as it was.
    void Commit();
    // Gives up: the new file goes, and the named file was never touched.
    void Abandon();

private:
    void OpenInPlace(const std::string& target);
    void Forget();

    int fd_ = -1;
    bool inPlace_ = false;
    std::string tempPath_;   // the new file, until it has the name
    std::string targetPath_; // the file it replaces
};

} // namespace runtime
