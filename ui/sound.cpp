#include "ui/sound.h"

#include "ui/seams.h"
#include "ui/sound_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace ui {

SoundHook SoundPlayer = nullptr;

namespace {

// The connection to the sound server. Everything in it belongs to the server's thread (the
// threaded main loop), and is touched from the windows' thread only under the loop's lock.
// It lives for the whole run: the connection goes when the process does.
struct Server {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string program, icon;
    // The embedded files, kept whole while their samples are being handed over.
    std::vector<QByteArray> files;
    // The paths of the sounds the server holds, ready to play.
    std::set<std::string> ready;
};
Server* TheServer = nullptr;

const QString kSoundFolder = QStringLiteral(":/sounds/");

// The name the server keeps a sound under: its cache is shared by every program on the desktop.
std::string SampleName(const Server& server, const std::string& path) {
    return server.program + "-" + QFileInfo(QString::fromStdString(path)).baseName().toStdString();
}

// What the desktop's mixer shows a sound as: the program's stream, with its icon, playing a
// game's sound, so that its volume is the program's own and is remembered as such.
pa_proplist* SoundProperties(const Server& server, const std::string& path) {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, server.program.c_str());
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
    // The server keeps an uploaded sound under its event id.
    pa_proplist_sets(properties, PA_PROP_EVENT_ID, SampleName(server, path).c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, server.icon.c_str());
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
    pa_stream_write(stream, upload->rest.data(), now, nullptr, 0, PA_SEEK_RELATIVE);
    upload->rest.remove_prefix(now);
    if (upload->rest.empty()) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_finish_upload(stream);
    }
}

void UploadStateChanged(pa_stream* stream, void* data) {
    auto* upload = static_cast<Upload*>(data);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_TERMINATED:
        // A finished upload ends its stream; one that ended early leaves the sound unheard.
        if (upload->rest.empty())
            upload->server->ready.insert(upload->path);
        [[fallthrough]];
    case PA_STREAM_FAILED:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        delete upload;
        break;
    default:
        break;
    }
}

void HandOver(Server& server, const std::string& path, const PcmSound& sound) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, sound.Rate, sound.Channels};
    pa_proplist* properties = SoundProperties(server, path);
    pa_stream* stream = pa_stream_new_with_proplist(
        server.context, SampleName(server, path).c_str(), &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (!stream)
        return;
    auto* upload = new Upload{&server, path, sound.Samples};
    pa_stream_set_state_callback(stream, UploadStateChanged, upload);
    pa_stream_set_write_callback(stream, UploadWritable, upload);
    if (pa_stream_connect_upload(stream, sound.Samples.size()) < 0) {
        pa_stream_unref(stream);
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
    switch (pa_context_get_state(context)) {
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

// Runs on the server's thread, so that neither finding a server nor finding none holds up the
// windows.
void Connect(pa_mainloop_api* api, void* data) {
    auto* server = static_cast<Server*>(data);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, server->program.c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, server->icon.c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, server->icon.c_str());
    server->context = pa_context_new_with_proplist(api, server->program.c_str(), properties);
    pa_proplist_free(properties);
    if (!server->context)
        return;
    pa_context_set_state_callback(server->context, ContextStateChanged, server);
    // A program must not start a sound server of its own: the desktop runs one, or there is none.
    pa_context_connect(server->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

} // namespace

void OpenSound(const char* programName, const char* iconName) {
    if (TheServer)
        return;
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop)
        return;
    auto* server = new Server{loop, nullptr, programName, iconName, {}, {}};
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(loop), Connect, server);
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        delete server;
        return;
    }
    TheServer = server;
}

void PlaySound(const char* path) {
    if (SoundPlayer) {
        SoundPlayer(path);
        return;
    }
    Server* server = TheServer;
    if (!server)
        return;
    pa_threaded_mainloop_lock(server->loop);
    if (server->ready.count(path)) {
        pa_proplist* properties = SoundProperties(*server, path);
        // The volume left to the server, which gives the program's stream the level the player
        // last set for it.
        if (pa_operation* play = pa_context_play_sample_with_proplist(
                server->context, SampleName(*server, path).c_str(), nullptr, PA_VOLUME_INVALID,
                properties, nullptr, nullptr))
            pa_operation_unref(play);
        pa_proplist_free(properties);
    }
    pa_threaded_mainloop_unlock(server->loop);
}

} // namespace ui
