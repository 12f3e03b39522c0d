/*
 * A hand-painted text label. It holds its text, a TextStyle, an optional leading symbol, and a
 * colour source: a fixed colour, an ink on a surface, or a tone. Setters that affect size go
 * through changed(), which updates the geometry and repaints; setters that affect only colour or
 * alignment just repaint. Without wrapping, the text is one elided line. With wrapping, KelvText
 * breaks it into lines up to maximumLines_, and sizeHint, heightForWidth and paintEvent all
 * measure with the same style and symbol width.
 */
#include "theme/KelvLabel.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "theme/ColorScheme.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

// Rounds up but tolerates floating-point noise: 12.0000001 gives 12, while 12.01 gives 13.
int up(qreal value) {
    return static_cast<int>(std::ceil(value - 1e-6));
}

// The width a wrapping label asks for: its text on one line, up to this.
constexpr qreal kWrappedHintWidth = 400;

}  // namespace

KelvLabel::KelvLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The delegating constructor first sets the size policy and makes the label transparent to the
// mouse.
KelvLabel::KelvLabel(const QString& text, qreal points, QFont::Weight weight, QWidget* parent) : KelvLabel(parent) {
    text_ = text;
    style_.points = points;
    style_.weight = weight;
}

KelvLabel::KelvLabel(qreal points, QFont::Weight weight, Tone tone, QWidget* parent) : KelvLabel(parent) {
    style_.points = points;
    style_.weight = weight;
    tone_ = tone;
}

void KelvLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    changed();
}

void KelvLabel::setTextStyle(const TextStyle& style) {
    style_ = style;
    changed();
}

void KelvLabel::setTextFont(qreal points, QFont::Weight weight, KelvFont::Design design) {
    setTextStyle({points, weight, design, style_.lineSpacing});
}

void KelvLabel::setTone(Tone tone) {
    tone_ = tone;
    update();
}

void KelvLabel::setColor(const QColor& color) {
    // A fixed colour overrides an ink, so the ink is cleared. The early return applies only when
    // nothing would change.
    if (color == color_ && !ink_.isValid()) return;
    color_ = color;
    ink_ = QColor();
    update();
}

void KelvLabel::setInk(const QColor& ink, AppearanceSurface surface, const QColor& tint) {
    // Setting an ink clears the fixed colour, which would otherwise take precedence in textColor.
    if (ink == ink_ && surface == inkSurface_ && tint == inkTint_ && !color_.isValid()) return;
    ink_ = ink;
    inkSurface_ = surface;
    inkTint_ = tint;
    color_ = QColor();
    update();
}

// The precedence is a fixed colour, then an ink on its surface, then the tone. Primary, and any
// tone not listed, falls through to the primary colour.
QColor KelvLabel::textColor() const {
    if (color_.isValid()) return color_;
    const ColorScheme scheme = colorSchemeOf(*this);
    const TextSize size = textSizeOf(style_.points, style_.weight);
    if (ink_.isValid()) return inkSurface_.textColor(ink_, scheme, inkTint_, size);
    switch (tone_) {
        case Tone::secondary: return secondaryColor(scheme);
        case Tone::tertiary: return tertiaryColor(scheme);
        case Tone::red: return redTextOnAnySurface(scheme, size);
        case Tone::primary: break;
    }
    return primaryColor(scheme);
}

void KelvLabel::setMaximumLines(int lines) {
    // A negative count is clamped to 0.
    maximumLines_ = std::max(0, lines);
    // A wrapping text takes the height its width needs: a fixed height
    // would hold it to one line.
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(wraps() ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps());
    setSizePolicy(policy);
    changed();
}

void KelvLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void KelvLabel::setLeadingSymbol(const QString& name, qreal points, const QColor& color, qreal spacing) {
    symbol_ = name;
    symbolPoints_ = points;
    symbolColor_ = color;
    symbolSpacing_ = spacing;
    changed();
}

qreal KelvLabel::symbolWidth() const {
    // The symbol takes its own size plus the gap before the text: a 12-point symbol with a 4-point
    // gap takes 16 points.
    return symbol_.isEmpty() ? 0 : symbolPoints_ + symbolSpacing_;
}

void KelvLabel::changed() {
    updateGeometry();
    update();
}

QStringList KelvLabel::linesFor(qreal width) const {
    if (text_.isEmpty()) return {};
    // A label that does not wrap shows one line, elided to the width left after the symbol.
    if (!wraps()) return {KelvFont::elided(text_, width - symbolWidth(), style_.points, style_.weight, style_.design)};
    return KelvText::wrap(text_, width - symbolWidth(), style_, maximumLines_).lines;
}

QSize KelvLabel::sizeHint() const {
    if (text_.isEmpty()) return {0, 0};
    qreal width = style_.width(text_);
    // A wrapping label asks for at most 400 points, so a text 900 points long on one line hints
    // 400 and wraps within that.
    if (wraps()) width = std::min(width, kWrappedHintWidth);
    // The height is the taller of the line box and the symbol. For example, a 10-point font gives
    // a 12-point line, but a 14-point symbol makes it 14.
    const qreal height = std::max(style_.lineHeight(), symbol_.isEmpty() ? 0.0 : symbolPoints_);
    return {up(symbolWidth() + width), up(height)};
}

QSize KelvLabel::minimumSizeHint() const {
    if (text_.isEmpty()) return {0, 0};
    // A wrapping label can narrow to a few characters; a single line keeps its text whole.
    if (wraps()) return {up(symbolWidth() + style_.points * 4), sizeHint().height()};
    return sizeHint();
}

int KelvLabel::heightForWidth(int width) const {
    if (!wraps()) return sizeHint().height();
    // The wrapped height is measured with the same style and line limit used for painting, at the
    // width left after the symbol.
    return up(KelvText::height(text_, width - symbolWidth(), style_, maximumLines_));
}

void KelvLabel::paintEvent(QPaintEvent*) {
    const QStringList shown = lines();
    if (shown.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = textColor();
    const qreal left = symbolWidth();
    if (!symbol_.isEmpty())
        Symbols::draw(painter, symbol_.toStdString(), QPointF(symbolPoints_ / 2, height() / 2.0), symbolPoints_,
                      symbolColor_.isValid() ? symbolColor_ : ink);
    painter.setPen(ink);
    const qreal step = style_.lineHeight();
    // A single line stands in the middle of its height, wrapped lines from the top.
    qreal top = shown.size() == 1 ? (height() - step) / 2 : 0;
    const Qt::Alignment horizontal = alignment_ & Qt::AlignHorizontal_Mask;
    for (const QString& line : shown) {
        // The label's edge would cut a descender that passes its line box.
        KelvText::drawLine(painter, QRectF(left, top, width() - left, step), line, style_, horizontal, height());
        // Each following line starts one line box plus the style's extra spacing lower.
        top += step + style_.lineSpacing;
    }
}

}  // namespace kelvane
