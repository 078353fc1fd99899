/*
 * Draws a one-line caption and reports where its characters stand. ParseMnemonic splits the raw
 * caption into the text shown and the position of an underlined character; the result is kept in
 * shown_, which Paint and CharacterBounds read. The constructor and SetCaption derive shown_ from
 * caption_, and the two must stay in step.
 */
#include "ui/label.h"

#include "ui/accessible.h"
#include "ui/font.h"
#include "ui/form.h"
#include "ui/qt_text.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace ui {

TLabel::TLabel(TForm& parent, const ControlLayout& layout)
    : TControl(parent, layout), caption_(layout.Caption), alignment_(layout.Alignment),
      fontHeight_(layout.FontHeight) {
    shown_ = ParseMnemonic(Decode16(caption_));
}

void TLabel::SetCaption(const AnsiString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    // The old text is taken out as the new is put in, because AccessibleTextChanged needs it after
    // shown_ has changed.
    const std::u16string before = std::exchange(shown_, ParseMnemonic(Decode16(caption_))).Text;
    Invalidate();
    AccessibleTextChanged(*this, before);
}

namespace {

// No character is narrower than a pixel, so a bar never shows more characters than it is wide:
// laying out the rest of a huge caption (text read from a file edited by hand) would only cost
// time.
Mnemonic VisiblePart(const Mnemonic& m, size_t maxChars, bool fromEnd) {
    if (m.Text.size() <= maxChars)
        return m;
    // Right-justified text keeps its end. Of 10 characters with room for 4, from is 6; an
    // underline at 7 moves to 1, one at 3 is dropped.
    const size_t from = fromEnd ? m.Text.size() - maxChars : 0;
    Mnemonic part{m.Text.substr(from, maxChars), -1};
    if (m.Underlined >= int(from) && m.Underlined < int(from + maxChars))
        part.Underlined = m.Underlined - int(from);
    return part;
}

} // namespace

int TLabel::FontPixelHeight() const {
    // Heights are negated on the way out: -13 becomes 13 pixels. A label height of 0 takes the
    // form's.
    return fontHeight_ != 0 ? -fontHeight_ : -Parent().FontHeight();
}

// "&Save && E&xit" becomes "Save & Exit" with position 0 underlined: the first single & marks the
// next character, a doubled one stands for itself, and later single ones, or one at the very end,
// vanish.
Mnemonic ParseMnemonic(const std::u16string& caption) {
    Mnemonic m;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                m.Text += u'&';
                ++i;
            } else if (i + 1 < caption.size() && m.Underlined < 0) {
                m.Underlined = int(m.Text.size());
            }
            continue;
        }
        m.Text += caption[i];
    }
    return m;
}

Rect TLabel::CharacterBounds(int index) const {
    if (index < 0 || size_t(index) >= shown_.Text.size())
        return {};
    const QString text = QString::fromStdU16String(shown_.Text);
    const QFontMetrics metrics(GameFont(Parent().FontName(), FontPixelHeight()));
    // Right-justified text 60 pixels wide, in a label at 10 that is 100 wide, starts at 10 + 100 -
    // 60 = 50.
    const int x = alignment_ == Alignment::RightJustify
                      ? Left() + Width() - metrics.horizontalAdvance(text)
                      : Left();
    return {x + metrics.horizontalAdvance(text.left(index)), Top(),
            metrics.horizontalAdvance(text.mid(index, 1)), std::min(Height(), metrics.height())};
}

void TLabel::Paint(QPainter& painter) const {
    const QRect rect(Left(), Top(), Width(), Height());
    painter.fillRect(rect, ToQColor(Parent().Color()));

    // A negative width is raised to 0 before the cast, which would otherwise turn it into a huge
    // limit.
    const Mnemonic shown = VisiblePart(shown_, size_t(std::max(0, Width())) + 1,
                                       alignment_ == Alignment::RightJustify);
    const QString text = QString::fromStdU16String(shown.Text);
    const QFont font = GameFont(Parent().FontName(), FontPixelHeight());
    const QFontMetrics metrics(font);
    // horizontalAdvance counts trailing spaces, so right-justified text ends that many space
    // widths short of the edge, as the bars expect.
    const int width = metrics.horizontalAdvance(text);
    const int x = alignment_ == Alignment::RightJustify ? rect.right() + 1 - width : rect.left();
    const int baseline = rect.top() + metrics.ascent();

    painter.setFont(font);
    painter.setPen(ToQColor(clWindowText));
    painter.drawText(QPoint(x, baseline), text);
    if (shown.Underlined >= 0) {
        const int from = x + metrics.horizontalAdvance(text.left(shown.Underlined));
        const int glyph = metrics.horizontalAdvance(text.mid(shown.Underlined, 1));
        const int thickness = std::max(1, metrics.lineWidth());
        painter.fillRect(QRect(from, baseline + metrics.underlinePos(), glyph, thickness),
                         ToQColor(clWindowText));
    }
}

} // namespace ui
