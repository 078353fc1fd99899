#pragma once

// A FAT stick through FUSE for a test's scratch folder: a file system without Unix owners,
// modes or extended attributes, as players' sticks and many network folders are.

#include "fault_harness.h"

#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace faults {

inline bool HasTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A FAT image made by mkfs.vfat, mounted read-write by fusefat on ./stick for the object's
// life. Gives the reason when this machine cannot.
class FatStick {
public:
    FatStick() {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            skip_ = "no /dev/fuse to use";
            return;
        }
        for (const char* tool : {"mkfs.vfat", "fusefat"})
            if (!HasTool(tool)) {
                skip_ = std::string(tool) + " is not installed (dosfstools, fusefat)";
                return;
            }
        fs::create_directory("stick");
        // 4 MB: a FAT12 volume, like the smallest sticks, and room for many tables.
        if (std::system("truncate -s 4M stick.img && mkfs.vfat stick.img >mkfs.log 2>&1") != 0) {
            skip_ = "mkfs.vfat failed: " + ReadBytes("mkfs.log");
            return;
        }
        if (std::system("fusefat -o rw+ stick.img stick >fusefat.log 2>&1") != 0) {
            skip_ = "fusefat could not mount the image (root or fusermount needed): " +
                    ReadBytes("fusefat.log");
            return;
        }
        mounted_ = fs::canonical("stick").string();
    }
    ~FatStick() {
        if (!mounted_.empty() && ::umount2(mounted_.c_str(), MNT_DETACH) != 0 &&
            std::system(("fusermount3 -u -z '" + mounted_ + "' 2>/dev/null").c_str()) != 0)
            ADD_FAILURE() << "the FAT image is still mounted at " << mounted_;
    }
    FatStick(const FatStick&) = delete;
    FatStick& operator=(const FatStick&) = delete;

    const std::string& Skip() const { return skip_; }

private:
    std::string skip_;
    std::string mounted_;
};

} // namespace faults
