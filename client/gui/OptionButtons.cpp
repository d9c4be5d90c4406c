/*
 * Paints the radio buttons and check boxes itself, because the style alone does not wrap the text.
 * Each paintEvent fills a style option and passes it to PaintWrapped. PaintWrapped asks the style
 * where the indicator goes, centres it vertically and draws the text word-wrapped to its right. It
 * draws the focus frame around the wrapped text.
 */
#include "client/gui/OptionButtons.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace vm {
namespace {

// The indicator where the style puts it, and the text wrapped in the rest.
void PaintWrapped(QAbstractButton* button, QStyleOptionButton option, QStyle::PrimitiveElement indicator,
                  QStyle::SubElement indicatorRect) {
    QStylePainter painter(button);
    const QString text = option.text;
    // The text is taken out of the option, so the style is asked about the indicator alone.
    option.text.clear();
    const QRect box = button->style()->subElementRect(indicatorRect, &option, button);
    QStyleOptionButton indicatorOption = option;
    // Centred on the whole button height: with a 40-pixel button and a 13-pixel box, the top is
    // (40 - 13) / 2 = 13.
    indicatorOption.rect = QRect(box.left(), (button->height() - box.height()) / 2, box.width(), box.height());
    painter.drawPrimitive(indicator, indicatorOption);
    // The text starts 6 pixels right of the indicator and fills the rest of the button's width.
    const QRect textRect = button->rect().adjusted(box.right() + 6, 0, 0, 0);
    // Uses the Disabled colour group when the button is disabled, so the text greys out with it.
    painter.setPen(button->palette().color(button->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    if (button->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(button);
        // The frame hugs the wrapped text, grown by 2 pixels left and right and 1 pixel above and
        // below.
        focus.rect = painter.boundingRect(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text)
                         .adjusted(-2, -1, 2, 1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace

void WrappingRadioButton::paintEvent(QPaintEvent*) {
    QStyleOptionButton option;
    initStyleOption(&option);
    PaintWrapped(this, option, QStyle::PE_IndicatorRadioButton, QStyle::SE_RadioButtonIndicator);
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStyleOptionButton option;
    initStyleOption(&option);
    PaintWrapped(this, option, QStyle::PE_IndicatorCheckBox, QStyle::SE_CheckBoxIndicator);
}

}  // namespace vm
