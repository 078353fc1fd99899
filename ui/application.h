#pragma once

#include "ui/types.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class TForm;

// The application object: owns the windows, runs the event loop, and is the one place every
// handler is called through, so that whatever a handler throws ends up in the error box and the
// program goes on.
class TApplication {
public:
    // Creates Qt's application, handed only the program's name: no argument of a command line
    // (-platform, -style, -reverse, -qwindowgeometry...) changes what the program does. Qt's
    // environment variables still work.
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize();

    // Creates a form and sets reference to it before its creation handler runs. The first form
    // created is the main window.
    template <class T> void CreateForm(T*& reference) {
        auto form = std::make_unique<T>();
        reference = form.get();
        AddForm(std::move(form));
        reference->DoCreate();
    }

    // Shows the main window and runs the event loop until Terminate or the main window closes;
    // then, with the windows hidden, gives work still on its way off the windows' thread
    // (RunOffThread) a second to end, and returns whether or not it has.
    void Run();
    // Ends the event loop once the handler now running has returned.
    void Terminate();
    bool Terminated() const { return terminated_; }

    const AnsiString& Title() const { return title_; }
    // The first window it created, or nullptr before that.
    TForm* MainForm() const { return mainForm_; }
    // Every window of the program, in the order they were made (the forms keep the list).
    const std::vector<TForm*>& Forms() const;

    // Calls a handler; an exception it throws is shown in the error box.
    void Dispatch(const std::function<void()>& handler);
    void ShowException(const std::exception& error);
    // The error box for a failure's text ("." added as ErrorBoxText says); where the box cannot
    // be shown, the program ends with the text on the standard error (failure.h).
    void ShowFailure(const AnsiString& text);

private:
    void AddForm(std::unique_ptr<TForm> form);

    struct Impl;
    std::unique_ptr<Impl> d;
    AnsiString title_;
    bool terminated_ = false;
    TForm* mainForm_ = nullptr;
    std::vector<std::unique_ptr<TForm>> owned_; // the windows it created, gone with it
};

// The one application of the program.
extern TApplication* Application;

// One picture of the program's icon: a square of this size, from this file.
struct IconFile {
    int Size;
    std::string Path;
};

// How the desktop knows the program's windows: they belong to the desktop entry of this name
// (its file name without ".desktop") and the task bar and window lists show them with this icon.
// Pictures whose file is missing are left out; with none at all the windows keep the default.
void SetDesktopIdentity(const char* desktopFileName, const std::vector<IconFile>& icon);

// Runs then on the windows' thread once the event loop runs and no box is on its way to the
// screen (the greeting comes up first, as fast as a bare box): for start-up work the first
// window does not wait for.
void WhenOnScreen(std::function<void()> then);

// The application's title from the program file's path: the file name without its directory,
// cut at its first ".", every character after the first in lower case ('GAME.EXE' gives 'Game').
AnsiString TitleFromProgramPath(const AnsiString& path);

// The error box's text for an exception text: "." is added when its last character sorts after
// "." ('File not found' gives 'File not found.'; 'Done!' stays).
AnsiString ErrorBoxText(const AnsiString& message);

} // namespace ui
