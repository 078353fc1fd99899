// Sagebrand: the program entry.
#include "app/desktop_identity.h"
#include "game/Unit1.h"
#include "highscore/Unit2.h"
#include "ui/window_system.h"

int main() {
    // The game takes no command line: Qt is handed only the program's name, so that no argument
    // (-platform, -style, -reverse, -qwindowgeometry...) changes what the game does. Qt's
    // environment variables still work.
    static char name[] = "sagebrand";
    static char* arguments[] = {name, nullptr};
    int count = 1;
    ui::ChooseWindowSystem();
    ui::TApplication application(count, arguments);
    SetSagebrandIdentity();
    application.Initialize();
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    application.Run();
    return 0;
}
