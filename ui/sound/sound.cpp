#include "ui/sound/sound.h"

#include "ui/sound/pulse_library.h"
#include "ui/sound/sound_file.h"
#include "ui/sound/sound_server_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ui {

SoundHook SoundPlayer = nullptr;

namespace {

// The waits between tries to reach a server that is not there: the first short, since a
// desktop's server that crashed is started again at once; each next twice as long, up to one
// second, so that a server back is heard from within a second and its sounds are ready well
// within the two seconds a player may notice.
constexpr pa_usec_t kFirstWait = 100 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLongestWait = PA_USEC_PER_SEC;
// Where the server's socket is watched, a try follows each change to it, and the clock asks
// again only while the socket is there without a server answering on it: one starting makes it
// a moment before it answers (on a loaded machine, seconds before), and one that crashed leaves
// it behind for a new one to replace. These tries take some ten seconds; after them, or with no
// socket at all, nothing is tried until the socket changes, and a desktop without a server costs
// nothing. Where no watch can be set (a server on the network, or one no folder shows), the
// clock alone can tell, a try a second for as long as it takes.
constexpr int kTriesAfterChange = 13;

// A sound the program embeds, read once and handed to every server the program connects to.
struct EmbeddedSound {
    std::string path;
    QByteArray file; // the samples handed over point into it
};

// The connection to the sound server. Everything in it belongs to the server's thread (the
// threaded main loop), and is touched from the windows' thread only under the loop's lock.
// It lives for the whole run: when the server goes away, a new connection is tried, again and
// again, for as long as the process lives.
struct Server {
    pa_threaded_mainloop* loop = nullptr;
    pa_time_event* retry = nullptr;       // the next try to connect; idle while connected
    pa_usec_t wait = kFirstWait;          // before the next try, longer after each that fails
    int triesLeft = kTriesAfterChange;    // by the clock, where the socket is watched
    pa_context* context = nullptr;        // the connection, none between two tries
    std::unique_ptr<SocketWatch> watch{}; // none where the socket cannot be watched
    std::string program, icon;
    std::vector<EmbeddedSound> sounds;
    // The paths of the sounds the connected server holds, ready to play.
    std::set<std::string> ready{};
};
// Set once the connection is under way; until then, and for good without libpulse, every sound
// is silent.
std::atomic<Server*> TheServer{nullptr};
std::atomic<bool> Opened{false};

const QString kSoundFolder = QStringLiteral(":/sounds/");

// The name the server keeps a sound under: its cache is shared by every program on the desktop.
std::string SampleName(const Server& server, const std::string& path) {
    return server.program + "-" + QFileInfo(QString::fromStdString(path)).baseName().toStdString();
}

// What the desktop's mixer shows a sound as: the program's stream, with its icon, in the role of
// a game's sounds, so that its volume is the program's own and is remembered as such.
pa_proplist* SoundProperties(const Server& server, const std::string& path) {
    pa_proplist* properties = Pulse.pa_proplist_new();
    Pulse.pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, server.program.c_str());
    Pulse.pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
    // The server keeps an uploaded sound under its event id.
    Pulse.pa_proplist_sets(properties, PA_PROP_EVENT_ID, SampleName(server, path).c_str());
    Pulse.pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, server.icon.c_str());
    return properties;
}

// One sound on its way into the server's sample cache.
struct Upload {
    Server* server;
    pa_context* context; // the connection it goes over; its stream keeps it alive
    std::string path;
    std::string_view rest; // what is still to be written
};

void UploadWritable(pa_stream* stream, size_t length, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const size_t now = std::min(length, upload->rest.size());
    Pulse.pa_stream_write(stream, upload->rest.data(), now, nullptr, 0, PA_SEEK_RELATIVE);
    upload->rest.remove_prefix(now);
    if (upload->rest.empty()) {
        Pulse.pa_stream_set_write_callback(stream, nullptr, nullptr);
        Pulse.pa_stream_finish_upload(stream);
    }
}

