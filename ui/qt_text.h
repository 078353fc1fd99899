#pragma once

// Conversions between the game's code page 1250 texts and colours and Qt's, for the layer's
// own use.

#include "runtime/cp1250.h"
#include "ui/types.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QString>

namespace ui {

inline std::u16string Decode16(const AnsiString& text) {
    return runtime::Cp1250ToUtf16(text);
}

inline QString Decode(const AnsiString& text) {
    return QString::fromStdU16String(runtime::Cp1250ToUtf16(text));
}

inline AnsiString Encode(const QString& text) {
    return runtime::Utf16ToCp1250(text.toStdU16String());
}

inline QColor ToQColor(Color c) {
    if (c == clBtnFace)
        return QGuiApplication::palette().color(QPalette::Button);
    if (c == clWindowText)
        return QGuiApplication::palette().color(QPalette::WindowText);
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

} // namespace ui
