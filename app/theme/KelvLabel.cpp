#include "theme/KelvLabel.hpp"

#include <cmath>

#include <QPainter>

#include "theme/ColorScheme.hpp"

namespace kelvane {

namespace {

int up(qreal value) {
    return static_cast<int>(std::ceil(value - 1e-6));
}

}  // namespace

KelvLabel::KelvLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

KelvLabel::KelvLabel(const QString& text, qreal points, QFont::Weight weight, QWidget* parent) : KelvLabel(parent) {
    text_ = text;
    points_ = points;
    weight_ = weight;
}

void KelvLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    changed();
}

void KelvLabel::setTextFont(qreal points, QFont::Weight weight, KelvFont::Design design) {
    points_ = points;
    weight_ = weight;
    design_ = design;
    changed();
}

void KelvLabel::setTone(Tone tone) {
    tone_ = tone;
    update();
}

void KelvLabel::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QColor KelvLabel::textColor() const {
    if (color_.isValid()) return color_;
    const ColorScheme scheme = colorSchemeOf(*this);
    switch (tone_) {
        case Tone::secondary: return secondaryColor(scheme);
        case Tone::tertiary: return tertiaryColor(scheme);
        case Tone::primary: break;
    }
    return primaryColor(scheme);
}

void KelvLabel::setWordWrap(bool wrap) {
    wrap_ = wrap;
    // A wrapped text's height follows its width: a fixed height would cap it at one line.
    QSizePolicy policy(wrap ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                       wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    changed();
}

void KelvLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void KelvLabel::changed() {
    updateGeometry();
    update();
}

QSize KelvLabel::sizeHint() const {
    const qreal line = KelvFont::lineHeight(points_, weight_, design_);
    if (wrap_) return {up(std::min<qreal>(KelvFont::advance(text_, points_, weight_, design_), 400)), up(line)};
    return {up(KelvFont::advance(text_, points_, weight_, design_)), up(line)};
}

QSize KelvLabel::minimumSizeHint() const {
    const QSize hint = sizeHint();
    // A wrapping label can narrow to a few characters; a single line keeps its text whole.
    if (wrap_) return {up(points_ * 4), hint.height()};
    return hint;
}

int KelvLabel::heightForWidth(int width) const {
    if (!wrap_) return sizeHint().height();
    return up(KelvFont::wrappedHeight(text_, width, points_, weight_, design_));
}

void KelvLabel::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(textColor());
    const QRectF bounds(rect());
    if (wrap_) {
        KelvFont::drawText(painter, bounds, static_cast<int>(alignment_) | Qt::TextWordWrap, text_, points_, weight_,
                           design_);
        return;
    }
    const QString shown = KelvFont::elided(text_, bounds.width(), points_, weight_, design_);
    KelvFont::drawText(painter, bounds, static_cast<int>(alignment_) | Qt::TextSingleLine, shown, points_, weight_,
                       design_);
}

}  // namespace kelvane
