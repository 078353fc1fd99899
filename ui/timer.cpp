/*
 * Wraps a QTimer whose timeouts reach OnTimer through Fire and the application's Dispatch.
 */
#include "ui/timer.h"

#include "ui/application.h"

#include <QTimer>

namespace ui {

TTimer::TTimer(TForm&, const ControlLayout& layout)
    : name_(layout.Name), interval_(layout.Interval), timer_(std::make_unique<QTimer>()) {
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Fire(); });
    SetEnabled(layout.Enabled);
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    // Enabling a timer that is already enabled must not restart its period.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Restart();
}

void TTimer::Restart() {
    // QTimer would take an interval of 0 as firing on every pass of the event loop.
    if (enabled_ && interval_ > 0)
        timer_->start(interval_);
    else
        timer_->stop();
}

void TTimer::Fire() {
    if (!OnTimer)
        return;
    Application->Dispatch([this] { OnTimer(this); });
}

} // namespace ui
