// Sagebrand: the program entry.
#include "app/desktop_identity.h"
#include "game/Unit1.h"
#include "highscore/Unit2.h"
#include "ui/desktop/window_system.h"

int main() {
    // The game takes no command line: the application hands Qt the program's name alone.
    ui::ChooseWindowSystem();
    ui::TApplication application;
    SetSagebrandIdentity();
    application.Initialize();
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    application.Run();
    return 0;
}
