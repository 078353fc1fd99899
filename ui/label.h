#pragma once

#include "ui/control.h"

#include <string>

namespace ui {

// What a caption shows: the text without its "&" marks and the index of the underlined
// character, or -1.
struct Mnemonic {
    std::u16string Text;
    int Underlined = -1;
};
Mnemonic ParseMnemonic(const std::u16string& caption);

// An opaque one-line text bar: fills its rectangle with the form's colour and draws its caption
// (code page 1250) at the top edge, left- or right-justified, trailing spaces counted. A single
// "&" is not drawn and underlines the character after it; "&&" draws one "&".
class TLabel : public TControl {
public:
    TLabel(TForm& parent, const ControlLayout& layout);

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    // The character height in pixels this label draws with.
    int FontPixelHeight() const;

    void Paint(QPainter& painter) const override;

    // A label reads as the text it shows, without its "&" marks.
    std::u16string AccessibleName() const override { return shown_.Text; }
    const std::u16string* AccessibleText() const override { return &shown_.Text; }
    Rect CharacterBounds(int index) const override;

protected:
    ui::AccessibleRole KindRole() const override { return ui::AccessibleRole::StaticText; }

private:
    AnsiString caption_;
    Mnemonic shown_; // the caption decoded, once per change rather than every paint
    ui::Alignment alignment_;
    int fontHeight_;
};

} // namespace ui
