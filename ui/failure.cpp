#include "ui/failure.h"

#include "ui/application.h"
#include "ui/qt_text.h"

#include <QMessageLogContext>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace ui {
namespace {

QtMessageHandler QtsOwnHandler = nullptr;

// Qt reports a QThread that could not be created only by this warning, and goes on as if it
// ran: whoever waits for that thread (the session bus's connection, the painter's helpers)
// then waits for ever.
constexpr char kThreadNotStarted[] = "QThread::start: Thread creation error";

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (QtsOwnHandler)
        QtsOwnHandler(type, context, message);
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        message.startsWith(QLatin1String(kThreadNotStarted)))
        EndOnFailure("Out of system resources");
}

} // namespace

AnsiString ExceptionText(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Out of memory";
    return error.what();
}

void EndOnFailure(const AnsiString& text) {
    // Made in memory already there first, so that the line gets out even when nothing more can
    // be allocated; in UTF-8, Slovak letters and all, where there is room for that.
    char line[1024];
    const char* title = Application && !Application->Title().empty()
                            ? Application->Title().c_str()
                            : program_invocation_short_name;
    const bool stop = !text.empty() && static_cast<unsigned char>(text.back()) > '.';
    int length =
        std::snprintf(line, sizeof line, "%s: %s%s\n", title, text.c_str(), stop ? "." : "");
    if (length < 0 || size_t(length) >= sizeof line) {
        length = int(sizeof line) - 1;
        line[length - 1] = '\n';
    }
    try {
        const QByteArray utf8 = Decode(AnsiString(line, size_t(length))).toUtf8();
        if (size_t(utf8.size()) < sizeof line)
            length = int(std::snprintf(line, sizeof line, "%s", utf8.constData()));
    } catch (...) { // no memory for the conversion: code page 1250 as it is
    }
    // One call, so that the line cannot mix with another thread's output.
    const ssize_t written = ::write(STDERR_FILENO, line, size_t(length));
    (void)written;
    ::_exit(EXIT_FAILURE);
}

void WatchQtThreads() {
    static const bool installed = (QtsOwnHandler = qInstallMessageHandler(OnQtMessage), true);
    (void)installed;
}

} // namespace ui
