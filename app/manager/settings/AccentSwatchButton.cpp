/*
 * Shows one fixed theme as a round swatch and makes it the state's theme on a click. The
 * constructor names the widget after the theme's raw value and sets its tooltip. It ties the
 * swatch to the state: look changes repaint it and language changes retitle it. Painting reads the
 * state each time, so the ring and check mark appear only while the state's theme equals this one.
 * The focus ring takes the state's current accent, not this swatch's colour.
 */
#include "manager/settings/AccentSwatchButton.hpp"

#include <QPainter>

#include "state/AppState.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvToolTip.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

AccentSwatchButton::AccentSwatchButton(AppState& state, KelvTheme theme, QWidget* parent)
    : QAbstractButton(parent), state_(state), theme_(theme) {
    setObjectName(QStringLiteral("accent.") +
                  QString::fromUtf8(theme.rawValue().data(), static_cast<qsizetype>(theme.rawValue().size())));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    retitle();
    connect(this, &QAbstractButton::clicked, this, [this] { state_.setTheme(theme_); });
    connect(&state_, &AppState::lookChanged, this, qOverload<>(&QWidget::update));
    connect(&state_, &AppState::languageChanged, this, &AccentSwatchButton::retitle);
}

void AccentSwatchButton::retitle() {
    setPlainToolTip(*this, theme_.title(state_.l10n()));
}

bool AccentSwatchButton::isCurrent() const {
    return state_.theme() == theme_;
}

QSize AccentSwatchButton::sizeHint() const {
    return {static_cast<int>(kSize), static_cast<int>(kSize)};
}

QSize AccentSwatchButton::minimumSizeHint() const {
    return sizeHint();
}

void AccentSwatchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = theme_.accent();
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (isCurrent()) {
        // The pen is centred on the path, so with 25 and 1.5 the radius is 11.75 and the ring's
        // outer edge lands at 12.5, half the swatch.
        const qreal radius = (kSize - kRingWidth) / 2;
        painter.setPen(QPen(accent, kRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius, radius);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(centre, kDot / 2, kDot / 2);
    if (isCurrent()) Symbols::draw(painter, "checkmark", centre, kCheckPoints, Qt::white, QFont::Bold);
    if (hasFocus()) {
        QPainterPath dot;
        dot.addEllipse(centre, kDot / 2, kDot / 2);
        KelvControlLook::paintFocusRing(painter, dot, state_.accentColor());
    }
}

}  // namespace kelvane
