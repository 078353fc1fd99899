#pragma once

// What the fault tests share: a scratch folder as the current directory (the game keeps
// skore.dat there), ways to make a file or a folder one the game may not write even when the
// tests run as root, and a child process to break things in that the test itself must survive.

#include "highscore/score_file.h"
#include "runtime/testing/write_function.h"
#include "runtime/textfile.h"
#include "tests/support/fixtures.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace faults {

namespace fs = std::filesystem;

// The table on disk before a save, and the one the save writes.
inline const std::string& kOldBytes = support::kFiveEntries;
inline const scorefile::Table& kOldTable = support::kFiveEntriesTable;
inline const scorefile::Table& kNewTable = support::kFiveEntriesWithNovakTable;
inline const std::string& kNewBytes = support::kFiveEntriesWithNovak;

using support::Listing;
using support::ReadBytes;
using support::RunningAsRoot;
using support::WriteBytes;

// The player the tests act as when they run as root: root may write anything, a player may not.
inline constexpr uid_t kPlayerUid = 65534; // nobody
inline constexpr gid_t kPlayerGid = 65534; // nogroup

// File-system access as the player, for this thread only (Linux's file-system ids): ownership
// and permission bits bind again, and root's power to override them is gone meanwhile. A player
// who is not root is already bound by them, so then nothing changes.
class ActingAsPlayer {
public:
    ActingAsPlayer() {
        if (!RunningAsRoot())
            return;
        ::setfsgid(kPlayerGid);
        ::setfsuid(kPlayerUid);
        // setfsuid() answers with the previous id; asking for an impossible one reads it.
        active_ = ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(kPlayerUid);
        if (!active_)
            Restore();
    }
    ~ActingAsPlayer() { Restore(); }
    ActingAsPlayer(const ActingAsPlayer&) = delete;
    ActingAsPlayer& operator=(const ActingAsPlayer&) = delete;

    // False when root could not take the player's ids (a user namespace without them).
    bool Works() const { return active_ || !RunningAsRoot(); }

private:
    void Restore() {
        if (RunningAsRoot()) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    bool active_ = false;
};

// Hands a path to the player, so that with its mode bits the player may or may not write it.
inline void GiveToPlayer(const std::string& path) {
    if (RunningAsRoot()) {
        ASSERT_EQ(::lchown(path.c_str(), kPlayerUid, kPlayerGid), 0) << path;
    }
}

// A fresh folder per test, made the current directory (see tests/support/fixtures.h), which the
// player may be given.
class FaultTest : public support::ScratchTest {
protected:
    // The folder becomes the player's, with these permissions.
    void FolderForPlayer(fs::perms perms) {
        GiveToPlayer(Dir().string());
        fs::permissions(Dir(), perms);
    }
};

// Runs `work` in a child process and gives what it wrote to `out` (a pipe) and how it ended.
struct ChildResult {
    bool exited = false;
    int status = -1; // exit status, or the signal that ended it
    std::string output;
};

inline ChildResult RunInChild(const std::function<void(int out)>& work) {
    ChildResult result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        work(pipeFds[1]);
        ::_exit(0); // no exit handlers: they belong to the test process
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return result;
}

inline void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// The error a save raised: its number and text; 0 and "" when it raised none.
struct SaveOutcome {
    int code = 0;
    std::string text;
    bool operator==(const SaveOutcome&) const = default;
};

inline SaveOutcome Save(const scorefile::Table& table) {
    runtime::TextFile f;
    try {
        scorefile::WriteTable(f, table);
    } catch (const runtime::EInOutError& e) {
        return {e.ErrorCode, e.what()};
    }
    return {};
}

inline std::ostream& operator<<(std::ostream& out, const SaveOutcome& o) {
    return out << (o.code == 0 ? std::string("saved")
                               : std::to_string(o.code) + " '" + o.text + "'");
}

} // namespace faults
