#pragma once

#include "ui/component.h"
#include "ui/layout.h"
#include "ui/rect.h"
#include "ui/types.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class QSize;
class QWidget;

namespace ui {

class TControl;
class FormWidget;

// A window of the game. Its controls come from its stored layout; its behaviour from the
// handlers that the derived form publishes by name.
class TForm : public TObject {
public:
    using Method = ui::Method;
    using Methods = ui::Methods;

    // Creates the window hidden, with every control of the layout. A handler named by the layout
    // but missing from methods is a fault of the program and throws std::logic_error.
    TForm(const FormLayout& layout, const Methods& methods);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    const std::string& Name() const { return name_; }
    const AnsiString& Caption() const { return caption_; }

    bool Visible() const;
    void Show();
    void Hide();
    // Closes the window as its close box would: runs the close handler, then hides it; closing
    // the main window ends the program.
    void Close();

    // Costs nothing and changes nothing: a Qt window always paints into its backing store and
    // shows only finished frames, so every form is double-buffered already.
    void SetDoubleBuffered(bool) {}

    int ClientWidth() const;
    int ClientHeight() const;
    // The outer rectangle on the screen, frame included.
    Rect BoundsRect() const;
    ui::Color Color() const { return color_; }
    const std::string& FontName() const { return fontName_; }
    int FontHeight() const { return fontHeight_; }

    // A control, timer or windowed control of the layout by name; nullptr when absent or of
    // another kind.
    template <class T> T* Find(const std::string& name) const {
        auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : dynamic_cast<T*>(it->second);
    }

    // The graphic controls in creation order, which is also their painting order.
    const std::vector<TControl*>& Controls() const { return controls_; }
    // The topmost visible graphic control whose rectangle holds the point, or nullptr.
    TControl* ControlAt(int x, int y) const;

    // Places the controls by their alignment, in creation order, within the client area.
    void AlignControls();

    // Mouse input in client pixels, as the window receives it.
    void MouseDown(MouseButton button, ShiftState shift, int x, int y);
    void MouseUp(MouseButton button, ShiftState shift, int x, int y);
    // A held left button's release goes to its control now (a modal box is about to open).
    void ReleaseMouseCapture();
    // The same for every window of the program.
    static void ReleaseAllMouseCaptures();

    // Every window that exists, whoever owns it, in the order they were made.
    static const std::vector<TForm*>& All();

    void Invalidate(const Rect& rect);

    // Runs the creation handler (the application does this right after creating the form).
    void DoCreate();

    QWidget* Widget() const; // for the layer's own use

    NotifyEvent OnCreate;
    CloseEvent OnClose;

protected:
    // A derived form's method as a handler its layout can name: a form publishes its table of
    // these, {"FormCreate", Publish(self, &TForm1::FormCreate)}, ...
    template <class Form, class... Args>
    static Method Publish(Form* self, void (Form::*handler)(TObject*, Args...)) {
        return std::function<void(TObject*, Args...)>(std::bind_front(handler, self));
    }

private:
    friend class FormWidget;
    friend class TApplication;
    // The application is about to show this window as its main window, once the event loop
    // runs: its pictures' copies for the work area are made on worker threads meanwhile, and
    // its drawing buffer once a box shown meanwhile is on screen, so that the first paint only
    // blits.
    void PrepareToShow();
    void StyleWindow(ui::Cursor cursor);
    void AddComponent(const ControlLayout& layout, std::unique_ptr<TComponent> component);
    void ChainTabOrder();
    void CloseRequested(bool& accept);

    std::string name_;
    AnsiString caption_;
    ui::Align align_;
    ui::BorderStyle borderStyle_;
    ui::Color color_;
    std::string fontName_;
    int fontHeight_;
    std::unique_ptr<FormWidget> widget_;
    std::vector<std::unique_ptr<TComponent>> components_;
    std::vector<TControl*> controls_;
    std::map<std::string, TObject*> byName_;
    TControl* captured_ = nullptr;
    QWidget* firstFocus_ = nullptr;
};

} // namespace ui
