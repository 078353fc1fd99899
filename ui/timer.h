#pragma once

#include "ui/component.h"
#include "ui/layout.h"
#include "ui/types.h"

#include <memory>
#include <string>

class QTimer;

namespace ui {

class TForm;

// A periodic event on the user-interface thread. Its ticks come through the event loop, also
// while a modal box is open. Enabling it starts a fresh period.
class TTimer : public TComponent {
public:
    TTimer(TForm& parent, const ControlLayout& layout);
    ~TTimer() override;

    const std::string& Name() const { return name_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }

    NotifyEvent OnTimer;
    void BindHandlers(const ControlLayout& layout, const Methods& methods) override {
        OnTimer = LookupHandler<NotifyEvent>(methods, layout.OnTimer, layout.Name);
    }

    // Delivers one tick: the handler runs through the application's Dispatch. The event loop
    // calls this at every period; a caller may too, to tick without waiting.
    void Fire();

private:
    void Restart();

    std::string name_;
    bool enabled_ = false;
    int interval_;
    std::unique_ptr<QTimer> timer_;
};

} // namespace ui
