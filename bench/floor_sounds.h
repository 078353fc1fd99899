// The floor's sounds, played the way the game plays its own, so that the floor can show what
// playing a sound costs a release on screen: each file handed once to the sound server's sample
// cache (the server PULSE_SERVER names), then played by name, one message a release. Files are
// 16-bit mono PCM WAVE at 48 kHz with the plain 44-byte header, as the game's are.
#pragma once

#include <pulse/pulseaudio.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class FloorSounds {
public:
    // Connects and uploads DIR/NAME.wav for each name; until that is done, a sound is silent.
    FloorSounds(const QString& dir, const QStringList& names) : dir_(dir), names_(names) {
        loop_ = pa_threaded_mainloop_new();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "floor");
        pa_context_set_state_callback(context_, StateChanged, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
            pa_threaded_mainloop_start(loop_);
    }

    void Play(const QString& name) {
        pa_threaded_mainloop_lock(loop_);
        if (pa_context_get_state(context_) == PA_CONTEXT_READY)
            if (pa_operation* op = pa_context_play_sample(context_, Sample(name).c_str(), nullptr,
                                                          PA_VOLUME_INVALID, nullptr, nullptr))
                pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop_);
    }

private:
    struct Upload {
        std::vector<char> samples;
        size_t written = 0;
    };

    std::string Sample(const QString& name) const { return ("floor-" + name).toStdString(); }

    static void StateChanged(pa_context* context, void* data) {
        auto* self = static_cast<FloorSounds*>(data);
        if (pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        for (const QString& name : self->names_) {
            QFile file(self->dir_ + "/" + name + ".wav");
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            constexpr int kHeader = 44;
            if (bytes.size() <= kHeader || bytes.mid(36, 4) != "data")
                continue;
            auto* upload = new Upload{{bytes.begin() + kHeader, bytes.end()}};
            const pa_sample_spec format{PA_SAMPLE_S16LE, 48000, 1};
            pa_stream* stream =
                pa_stream_new(context, self->Sample(name).c_str(), &format, nullptr);
            pa_stream_set_write_callback(stream, Writable, upload);
            pa_stream_connect_upload(stream, upload->samples.size());
        }
    }

    static void Writable(pa_stream* stream, size_t length, void* data) {
        auto* upload = static_cast<Upload*>(data);
        const size_t now = std::min(length, upload->samples.size() - upload->written);
        pa_stream_write(stream, upload->samples.data() + upload->written, now, nullptr, 0,
                        PA_SEEK_RELATIVE);
        upload->written += now;
        if (upload->written == upload->samples.size()) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_finish_upload(stream);
            pa_stream_unref(stream);
            delete upload;
        }
    }

    QString dir_;
    QStringList names_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};
