#include "ui/application.h"

#include "ui/accessible.h"
#include "ui/failure.h"
#include "ui/font.h"
#include "ui/form.h"
#include "ui/form_windows.h"
#include "ui/message_box.h"
#include "ui/off_thread.h"
#include "ui/pictures/box_on_the_way.h"
#include "ui/thread_memory.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <cctype>
#include <cerrno>

namespace ui {

TApplication* Application = nullptr;

namespace {

// The text an exception is said by; where not even its copy fits, it is the memory that ran out,
// and the game ends saying so.
AnsiString FailureText(const std::exception& error) {
    try {
        return ExceptionText(error);
    } catch (...) {
        EndOnFailure("Out of memory");
    }
}

// A failure that left one of the layer's own event handlers, said in the error box from the
// event loop once the event is over (a box's own loop inside it would run within the event). A
// second one before that box is up would only come back at once: the game ends with it.
void ReportEscapedFailure(const AnsiString& text) {
    static bool reporting = false;
    if (reporting)
        EndOnFailure(text);
    reporting = true;
    try {
        QTimer::singleShot(0, qApp, [text] {
            if (Application)
                Application->ShowFailure(text);
            reporting = false;
        });
    } catch (...) {
        EndOnFailure(text);
    }
}

// Every event passes through notify. The game's handlers report their own failures (Dispatch);
// a failure in the layer's own handling of an event (a resize that lays the pictures out anew,
// a queued call) would otherwise unwind through Qt, which cannot be unwound through, and end
// the program with an abort.
class GuardedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ReportEscapedFailure(FailureText(error));
        } catch (...) {
            ReportEscapedFailure("Unknown error");
        }
        return false;
    }
};

} // namespace

struct TApplication::Impl {
    std::unique_ptr<QApplication> qt; // only when this object created it
    // Where work done off the windows' thread replies; gone first, with the replies still on
    // their way, so that none reaches a window that is gone.
    std::unique_ptr<QObject> offThreadReplies;
};

namespace {

// A save on a local disk takes milliseconds: once the player has closed the game, one on its
// way is given this long to reach the disk before the program ends. One waiting on a server
// that has stopped, or on another game's lock, is left behind: the table then stays as it was.
constexpr std::chrono::milliseconds kOffThreadWorkAtTheEnd{1000};

} // namespace

AnsiString TitleFromProgramPath(const AnsiString& path) {
    AnsiString name =
        path.substr(path.find_last_of('/') == AnsiString::npos ? 0 : path.find_last_of('/') + 1);
    // '/opt/SPACE.Run.bin' is 'SPACE.Run.bin' by now and becomes 'SPACE', then 'Space'; without a
    // dot, npos keeps the whole name.
    name = name.substr(0, name.find('.'));
    for (size_t i = 1; i < name.size(); ++i)
        name[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
    return name;
}

AnsiString ErrorBoxText(const AnsiString& message) {
    // The cast makes a UTF-8 byte such as 0xA9 count as 169, above '.' (46); as a negative char it
    // would get no full stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

TApplication::TApplication() : d(std::make_unique<Impl>()) {
    // Before Qt starts the first thread, and hears of every one that cannot start.
    KeepThreadsSmall();
    WatchQtThreads();
    // Qt keeps both for as long as its application lives.
    static int count = 1;
    static char* arguments[] = {program_invocation_name, nullptr};
    if (!QApplication::instance())
        d->qt = std::make_unique<GuardedApplication>(count, arguments);
    QApplication::setQuitOnLastWindowClosed(false); // the game decides when it ends
    InstallAccessibility();
    title_ = TitleFromProgramPath(QCoreApplication::applicationFilePath().toStdString());
    d->offThreadReplies = std::make_unique<QObject>();
    OpenOffThreadReplies(d->offThreadReplies.get());
    Application = this;
}

TApplication::~TApplication() {
    CloseOffThreadReplies();
    d->offThreadReplies.reset();
    mainForm_ = nullptr;
    owned_.clear();
    if (Application == this)
        Application = nullptr;
}

void SetDesktopIdentity(const char* desktopFileName, const std::vector<IconFile>& icon) {
    QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopFileName));
    QIcon windowIcon;
    for (const IconFile& file : icon) {
        const QString path = QString::fromStdString(file.Path);
        if (QFile::exists(path))
            windowIcon.addFile(path, QSize(file.Size, file.Size));
    }
    if (!windowIcon.availableSizes().isEmpty())
        QApplication::setWindowIcon(windowIcon);
}

void WhenOnScreen(std::function<void()> then) {
    // mutable lets the captured function be moved on; the timer fires once, so the emptied one is
    // not called again.
    QTimer::singleShot(0, qApp,
                       [then = std::move(then)]() mutable { AfterBoxesArrive(std::move(then)); });
}

void TApplication::Initialize() {
    InstallFontSubstitutes();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        QObject::connect(screen, &QScreen::availableGeometryChanged, qApp,
                         [] { RealignWorkAreaWindows(); });
}

const std::vector<TForm*>& TApplication::Forms() const {
    return TForm::All();
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    owned_.push_back(std::move(form));
    // The main window is shown as soon as the event loop runs: what its first paint needs is
    // made while its creation handler (and any box it shows) runs.
    if (!mainForm_) {
        mainForm_ = owned_.front().get();
        mainForm_->PrepareToShow();
    }
}

void TApplication::Run() {
    if (terminated_)
        return;
    if (TForm* main = MainForm())
        main->Show();
    QApplication::exec();
    if (!WaitForOffThreadWork(std::chrono::milliseconds(0))) {
        // The player has ended the game: it goes from the screen now, whatever it still waits for.
        for (TForm* form : TForm::All())
            form->Hide();
        QGuiApplication::sync();
        WaitForOffThreadWork(kOffThreadWorkAtTheEnd);
    }
}

void TApplication::Terminate() {
    terminated_ = true;
    // Every event loop, nested ones too, stops once control returns to it.
    QCoreApplication::exit(0);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowFailure("Unknown error");
    }
}

void TApplication::ShowException(const std::exception& error) {
    ShowFailure(FailureText(error));
}

void TApplication::ShowFailure(const AnsiString& text) {
    try {
        ShowErrorBox(ErrorBoxText(text));
    } catch (const std::exception&) {
        // The box itself could not be made (no memory for its window): the failure is said the
        // one way left.
        EndOnFailure(text);
    }
}

} // namespace ui
