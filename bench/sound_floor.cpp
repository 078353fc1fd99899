// The yardstick for the game's sound: the least a program can do to be heard the moment a mouse
// button comes up. A window over the screen and a playback stream, opened at start, kept fed
// with silence in 2.5 ms blocks; a release puts the shot into the next block.
//
//   sound_floor SHOT.wav
#include <QApplication>
#include <QFile>
#include <QWidget>

#include <pulse/simple.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;             // the game's sounds'
constexpr size_t kSampleBytes = 2;            // 16-bit samples
constexpr size_t kBlockSamples = kRate / 400; // 2.5 ms: a shot waits at most one block
constexpr size_t kWaveHeader = 44;            // the plain header our sound files have

std::atomic<bool> ShotWanted{false};

class Field : public QWidget {
protected:
    void mouseReleaseEvent(QMouseEvent*) override { ShotWanted = true; }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sound_floor SHOT.wav\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray wave = file.readAll().mid(kWaveHeader);
    std::vector<int16_t> shot(size_t(wave.size()) / kSampleBytes);
    std::memcpy(shot.data(), wave.constData(), shot.size() * kSampleBytes);

    pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // 10 ms ahead: no underrun on a busy machine.
    attr.tlength = uint32_t(4 * kBlockSamples * kSampleBytes);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(kBlockSamples * kSampleBytes);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "sound_floor", PA_STREAM_PLAYBACK, nullptr, "shot",
                                      &format, nullptr, &attr, &error);
    if (!stream) {
        std::fprintf(stderr, "sound_floor: no sound server\n");
        return 1;
    }
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<int16_t> block(kBlockSamples);
        size_t at = shot.size();
        while (!done) {
            if (ShotWanted.exchange(false))
                at = 0;
            for (size_t i = 0; i < kBlockSamples; ++i)
                block[i] = at < shot.size() ? shot[at++] : 0;
            if (pa_simple_write(stream, block.data(), block.size() * kSampleBytes, &error) < 0)
                return;
        }
    });

    Field field;
    field.setWindowTitle("sound_floor");
    field.showFullScreen();
    const int status = app.exec();
    done = true;
    writer.join();
    pa_simple_free(stream);
    return status;
}
