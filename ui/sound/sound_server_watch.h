#pragma once

// The sound server's socket watched, so that a program waiting for a server learns of one the
// moment it starts listening, instead of asking by the clock.

#include <string>
#include <vector>

struct inotify_event;

namespace ui {

// The sockets libpulse looks for a server on, from these three variables of the environment
// (each may be null): the one PULSE_SERVER names, or else the user's (in PULSE_RUNTIME_PATH, or
// "pulse" in XDG_RUNTIME_DIR) and the system-wide one. Empty when no file stands for the server:
// PULSE_SERVER names a network address or a list of servers to try in turn, or the user's
// runtime folder is unknown (libpulse then makes one of its own under the home folder).
std::vector<std::string> SoundServerSockets(const char* pulseServer, const char* pulseRuntime,
                                            const char* xdgRuntime);

// Tells, through one descriptor a main loop can wait on, when one of the sockets appears or is
// made anew (a server started, or started again after a crash). The folder each socket is in is
// watched (inotify), or the nearest folder above it that exists, and then the next one down as
// each is made.
class SocketWatch {
public:
    explicit SocketWatch(std::vector<std::string> sockets);
    ~SocketWatch();
    SocketWatch(const SocketWatch&) = delete;
    SocketWatch& operator=(const SocketWatch&) = delete;

    // False when some socket cannot be watched (no inotify, no socket to watch, no folder at all
    // on its way): then only the clock can tell.
    bool Watching() const;
    // Readable when something happened near a socket; never blocks.
    int Descriptor() const { return fd_; }
    // Reads what happened since the last call: true when a socket is there after a change in its
    // folder. Never blocks.
    bool SocketChanged();
    // Whether one of the sockets is there now, a server answering on it or not.
    bool SocketThere() const;

private:
    struct Target {
        std::string socket;
        std::string watched; // the folder watched: the socket's, or one above it
        int id = -1;         // its watch, -1 when none could be set
    };
    void Arm(Target& target);
    bool Concerns(const Target& target, const inotify_event& event) const;

    int fd_ = -1;
    std::vector<Target> targets_;
};

} // namespace ui
