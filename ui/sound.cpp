#include "ui/sound.h"

#include "ui/seams.h"
#include "ui/sound_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ui {

SoundHook SoundPlayer = nullptr;

namespace {

// libpulse is opened on the sound's own thread, not linked: it and the libraries it brings
// (libsndfile and its codecs among them) take longer to load than the rest of the start-up
// before the greeting, and a machine without it simply plays silently.
#define PULSE_FUNCTIONS(F)                                                                         \
    F(pa_threaded_mainloop_new)                                                                    \
    F(pa_threaded_mainloop_get_api)                                                                \
    F(pa_threaded_mainloop_start)                                                                  \
    F(pa_threaded_mainloop_free)                                                                   \
    F(pa_threaded_mainloop_lock)                                                                   \
    F(pa_threaded_mainloop_unlock)                                                                 \
    F(pa_proplist_new)                                                                             \
    F(pa_proplist_sets)                                                                            \
    F(pa_proplist_free)                                                                            \
    F(pa_context_new_with_proplist)                                                                \
    F(pa_context_set_state_callback)                                                               \
    F(pa_context_connect)                                                                          \
    F(pa_context_get_state)                                                                        \
    F(pa_context_play_sample_with_proplist)                                                        \
    F(pa_operation_unref)                                                                          \
    F(pa_stream_new_with_proplist)                                                                 \
    F(pa_stream_set_state_callback)                                                                \
    F(pa_stream_set_write_callback)                                                                \
    F(pa_stream_connect_upload)                                                                    \
    F(pa_stream_write)                                                                             \
    F(pa_stream_finish_upload)                                                                     \
    F(pa_stream_get_state)                                                                         \
    F(pa_stream_unref)

struct Library {
#define DECLARE(name) decltype(&::name) name = nullptr;
    PULSE_FUNCTIONS(DECLARE)
#undef DECLARE

    bool Load() {
        // Never closed: the connection made with it lasts as long as the process.
        void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
#define RESOLVE(name)                                                                              \
    if (!(name = reinterpret_cast<decltype(name)>(dlsym(library, #name))))                         \
        return false;
        PULSE_FUNCTIONS(RESOLVE)
#undef RESOLVE
        return true;
    }
};
// Filled on the sound's thread before the server is published, read-only after.
Library Pulse;

// The connection to the sound server. Everything in it belongs to the server's thread (the
// threaded main loop), and is touched from the windows' thread only under the loop's lock.
// It lives for the whole run: the connection goes when the process does.
struct Server {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string program, icon;
    // The embedded files the samples are handed over from, kept for the run.
    std::vector<QByteArray> files;
    // The paths of the sounds the server holds, ready to play.
    std::set<std::string> ready;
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
        // A finished upload ends its stream; one that ended early leaves the sound unheard.
        if (upload->rest.empty())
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
    auto* upload = new Upload{&server, path, sound.Samples};
    Pulse.pa_stream_set_state_callback(stream, UploadStateChanged, upload);
    Pulse.pa_stream_set_write_callback(stream, UploadWritable, upload);
    if (Pulse.pa_stream_connect_upload(stream, sound.Samples.size()) < 0) {
        Pulse.pa_stream_unref(stream);
        delete upload;
    }
}

void HandOverEverySound(Server& server) {
    const QStringList names = QDir(kSoundFolder).entryList({QStringLiteral("*.wav")}, QDir::Files);
    for (const QString& name : names) {
        QFile file(kSoundFolder + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        server.files.push_back(file.readAll());
        const QByteArray& bytes = server.files.back();
        if (const auto sound = ReadWave({bytes.constData(), size_t(bytes.size())}))
            HandOver(server, (kSoundFolder + name).toStdString(), *sound);
    }
}

void ContextStateChanged(pa_context* context, void* data) {
    auto* server = static_cast<Server*>(data);
    switch (Pulse.pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        HandOverEverySound(*server);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // No server, or it went away: the sounds are silent from now on.
        server->ready.clear();
        break;
    default:
        break;
    }
}

// Runs on a thread of its own, so that neither loading libpulse nor finding a server (or none)
// holds up the windows. Once the loop runs, everything else happens on its thread.
void Connect(std::string program, std::string icon) {
    if (!Pulse.Load())
        return;
    pa_threaded_mainloop* loop = Pulse.pa_threaded_mainloop_new();
    if (!loop)
        return;
    auto* server = new Server{loop, nullptr, std::move(program), std::move(icon), {}, {}};
    pa_proplist* properties = Pulse.pa_proplist_new();
    Pulse.pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, server->program.c_str());
    Pulse.pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, server->icon.c_str());
    Pulse.pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, server->icon.c_str());
    server->context = Pulse.pa_context_new_with_proplist(Pulse.pa_threaded_mainloop_get_api(loop),
                                                         server->program.c_str(), properties);
    Pulse.pa_proplist_free(properties);
    if (!server->context) {
        Pulse.pa_threaded_mainloop_free(loop);
        delete server;
        return;
    }
    Pulse.pa_context_set_state_callback(server->context, ContextStateChanged, server);
    // A program must not start a sound server of its own: the desktop runs one, or there is none,
    // and then the connection fails and every sound is silent.
    if (Pulse.pa_context_connect(server->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
        Pulse.pa_threaded_mainloop_start(loop);
    TheServer = server;
}

} // namespace

void OpenSound(const char* programName, const char* iconName) {
    if (Opened.exchange(true))
        return;
    std::thread(Connect, std::string(programName), std::string(iconName)).detach();
}

namespace {

// A sound asked for by a handler, handed to the server once the repaints the same handler asked
// for are drawn. Handing it over wakes libpulse's thread to write the message; on a machine whose
// processors are all busy, that thread woken before the repaint took the processor from it, and a
// release reached the screen up to 4 ms later than a program without sound (the second slowest of
// 200 reloads beside two spinning processes).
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
    if (server->ready.count(path)) {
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
