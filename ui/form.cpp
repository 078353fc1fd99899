#include "ui/form.h"

#include "ui/application.h"
#include "ui/button.h"
#include "ui/control.h"
#include "ui/edit.h"
#include "ui/font.h"
#include "ui/form_widget.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/qt_text.h"
#include "ui/string_grid.h"
#include "ui/timer.h"
#include "ui/win_control.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

namespace ui {
namespace {

template <class Event>
Event Lookup(const TForm::Methods& methods, const char* name, const std::string& owner) {
    if (!name)
        return {};
    auto it = methods.find(name);
    if (it == methods.end() || !std::holds_alternative<Event>(it->second))
        throw std::logic_error(owner + ": no handler " + name + " of the right kind");
    return std::get<Event>(it->second);
}

// The control a layout entry describes, on form.
std::unique_ptr<TObject> MakeComponent(TForm& form, const ControlLayout& c) {
    switch (c.Kind) {
    case ControlKind::Image:
        return std::make_unique<TImage>(form, c);
    case ControlKind::Label:
        return std::make_unique<TLabel>(form, c);
    case ControlKind::Timer:
        return std::make_unique<TTimer>(form, c);
    case ControlKind::StringGrid:
        return std::make_unique<TStringGrid>(form, c);
    case ControlKind::Edit:
        return std::make_unique<TEdit>(form, c);
    case ControlKind::Button:
        return std::make_unique<TButton>(form, c);
    }
    throw std::logic_error(std::string(c.Name) + ": no such kind of control");
}

// Gives a control the handler its layout entry names, each kind its one event.
void BindHandler(TObject& component, const ControlLayout& c, const TForm::Methods& methods) {
    switch (c.Kind) {
    case ControlKind::Image:
    case ControlKind::Label:
        static_cast<TControl&>(component).OnMouseUp =
            Lookup<MouseEvent>(methods, c.OnMouseUp, c.Name);
        break;
    case ControlKind::Timer:
        static_cast<TTimer&>(component).OnTimer = Lookup<NotifyEvent>(methods, c.OnTimer, c.Name);
        break;
    case ControlKind::Button:
        static_cast<TButton&>(component).OnClick = Lookup<NotifyEvent>(methods, c.OnClick, c.Name);
        break;
    case ControlKind::StringGrid:
    case ControlKind::Edit:
        break;
    }
}

// Every window that exists, whoever owns it.
// Never destroyed: a form may outlive the program's static objects.
std::vector<TForm*>& LiveForms() {
    static auto* forms = new std::vector<TForm*>;
    return *forms;
}

// Where the controls go in a client area of this size. Top and bottom bars take their edges in
// creation order; client controls get what is left; the others stay where they are.
std::vector<Rect> AlignedBounds(const std::vector<TControl*>& controls, int width, int height) {
    std::vector<Rect> bounds;
    bounds.reserve(controls.size());
    Rect rest{0, 0, width, height};
    for (const TControl* c : controls) {
        bounds.push_back(c->BoundsRect());
        if (c->Align() == Align::Top) {
            bounds.back() = {rest.Left, rest.Top, rest.Width, c->Height()};
            rest.Top += c->Height();
            rest.Height -= c->Height();
        } else if (c->Align() == Align::Bottom) {
            bounds.back() = {rest.Left, rest.Bottom() - c->Height(), rest.Width, c->Height()};
            rest.Height -= c->Height();
        }
    }
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i]->Align() == Align::Client)
            bounds[i] = {rest.Left, rest.Top, rest.Width, std::max(0, rest.Height)};
    return bounds;
}

// While the window is still hidden and nothing more urgent is going on (no box waiting to come
// on screen, no picture copy still being made), its drawing buffer is made at the work area's
// size: the first paint after showing then finds that memory there, where faulting in a screen's
// worth of fresh pages can cost tens of milliseconds.
void MakeBufferWhenIdle(TForm& form, QSize size) {
    auto* widget = static_cast<FormWidget*>(form.Widget());
    if (widget->isVisible())
        return;
    const QWindow* box = QGuiApplication::modalWindow();
    const bool busy = (box && !box->isExposed()) ||
                      std::any_of(form.Controls().begin(), form.Controls().end(), [](auto* c) {
                          auto* image = dynamic_cast<const TImage*>(c);
                          return image && image->Preparing();
                      });
    if (busy)
        QTimer::singleShot(5, widget, [&form, size] { MakeBufferWhenIdle(form, size); });
    else
        widget->MakeBufferAhead(size);
}