void UploadStateChanged(pa_stream* stream, void* data) {
    auto* upload = static_cast<Upload*>(data);
    switch (Pulse.pa_stream_get_state(stream)) {
    case PA_STREAM_TERMINATED:
        // A finished upload ends its stream; one that ended early, or over a connection given
        // up since, leaves the sound unheard.
        if (upload->rest.empty() && upload->context == upload->server->context)
            upload->server->ready.insert(upload->path);
        [[fallthrough]];
    case PA_STREAM_FAILED:
        Pulse.pa_stream_set_state_callback(stream, nullptr, nullptr);
        Pulse.pa_stream_unref(stream);
        delete upload;
        break;
    default:
        break;
    }
}

void HandOver(Server& server, const std::string& path, const PcmSound& sound) {
    pa_sample_spec format{PA_SAMPLE_S16LE, sound.Rate, sound.Channels};
    pa_proplist* properties = SoundProperties(server, path);
    pa_stream* stream = Pulse.pa_stream_new_with_proplist(
        server.context, SampleName(server, path).c_str(), &format, nullptr, properties);
    Pulse.pa_proplist_free(properties);
    if (!stream)
        return;
    auto* upload = new Upload{&server, server.context, path, sound.Samples};
    Pulse.pa_stream_set_state_callback(stream, UploadStateChanged, upload);
    Pulse.pa_stream_set_write_callback(stream, UploadWritable, upload);
    if (Pulse.pa_stream_connect_upload(stream, sound.Samples.size()) < 0) {
        Pulse.pa_stream_unref(stream);
        delete upload;
    }
}

std::vector<EmbeddedSound> ReadEmbeddedSounds() {
    std::vector<EmbeddedSound> sounds;
    const QStringList names = QDir(kSoundFolder).entryList({QStringLiteral("*.wav")}, QDir::Files);
    for (const QString& name : names) {
        QFile file(kSoundFolder + name);
        if (file.open(QIODevice::ReadOnly))
            sounds.push_back({(kSoundFolder + name).toStdString(), file.readAll()});
    }
    return sounds;
}

void HandOverEverySound(Server& server) {
    for (const EmbeddedSound& sound : server.sounds) {
        if (const auto pcm = ReadWave({sound.file.constData(), size_t(sound.file.size())}))
            HandOver(server, sound.path, *pcm);
    }
}

void TryToConnect(Server& server);

void RetryTimeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    TryToConnect(*static_cast<Server*>(data));
}

// Gives the connection up, every sound silent until the next is ready, and tries again later.
void Reconnect(Server& server) {
    server.ready.clear();
    Pulse.pa_context_set_state_callback(server.context, nullptr, nullptr);
    Pulse.pa_context_unref(server.context);
    server.context = nullptr;
    if (server.watch && (!server.watch->SocketThere() || server.triesLeft-- <= 0))
        return; // the socket's next change brings the next try
    timeval when;
    Pulse.pa_timeval_add(Pulse.pa_gettimeofday(&when), server.wait);
    Pulse.pa_threaded_mainloop_get_api(server.loop)->time_restart(server.retry, &when);
    server.wait = std::min(2 * server.wait, kLongestWait);
}

// The server's socket made anew: tried at once, unless a connection is already up or on its way.
void SocketMoved(pa_mainloop_api* api, pa_io_event*, int, pa_io_event_flags_t, void* data) {
    auto& server = *static_cast<Server*>(data);
    if (!server.watch->SocketChanged() || server.context)
        return;
    api->time_restart(server.retry, nullptr);
    server.wait = kFirstWait;
    server.triesLeft = kTriesAfterChange;
    TryToConnect(server);
}

void ContextStateChanged(pa_context* context, void* data) {
    auto* server = static_cast<Server*>(data);
    switch (Pulse.pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        server->wait = kFirstWait;
        server->triesLeft = kTriesAfterChange;
        HandOverEverySound(*server);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // No server, or it went away: silent until one answers again.
        Reconnect(*server);
        break;
    default:
        break;
    }
}

