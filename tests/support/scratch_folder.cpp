/*
 * Makes a temporary folder the current directory for as long as a ScratchFolder lives, and gives
 * tests plain access to the files in it. The constructor remembers the previous directory; the
 * destructor goes back there, undoes immutable flags and read-only modes, and then deletes
 * everything. The current directory belongs to the whole process, so scratch folders that overlap
 * must end in reverse order.
 */
#include "tests/support/scratch_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace support {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(Place place) {
    const bool memory = place == Place::Memory && ::access("/dev/shm", W_OK) == 0;
    std::string pattern =
        ((memory ? fs::path("/dev/shm") : fs::temp_directory_path()) / "sagebrand-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the pattern must be writable and
    // afterwards holds the real path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no scratch folder: " + std::string(std::strerror(errno)));
    path_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
    // Errors are collected here and ignored, since an exception leaving a destructor would end the
    // program.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    // Comes before the permissions and the removal, because an immutable file refuses both.
    ClearImmutable();
    // Folders made read-only must be opened again before what they hold can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::optional<std::string> ScratchFolder::MakeImmutable(const std::string& path) {
    if (const int err = SetImmutable(path, true))
        return std::string("the immutable flag cannot be set here: ") + std::strerror(err);
    // Kept with the folder in front, because the destructor clears the flags after it has left the
    // folder, when a relative name would no longer lead here.
    immutable_.push_back(path_ / path);
    return std::nullopt;
}

void ScratchFolder::ClearImmutable() {
    for (const fs::path& path : immutable_)
        SetImmutable(path.string(), false);
    immutable_.clear();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.good())
        throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields no characters, hence the empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

int SetImmutable(const std::string& path, bool on) {
    // O_NONBLOCK keeps the open from waiting if the path is a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int flags = 0;
    int err = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        err = errno;
    } else {
        // Changes one bit in the flags just read, so the file's other flags survive.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            err = errno;
    }
    ::close(fd);
    return err;
}

void EnterFuzzingFolder(int* argc, char*** argv) {
    // Taken before the scratch folder is entered. Started in /work, the argument "corpus" becomes
    // "/work/corpus", while "-runs=10" passes unchanged.
    const fs::path started = fs::current_path();
    // Static, because argv points into these strings after the function returns.
    static std::vector<std::string> kept;
    static std::vector<char*> args;
    bool artifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && !arg.empty() && arg[0] != '-' && fs::path(arg).is_relative())
            arg = (started / arg).string();
        artifactPrefix |= arg.rfind("-artifact_prefix=", 0) == 0;
        kept.push_back(arg);
    }
    if (!artifactPrefix)
        kept.push_back("-artifact_prefix=" + started.string() + "/");
    // Pointers are taken only once kept is complete: a later push_back could move the strings and
    // leave them dangling.
    for (std::string& arg : kept)
        args.push_back(arg.data());
    args.push_back(nullptr);
    *argc = int(args.size() - 1);
    *argv = args.data();

    // Built last, so the directory changes only after the paths are resolved; being static, the
    // folder is removed at normal exit.
    static ScratchFolder folder(ScratchFolder::Place::Memory);
}

} // namespace support
