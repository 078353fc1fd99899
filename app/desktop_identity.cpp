#include "app/desktop_identity.h"

#include "ui/application.h"
#include "ui/sound/sound.h"

#include <string>
#include <vector>

void SetSagebrandIdentity() {
    // The sizes packaging/ embeds as :/icons/sagebrand-<size>.png: those window managers draw.
    std::vector<ui::IconFile> icon;
    for (int size : {16, 32, 48, 64})
        icon.push_back({size, ":/icons/sagebrand-" + std::to_string(size) + ".png"});
    ui::SetDesktopIdentity(SAGEBRAND_APP_ID, icon);
    // The desktop's mixer lists the game's sounds under its name and icon. Opened once the
    // greeting is on screen: no sound is asked for before it is dismissed.
    ui::WhenOnScreen([] { ui::OpenSound("sagebrand", SAGEBRAND_APP_ID); });
}
