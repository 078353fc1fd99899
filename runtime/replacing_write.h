#pragma once

#include "runtime/ansi_string.h"
#include "runtime/file_identity.h"
#include "runtime/save_temporaries.h"

#include <cstddef>
#include <optional>
#include <string>

namespace runtime {

// Writes a file so that whoever reads it next finds the old bytes or the new ones, never a mix.
// Open, Write the bytes, then Commit or Abandon; one destroyed before its Commit is abandoned
// and leaves the file as it was.
//
// The first choice is a replacement: the bytes go to a hidden file beside the named one, which
// takes the name only once everything is written and on the disk. Where the file may be written
// but not replaced, it is written over in place instead (see InPlaceReason); Commit then puts
// the old bytes and the old length back itself when anything fails after the first changed
// byte, so that both paths leave the old file or the new one.
class ReplacingWrite {
public:
    // What the caller decides for its saves.
    struct Rules {
        // How its new files are named and marked, so that they are never taken for another
        // program's (see save_temporaries.h).
        TemporaryNaming Temporaries;
        // The most of the old file an in-place write keeps in memory to put back. A larger file
        // written in place is refused as "File too large" before anything changes.
        size_t LargestKeptInPlace = 0;
    };

    // Why a file is written over in place rather than replaced. This is the one list of them;
    // anything else that stands in the way of a replacement refuses the save.
    enum class InPlaceReason {
        None,
        // Another name links to the file: a replacement would leave the old bytes under it.
        OtherNames,
        // The file is mounted on its own (a container mounting one file): rename() cannot
        // replace a mount point.
        MountPoint,
        // Its folder may not be written, as a shared file's folder often may not: no new file
        // can be made beside it.
        FolderNotWritable,
        // The new file cannot be given the old one's owner or group (only root may give files
        // away): a replacement would take a shared file over.
        OwnerNotGivable,
        // One of the old file's extended attributes (an ACL among them) cannot be given to the
        // new file: a replacement would drop it.
        AttributeNotGivable,
        // The file system gives no name that is taken to another file (a FAT stick through
        // some FUSE drivers answers rename() with EEXIST): found only as the new file, already
        // complete, was about to take the name, so its bytes are written over the old instead.
        NameNotReplaceable,
    };

    ReplacingWrite() = default;
    ReplacingWrite(const ReplacingWrite&) = delete;
    ReplacingWrite& operator=(const ReplacingWrite&) = delete;
    ~ReplacingWrite();

    // Gets ready to write the file. The new file gets the owner, the permissions and the
    // extended attributes of the one it replaces, as far as the file system keeps them: where
    // it keeps no owners, modes or attributes (FAT, exFAT or NTFS through FUSE, some network
    // shares), the new file has what that file system gives every file, as the old one had.
    // Through a symbolic link the file it points at is written, so the link stays as it is; a
    // name that does not exist yet (or a link pointing nowhere) is written itself. A file that
    // may not be written is refused as a plain rewrite would refuse it; so is anything but a
    // plain file (a folder, a pipe, a socket, a device). Everything is reached from the folder's
    // descriptor, so a folder path of any length works. Failures raise EInOutError and leave
    // nothing behind.
    //
    // Given `held`, the file a lock holds, the save writes that file alone: should the name lead
    // to any other file (or to none) as the save opens, or by the time the first byte goes to
    // the file in place or the new file is about to take the name, the save is refused as "File
    // access denied" with nothing written. Another user who may change the name meanwhile (in a
    // folder everybody may write) cannot make it write another file of the user's that way.
    void Open(const AnsiString& name, const Rules& rules,
              std::optional<FileIdentity> held = std::nullopt);
    bool IsOpen() const { return fd_ >= 0; }
    bool InPlace() const { return IsOpen() && inPlace_ != InPlaceReason::None; }
    InPlaceReason WhyInPlace() const { return inPlace_; }

    // The next bytes of the new file. A replacement passes them on at once (a failure raises
    // EInOutError and abandons the write); in place they are kept until Commit, so the file is
    // not touched before every byte is known.
    void Write(const char* data, size_t size);

    // Makes the new bytes the file's. A replacement: flushed to the disk, then renamed over the
    // old file. In place: room for the new length reserved first, the bytes written over the
    // old in one write, cut to their length and flushed; a failure after the first changed
    // byte puts the old bytes and length back before it is reported. A failure raises
    // EInOutError, and the file holds its old bytes; in place, should even putting them back
    // fail, it holds the new bytes whole, at their own length.
    void Commit();
    // Gives up: the new file goes, and the named file was never touched.
    void Abandon();

private:
    void OpenInPlace(InPlaceReason why);
    // Leaves the new file for the old one's own descriptor, for the given reason.
    void WriteInPlaceInstead(InPlaceReason why);
    void CommitReplacement();
    // The complete new file's bytes written over the old one in place, for the given reason.
    void CommitInPlaceInstead(InPlaceReason why);
    void CommitInPlace();
    // The errno of the first failing step of writing `fresh_` in place, 0 when all went
    // through; `touched` says whether any old byte may have changed by then.
    int PutInPlace(bool& touched);
    void PutOldBytesBack(bool touched);
    // Whether the name still leads to the held file, when there is one.
    bool NameLeadsToHeld() const;
    void Forget();
    // Every failed step ends here: the save is given up (Abandon) before it is reported, so
    // that no half-made file outlives the error.
    [[noreturn]] void AbandonAndFail(int err);
    // The same for a file that is not, or no longer, the one the save may write.
    [[noreturn]] void AbandonAndRefuse();

    int dirFd_ = -1;   // the folder the file is in
    std::string base_; // the file's name in that folder
    int fd_ = -1;
    Rules rules_;
    std::optional<FileIdentity> held_;
    InPlaceReason inPlace_ = InPlaceReason::None;
    std::string tempName_; // the new file in the folder, until it has the name
    std::string old_;      // in place: the file's bytes before the write, to put back
    std::string fresh_;    // in place: the new bytes, until Commit
};

} // namespace runtime