// A work-area window knows the size it will get before it is shown: its pictures' copies for
// that size are made on worker threads now, while start-up (and the greeting) goes on, and then
// its drawing buffer, so that the first paint only blits.
void PrepareForWorkArea(TForm& form) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const std::vector<TControl*>& controls = form.Controls();
    const std::vector<Rect> bounds = AlignedBounds(controls, area.width(), area.height());
    for (size_t i = 0; i < controls.size(); ++i)
        if (auto* image = dynamic_cast<TImage*>(controls[i]))
            image->Prepare(bounds[i].Width, bounds[i].Height, screen->devicePixelRatio());
    QTimer::singleShot(0, form.Widget(),
                       [&form, size = area.size()] { MakeBufferWhenIdle(form, size); });
}

} // namespace

TForm::TForm(const FormLayout& layout, const Methods& methods)
    : name_(layout.Name), caption_(layout.Caption), align_(layout.Align),
      borderStyle_(layout.BorderStyle), color_(layout.Color), fontName_(layout.FontName),
      fontHeight_(layout.FontHeight), designBounds_{layout.Left, layout.Top, layout.Width,
                                                    layout.Height},
      widget_(std::make_unique<FormWidget>(*this)) {
    StyleWindow(layout.Cursor);
    widget_->resize(layout.ClientWidth, layout.ClientHeight);
    widget_->move(layout.Left, layout.Top);

    OnCreate = Lookup<NotifyEvent>(methods, layout.OnCreate, name_);
    OnClose = Lookup<CloseEvent>(methods, layout.OnClose, name_);
    for (const ControlLayout& c : layout.Controls) {
        std::unique_ptr<TObject> component = MakeComponent(*this, c);
        BindHandler(*component, c, methods);
        AddComponent(c, std::move(component));
    }
    ChainTabOrder();

    AlignControls();
    if (align_ == Align::Client)
        PrepareForWorkArea(*this);
    LiveForms().push_back(this);
}

