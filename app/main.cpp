// Sagebrand: the program entry.
#include "app/desktop_identity.h"
#include "game/Unit1.h"
#include "highscore/Unit2.h"
#include "ui/desktop/window_system.h"
#include "ui/failure.h"

#include <exception>

int main() {
    // What fails outside every handler (the windows cannot even be made, for want of memory)
    // has no error box to go to: it is said on the standard error and the program ends.
    try {
        // The game takes no command line: the application hands Qt the program's name alone.
        ui::ChooseWindowSystem();
        ui::TApplication application;
        SetSagebrandIdentity();
        application.Initialize();
        application.CreateForm(Form1);
        application.CreateForm(Form2);
        application.Run();
    } catch (const std::exception& error) {
        ui::EndOnFailure(ui::ExceptionText(error));
    }
    return 0;
}
