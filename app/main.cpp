// Sagebrand: the program entry.
#include "app/desktop_identity.h"
#include "game/Unit1.h"
#include "highscore/Unit2.h"

int main(int argc, char** argv) {
    ui::TApplication application(argc, argv);
    SetSagebrandIdentity();
    application.Initialize();
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    application.Run();
    return 0;
}