void TForm::StyleWindow(ui::Cursor cursor) {
    QWidget& w = *widget_;
    w.setObjectName(QString::fromStdString(name_));
    if (borderStyle_ == BorderStyle::None)
        w.setWindowFlag(Qt::FramelessWindowHint);
    w.setCursor(cursor == Cursor::Cross ? Qt::CrossCursor : Qt::ArrowCursor);
    w.setFont(GameFont(fontName_, -fontHeight_));
    QPalette palette = w.palette();
    palette.setColor(QPalette::Window, ToQColor(color_));
    w.setPalette(palette);
    w.setAutoFillBackground(false);
    // The work-area window never shows its caption; the task bar names it by the title.
    const bool mainWindow = Application && Application->Forms().empty();
    w.setWindowTitle(mainWindow ? Decode(Application->Title()) : Decode(caption_));
    // Every other window is owned by the main window, as the program's one entry in the task
    // bar: the window manager keeps it above the main window and lists it under that entry. X
    // learns of an owner only for a dialog's kind of window; its frame keeps every system button.
    if (Application && !mainWindow && Application->MainForm())
        w.setParent(Application->MainForm()->Widget(),
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
}

void TForm::AddComponent(const ControlLayout& layout, std::unique_ptr<TObject> component) {
    if (layout.Kind == ControlKind::Image || layout.Kind == ControlKind::Label)
        controls_.push_back(static_cast<TControl*>(component.get()));
    byName_[layout.Name] = component.get();
    components_.push_back(std::move(component));
}

// The windowed controls take the focus in their tab order, creation order among equals; the
// first of them holds it when the window opens.
void TForm::ChainTabOrder() {
    std::vector<TWinControl*> windowed;
    for (const auto& component : components_)
        if (auto* control = dynamic_cast<TWinControl*>(component.get()))
            windowed.push_back(control);
    std::stable_sort(windowed.begin(), windowed.end(),
                     [](auto* a, auto* b) { return a->TabOrder() < b->TabOrder(); });
    for (size_t i = 1; i < windowed.size(); ++i)
        QWidget::setTabOrder(windowed[i - 1]->Widget(), windowed[i]->Widget());
    if (!windowed.empty())
        firstFocus_ = windowed.front()->Widget();
}

TForm::~TForm() {
    std::erase(LiveForms(), this);
    // A window this one owns belongs to its own form: it is let go, not destroyed with ours.
    for (TForm* form : LiveForms())
        if (form->widget_->parentWidget() == widget_.get())
            form->widget_->setParent(nullptr, form->widget_->windowFlags());
    // Controls go before the window they are drawn in.
    controls_.clear();
    byName_.clear();
    components_.clear();
}

QWidget* TForm::Widget() const {
    return widget_.get();
}

bool TForm::Visible() const {
    return widget_->isVisible();
}

void TForm::Show() {
    if (align_ == Align::Client)
        AlignToWorkArea();
    else if (!widget_->isVisible())
        widget_->KeepFrameGeometry(QRect(designBounds_.Left, designBounds_.Top, designBounds_.Width,
                                         designBounds_.Height));
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
    // The control first in tab order holds the focus when the window opens.
    if (firstFocus_ && !widget_->focusWidget())
        firstFocus_->setFocus(Qt::OtherFocusReason);
    if (Application)
        Application->FormShown(*this);
}

void TForm::Hide() {
    widget_->hide();
}

void TForm::Close() {
    widget_->close();
}

void TForm::CloseRequested(bool& accept) {
    CloseAction action = CloseAction::Hide;
    if (OnClose)
        Application->Dispatch([&] { OnClose(this, action); });
    accept = action != CloseAction::None;
    if (accept && Application && Application->MainForm() == this)
        Application->Terminate();
}

int TForm::ClientWidth() const {
    return widget_->width();
}
int TForm::ClientHeight() const {
    return widget_->height();
}

Rect TForm::BoundsRect() const {
    const QRect g = widget_->frameGeometry();
    return {g.x(), g.y(), g.width(), g.height()};
}

void TForm::AlignToWorkArea(bool askAgain) {
    if (align_ != Align::Client)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A work area that is the whole screen is asked for as a full-screen window: where the
    // system publishes no work area (a Wayland compositor, or the X window manager of weston's
    // XWayland), that is how a borderless window gets the whole output, with no frame or shadow
    // of the compositor's around it.
    const bool wholeScreen = area == screen->geometry();
    if (wholeScreen != widget_->isFullScreen()) {
        widget_->setWindowState(widget_->windowState() ^ Qt::WindowFullScreen);
    } else if (askAgain && wholeScreen && widget_->isVisible() && widget_->geometry() != area) {
        // Shown, and not made full screen: a window manager that read the window's state
        // before it was set is asked again.
        widget_->setWindowState(widget_->windowState() & ~Qt::WindowFullScreen);
        widget_->setWindowState(widget_->windowState() | Qt::WindowFullScreen);
    }
    if (widget_->geometry() != area)
        widget_->setGeometry(area);
    AlignControls();
}

void TForm::AlignControls() {
    const std::vector<Rect> bounds = AlignedBounds(controls_, ClientWidth(), ClientHeight());
    for (size_t i = 0; i < controls_.size(); ++i)
        controls_[i]->SetBounds(bounds[i]);
}

TControl* TForm::ControlAt(int x, int y) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if ((*it)->Visible() && (*it)->BoundsRect().Contains(x, y))
            return *it;
    return nullptr;
}

void TForm::MouseDown(MouseButton button, ShiftState, int x, int y) {
    // A left press captures the control under the pointer: its release goes there, wherever
    // the pointer is by then and whatever became of the control.
    if (button == MouseButton::Left)
        captured_ = ControlAt(x, y);
}

void TForm::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    TControl* target = nullptr;
    if (button == MouseButton::Left) {
        target = captured_;
        captured_ = nullptr;
    } else {
        target = ControlAt(x, y);
    }
    if (target && target->OnMouseUp)
        Application->Dispatch([&] {
            target->OnMouseUp(target, button, shift, x - target->Left(), y - target->Top());
        });
}

void TForm::ReleaseMouseCapture() {
    if (!captured_)
        return;
    const QPoint p = widget_->mapFromGlobal(QCursor::pos());
    MouseUp(MouseButton::Left, ssLeft, p.x(), p.y());
}

void TForm::ReleaseAllMouseCaptures() {
    for (TForm* form : std::vector<TForm*>(LiveForms()))
        form->ReleaseMouseCapture();
}

void TForm::Invalidate(const Rect& rect) {
    widget_->update(rect.Left, rect.Top, rect.Width, rect.Height);
}

void TForm::DoCreate() {
    if (OnCreate)
        Application->Dispatch([this] { OnCreate(this); });
}

} // namespace ui
