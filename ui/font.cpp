/*
 * Builds fonts by pixel height and registers fallback families for one name.
 */
#include "ui/font.h"

#include <QString>
#include <QStringList>

namespace ui {

void InstallFontSubstitutes() {
    QFont::insertSubstitutions("MS Sans Serif",
                               QStringList{"Liberation Sans", "DejaVu Sans", "Arial"});
}

QFont GameFont(const std::string& family, int pixelHeight) {
    QFont font(QString::fromStdString(family));
    // Qt rejects pixel sizes of zero or less; TForm negates its height, so -13 arrives as 13.
    font.setPixelSize(pixelHeight > 0 ? pixelHeight : 11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace ui
