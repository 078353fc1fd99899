#include "ui/sound/sound_server_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace ui {

namespace {

// Where a system-wide server listens (libpulse's own default, under /var/run).
constexpr const char* kSystemSocket = "/var/run/pulse/native";

std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// What is made, or moved in, in a folder watched, and the folder itself going away.
constexpr uint32_t kEvents =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

std::vector<std::string> SoundServerSockets(const char* pulseServer, const char* pulseRuntime,
                                            const char* xdgRuntime) {
    if (pulseServer && *pulseServer) {
        std::string_view server = pulseServer;
        // A server may be named for one machine only ("{machine id}unix:/path").
        if (server.front() == '{' && server.find('}') != std::string_view::npos)
            server.remove_prefix(server.find('}') + 1);
        if (server.starts_with("unix:"))
            server.remove_prefix(5);
        if (!server.starts_with('/') || server.find_first_of(" \t") != std::string_view::npos)
            return {};
        return {std::string(server)};
    }
    std::string user;
    if (pulseRuntime && *pulseRuntime)
        user = std::string(pulseRuntime) + "/native";
    else if (xdgRuntime && *xdgRuntime)
        user = std::string(xdgRuntime) + "/pulse/native";
    else
        return {};
    return {user, kSystemSocket};
}

SocketWatch::SocketWatch(std::vector<std::string> sockets) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    for (std::string& socket : sockets)
        targets_.push_back({.socket = std::move(socket), .watched = {}, .id = -1});
    for (Target& target : targets_)
        Arm(target);
}

SocketWatch::~SocketWatch() {
    if (fd_ >= 0)
        close(fd_);
}

bool SocketWatch::Watching() const {
    return fd_ >= 0 && !targets_.empty() &&
           std::all_of(targets_.begin(), targets_.end(), [](const Target& t) { return t.id >= 0; });
}

bool SocketWatch::SocketThere() const {
    return std::any_of(targets_.begin(), targets_.end(),
                       [](const Target& t) { return Exists(t.socket); });
}

void SocketWatch::Arm(Target& target) {
    const int before = target.id;
    target.id = -1;
    for (std::string folder = Folder(target.socket);; folder = Folder(folder)) {
        target.id = inotify_add_watch(fd_, folder.c_str(), kEvents);
        if (target.id >= 0) {
            target.watched = folder;
            break;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || folder == "/")
            break;
    }
    // A watch left behind would wake the loop for every file made in a folder above; another
    // socket's may be the same watch (the kernel gives one folder one), and stays.
    if (before >= 0 && before != target.id &&
        std::none_of(targets_.begin(), targets_.end(),
                     [&](const Target& t) { return &t != &target && t.id == before; }))
        inotify_rm_watch(fd_, before);
}

bool SocketWatch::Concerns(const Target& target, const inotify_event& event) const {
    if (event.wd != target.id)
        return false;
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
        return true;
    if (event.len == 0)
        return false;
    // The next name down from the folder watched to the socket: the socket itself, or a folder
    // on its way.
    const std::string below = target.socket.substr(target.watched.size() + (target.watched != "/"));
    return below.substr(0, below.find('/')) == event.name;
}

bool SocketWatch::SocketChanged() {
    if (fd_ < 0)
        return false;
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto& event = *reinterpret_cast<const inotify_event*>(buffer + at);
            for (Target& target : targets_) {
                if (!Concerns(target, event))
                    continue;
                Arm(target);
                changed = changed || Exists(target.socket);
            }
            at += ssize_t(sizeof(inotify_event) + event.len);
        }
    }
    return changed;
}

} // namespace ui
