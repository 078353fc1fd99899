#include "ui/form.h"
#include "ui/form_windows.h"

#include "ui/application.h"
#include "ui/button.h"
#include "ui/control.h"
#include "ui/desktop/placement.h"
#include "ui/edit.h"
#include "ui/font.h"
#include "ui/form_widget.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/pictures/box_on_the_way.h"
#include "ui/qt_text.h"
#include "ui/string_grid.h"
#include "ui/timer.h"
#include "ui/win_control.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <stdexcept>

namespace ui {
namespace {

// The control a layout entry describes, on form: a new kind of control is one line here (and
// the compiler names any kind this switch leaves out).
std::unique_ptr<TComponent> MakeComponent(TForm& form, const ControlLayout& c) {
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

} // namespace

TForm::TForm(const FormLayout& layout, const Methods& methods)
    : name_(layout.Name), caption_(layout.Caption), align_(layout.Align),
      borderStyle_(layout.BorderStyle), color_(layout.Color), fontName_(layout.FontName),
      fontHeight_(layout.FontHeight), widget_(std::make_unique<FormWidget>(*this)) {
    StyleWindow(layout.Cursor);
    widget_->resize(layout.ClientWidth, layout.ClientHeight);
    widget_->move(layout.Left, layout.Top);
    widget_->SetPlacement(
        align_ == Align::Client
            ? OverWorkArea(*widget_, [this] { AlignControls(); })
            : AtDesignPlace(*widget_, QRect(layout.Left, layout.Top, layout.Width, layout.Height)));

    OnCreate = LookupHandler<NotifyEvent>(methods, layout.OnCreate, name_);
    OnClose = LookupHandler<CloseEvent>(methods, layout.OnClose, name_);
    for (const ControlLayout& c : layout.Controls) {
        std::unique_ptr<TComponent> component = MakeComponent(*this, c);
        component->BindHandlers(c, methods);
        AddComponent(c, std::move(component));
    }
    ChainTabOrder();

    AlignControls();
    LiveForms().push_back(this);
}

void TForm::PrepareToShow() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (align_ != Align::Client || !screen)
        return;
    const QSize size = WorkArea().size();
    const std::vector<Rect> bounds = AlignedBounds(controls_, size.width(), size.height());
    for (size_t i = 0; i < controls_.size(); ++i)
        controls_[i]->Prepare(bounds[i].Width, bounds[i].Height, screen->devicePixelRatio());
    // Once the box the creation handler shows has arrived, the still hidden window has its
    // drawing buffer made at the work area's size: the first paint after showing then finds
    // that memory there, where faulting in a screen's worth of fresh pages can cost tens of
    // milliseconds. It does not wait for the pictures' copies: the box may be dismissed at once,
    // and a key pressed while the buffer is being made waits until it is done.
    // Posted, so that the box is on its way by the time it is asked about; its arrival is told
    // from inside its first paint, so the buffer is made in a call of its own after it.
    QMetaObject::invokeMethod(
        widget_.get(),
        [widget = QPointer<FormWidget>(widget_.get()), size] {
            AfterBoxesArrive([widget, size] {
                if (widget)
                    QMetaObject::invokeMethod(
                        widget, [widget, size] { widget->MakeBufferAhead(size); },
                        Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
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
    const bool mainWindow = Application && !Application->MainForm();
    w.setWindowTitle(mainWindow ? Decode(Application->Title()) : Decode(caption_));
    // Every other window is owned by the main window, as the program's one entry in the task
    // bar: the window manager keeps it above the main window and lists it under that entry. X
    // learns of an owner only for a dialog's kind of window; its frame keeps every system button.
    if (Application && !mainWindow && Application->MainForm())
        w.setParent(Application->MainForm()->Widget(),
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
}

void TForm::AddComponent(const ControlLayout& layout, std::unique_ptr<TComponent> component) {
    if (auto* control = dynamic_cast<TControl*>(component.get()))
        controls_.push_back(control);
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
    widget_->Place().Showing();
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
    // The control first in tab order holds the focus when the window opens.
    if (firstFocus_ && !widget_->focusWidget())
        firstFocus_->setFocus(Qt::OtherFocusReason);
    // Another window of the program shown: the work-area windows align again.
    RealignWorkAreaWindows(widget_.get());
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

const std::vector<TForm*>& TForm::All() {
    return LiveForms();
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