void TryToConnect(Server& server) {
    pa_proplist* properties = Pulse.pa_proplist_new();
    Pulse.pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, server.program.c_str());
    Pulse.pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, server.icon.c_str());
    Pulse.pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, server.icon.c_str());
    pa_context* context = Pulse.pa_context_new_with_proplist(
        Pulse.pa_threaded_mainloop_get_api(server.loop), server.program.c_str(), properties);
    Pulse.pa_proplist_free(properties);
    if (!context)
        return; // out of memory: the sounds stay silent
    server.context = context;
    Pulse.pa_context_set_state_callback(context, ContextStateChanged, &server);
    // A program must not start a sound server of its own: the desktop runs one, or there is none
    // for now, and then the connection fails and is tried again later.
    if (Pulse.pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
        server.context == context) // not given up already by its failure's callback
        Reconnect(server);
}

// Runs on a thread of its own, so that neither loading libpulse nor finding a server (or none)
// holds up the windows. Once the loop runs, everything else happens on its thread.
void Connect(std::string program, std::string icon) {
    if (!Pulse.Load())
        return;
    pa_threaded_mainloop* loop = Pulse.pa_threaded_mainloop_new();
    if (!loop)
        return;
    auto* server = new Server{.loop = loop,
                              .program = std::move(program),
                              .icon = std::move(icon),
                              .sounds = ReadEmbeddedSounds()};
    pa_mainloop_api* api = Pulse.pa_threaded_mainloop_get_api(loop);
    server->retry = api->time_new(api, nullptr, RetryTimeUp, server); // idle until needed
    // Watched before the first try, so that a server starting meanwhile is not missed.
    auto watch = std::make_unique<SocketWatch>(SoundServerSockets(std::getenv("PULSE_SERVER"),
                                                                  std::getenv("PULSE_RUNTIME_PATH"),
                                                                  std::getenv("XDG_RUNTIME_DIR")));
    if (watch->Watching()) {
        server->watch = std::move(watch);
        api->io_new(api, server->watch->Descriptor(), PA_IO_EVENT_INPUT, SocketMoved, server);
    }
    TryToConnect(*server);
    Pulse.pa_threaded_mainloop_start(loop);
    TheServer = server;
}

} // namespace

void OpenSound(const char* programName, const char* iconName) {
    if (Opened.exchange(true))
        return;
    try {
        std::thread(Connect, std::string(programName), std::string(iconName)).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the game plays silently, as where no sound server runs.
    }
}

namespace {

// A sound asked for by a handler, handed to the server once the repaints the same handler asked
// for are drawn. Handing it over wakes libpulse's thread to write the message; on a machine whose
// processors are all busy, that thread woken first would take the processor from the repaint,
// and the release would reach the screen later than in a program without sound.
class SoundRequest final : public QEvent {
public:
    explicit SoundRequest(const char* path) : QEvent(Type()), path_(path) {} // a copy: played later
    static QEvent::Type Type() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    const char* Path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Qt posts a window's repaint at low priority; a request posted lower still comes after it.
constexpr int kAfterRepaints = Qt::LowEventPriority - 1;

class SoundSender final : public QObject {
protected:
    bool event(QEvent* event) override {
        if (event->type() != SoundRequest::Type())
            return QObject::event(event);
        Play(static_cast<SoundRequest*>(event)->Path());
        return true;
    }

private:
    static void Play(const char* path);
};

void SoundSender::Play(const char* path) {
    Server* server = TheServer;
    if (!server)
        return;
    Pulse.pa_threaded_mainloop_lock(server->loop);
    if (server->context && server->ready.count(path)) {
        pa_proplist* properties = SoundProperties(*server, path);
        // The volume left to the server, which gives the program's stream the level the player
        // last set for it.
        if (pa_operation* play = Pulse.pa_context_play_sample_with_proplist(
                server->context, SampleName(*server, path).c_str(), nullptr, PA_VOLUME_INVALID,
                properties, nullptr, nullptr))
            Pulse.pa_operation_unref(play);
        Pulse.pa_proplist_free(properties);
    }
    Pulse.pa_threaded_mainloop_unlock(server->loop);
}

} // namespace

void PlaySound(const char* path) {
    if (SoundPlayer) {
        SoundPlayer(path);
        return;
    }
    if (!TheServer || !QCoreApplication::instance())
        return;
    static SoundSender* sender = new SoundSender; // lives as long as the process's windows' thread
    QCoreApplication::postEvent(sender, new SoundRequest(path), kAfterRepaints);
}

} // namespace ui
