// What the playing field costs: decoding the photograph, painting one frame, one target tick.
// Each is measured side by side with what it is compared against, in the same run.
#include "game/Unit1.h"
#include "highscore/score_file.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/whole_game.h"
#include "ui/image.h"
#include "ui/pictures/jpeg_decoder.h"
#include "ui/pictures/picture.h"
#include "ui/testing/testing.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

QByteArray Resource(const char* path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

// A folder of our own for the files the benchmarks need (the photograph for djpeg, skore.dat),
// entered on first use and removed when the process ends.
const fs::path& Scratch() {
    static const support::ScratchFolder folder;
    return folder.Path();
}

// ---- Decoding the photograph ------------------------------------------------------------

// The field of a 1920x1080 screen, in device pixels: the rectangle the photograph must cover.
constexpr int kFieldWidth = 1920, kFieldHeight = 1080 - 29 - 29 - 24;

void DecodeOurs(benchmark::State& state) {
    const QByteArray data = Resource(":/assets/background.jpg");
    const QSize cover(kFieldWidth, kFieldHeight);
    for (auto _ : state) {
        QImage image = ui::DecodeJpeg(data, cover);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("3872x2592 at " + std::to_string(ui::EighthsToCover({3872, 2592}, cover)) +
                   "/8 into the painter's format");
}
BENCHMARK(DecodeOurs)->Name("decode/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

// libjpeg-turbo's own tool on the same bytes at the same scale, as a whole process: start,
// read, decode, write to /dev/null.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        const size_t to = std::min(dirs.find(':', from), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(from, to - from)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        from = to + 1;
    }
    return {};
}

void DecodeDjpeg(benchmark::State& state) {
    const std::string djpeg = FindOnPath("djpeg");
    if (djpeg.empty()) {
        state.SkipWithError("djpeg not found (package libjpeg-turbo-progs)");
        return;
    }
    const fs::path file = Scratch() / "background.jpg";
    const QByteArray data = Resource(":/assets/background.jpg");
    std::ofstream(file, std::ios::binary).write(data.constData(), data.size());
    const int eighths = ui::EighthsToCover({3872, 2592}, {kFieldWidth, kFieldHeight});
    std::vector<std::string> args{djpeg,      "-scale",    std::to_string(eighths) + "/8",
                                  "-outfile", "/dev/null", file.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("djpeg could not be started");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("djpeg failed");
            return;
        }
    }
    state.SetLabel("the same file, whole process");
}
BENCHMARK(DecodeDjpeg)->Name("decode/djpeg")->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The playing field ------------------------------------------------------------------

// The real playing field, created once as the program creates it (boxes answered at once), on
// Qt's offscreen platform, with its clocks stopped so that nothing but the benchmark moves it.
// The program is kept until the process ends, with the windows it owns.
TForm1& Field() {
    static TForm1* field = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Scratch();
        support::WriteBytes(scorefile::kFileName,
                            "Eva,300\r\nIvo,250\r\nJana,90\r\nPeter,80\r\nZuzka,60\r\n");
        (new support::WholeGame)->Start();
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
        return Form1;
    }();
    return *field;
}

// All four gunslingers on screen, inside even the smallest field.
void ShowAllTargets(TForm1& f) {
    const std::pair<ui::TImage*, QPoint> places[] = {{f.Image2, {504, 288}},
                                                     {f.Image3, {1000, 100}},
                                                     {f.Image4, {300, 450}},
                                                     {f.Image5, {800, 500}}};
    for (auto [image, at] : places) {
        image->SetLeft(at.x());
        image->SetTop(at.y());
        image->Show();
    }
}

void Resize(TForm1& f, const benchmark::State& state) {
    ui::testing::SetClientSize(f, int(state.range(0)), int(state.range(1)));
    ShowAllTargets(f);
}

void FrameOurs(benchmark::State& state) {
    TForm1& f = Field();
    Resize(f, state);
    QImage frame(int(state.range(0)), int(state.range(1)), QImage::Format_RGB32);
    f.Widget()->render(&frame); // the stretched copies for this size are made once, here
    for (auto _ : state) {
        f.Widget()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// The plain way: every paint stretches the full photograph, and each gunslinger from its
// bitmap, to the control's rectangle. (The bitmaps' key colour is left out once, beforehand,
// which is more than the plain way would do.)
void FramePlain(benchmark::State& state) {
    TForm1& f = Field();
    Resize(f, state);
    std::vector<std::pair<const ui::TControl*, QImage>> sources;
    for (const ui::TControl* c : f.Controls()) {
        QImage source;
        if (auto* image = dynamic_cast<const ui::TImage*>(c)) {
            source = image->Picture()->Image();
            if (image->Transparent())
                source = image->Picture()->Scaled(source.size(), 1.0, true).toImage();
        }
        sources.emplace_back(c, std::move(source));
    }
    QImage frame(int(state.range(0)), int(state.range(1)), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(frame.rect(), Qt::white);
        for (const auto& [c, source] : sources) {
            if (!c->Visible())
                continue;
            const QRect r(c->Left(), c->Top(), c->Width(), c->Height());
            if (source.isNull())
                c->Paint(painter);
            else
                painter.drawImage(r, source);
        }
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void ScreenSizes(benchmark::internal::Benchmark* b) {
    b->Args({1280, 720})->Args({1920, 1080})->Args({3840, 2160});
    b->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime();
    b->MeasureProcessCPUTime(); // Qt hands parts of a smooth stretch to its worker threads
}
BENCHMARK(FrameOurs)->Name("frame/ours")->Apply(ScreenSizes);
BENCHMARK(FramePlain)->Name("frame/plain")->Apply(ScreenSizes);

// The worker's whole job ahead of the first paint on a 1920x1080 screen: decode the photograph
// and stretch it to the field. As it is done, the rows of the reduced decode stretched as they
// come; and the full-size way, decoding every pixel of the photograph first.
void Prepare(benchmark::State& state, bool reduced) {
    const QByteArray data = Resource(":/assets/background.jpg");
    const QSize size(kFieldWidth, kFieldHeight);
    for (auto _ : state) {
        QImage scaled = reduced ? ui::DecodeJpegStretched(data, size)
                                : ui::DecodeJpeg(data).scaled(size, Qt::IgnoreAspectRatio,
                                                              Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
}
BENCHMARK_CAPTURE(Prepare, reduced, true)
    ->Name("prepare/reduced")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Prepare, full, false)
    ->Name("prepare/full")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One tick of the targets' timer: the handler and the repaint requests it makes; then the same
// with the repaint itself, in the shown window at 1920x1080.
void Tick(benchmark::State& state, bool repaint) {
    TForm1& f = Field();
    ui::testing::SetClientSize(f, 1920, 1050);
    ShowAllTargets(f);
    f.Widget()->show();
    // Qt's own call here and after the ticks, so that ui::testing::ProcessEvents runs only for
    // the ticks' repaints (callgrind counts what it runs).
    QCoreApplication::processEvents();
    for (auto _ : state) {
        f.Timer2->Fire();
        if (repaint)
            ui::testing::ProcessEvents();
    }
    QCoreApplication::processEvents();
    f.Widget()->hide();
}
// A fixed number of ticks, so that the instruction counts of two builds under callgrind compare
// tick for tick (the first paint before them is a small part of the whole).
BENCHMARK_CAPTURE(Tick, requests, false)
    ->Name("tick/requests")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10000);
BENCHMARK_CAPTURE(Tick, repaint, true)
    ->Name("tick/with_repaint")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10000);

} // namespace

BENCHMARK_MAIN();
