/*
 * Builds and paints the top bar's status capsule from AppState. refresh() turns the primary
 * temperature, the fans' average speed and the out-of-reach flag into three cached strings
 * whenever the sensors, fans, reachability or language change. sizeHint() measures those strings,
 * and paintEvent() lays them out left to right: temperature, then the out-of-reach notice, then
 * speed. A look change only repaints, because it alters colours but no text width.
 */
#include "manager/ManagerStatusPill.hpp"

#include <cmath>

#include <QPainter>

#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/CachedShape.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

constexpr qreal kBorderWidth = 0.7;

}  // namespace

ManagerStatusPill::ManagerStatusPill(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&state_, &AppState::sensorsChanged, this, &ManagerStatusPill::refresh);
    connect(&state_, &AppState::fansChanged, this, &ManagerStatusPill::refresh);
    connect(&state_, &AppState::smcOutOfReachChanged, this, &ManagerStatusPill::refresh);
    connect(&state_, &AppState::languageChanged, this, &ManagerStatusPill::refresh);
    connect(&state_, &AppState::lookChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

void ManagerStatusPill::refresh() {
    std::optional<double> temperature = state_.primaryTemperature();
    // A non-finite reading counts as no reading, so neither a dot nor a number is shown for NaN or
    // infinity.
    if (temperature && !std::isfinite(*temperature)) temperature.reset();
    const QString temperatureText =
        temperature ? NumberFormat::whole(*temperature) + QStringLiteral("°C") : QString();
    // A fan reporting no usable speed makes the average "--", never a number.
    const QString speedText =
        state_.fans().empty() ? QString() : QStringLiteral("· ") + NumberFormat::whole(state_.averageActualRPM());
    // Nothing to show because nothing can be read: said, not left blank.
    const QString outOfReachText = temperatureText.isEmpty() && speedText.isEmpty() && state_.smcOutOfReach()
                                       ? state_.l10n().t(QStringLiteral("无法访问 SMC"), QStringLiteral("SMC out of reach"))
                                       : QString();
    // When nothing changed, both the relayout and the repaint are skipped. temperature_ is
    // compared too, because two readings can round to the same text yet give different dot
    // colours.
    if (temperature == temperature_ && temperatureText == temperatureText_ && speedText == speedText_ &&
        outOfReachText == outOfReachText_)
        return;
    // Only a change of text alters the width. A new temperature with the same text needs a repaint
    // for the dot colour but no relayout.
    const bool resized =
        temperatureText != temperatureText_ || speedText != speedText_ || outOfReachText != outOfReachText_;
    temperature_ = temperature;
    temperatureText_ = temperatureText;
    speedText_ = speedText;
    outOfReachText_ = outOfReachText;
    // updateGeometry makes the parent layout ask sizeHint again, so the capsule grows or shrinks
    // with its texts.
    if (resized) updateGeometry();
    update();
}

// Dot, gap and bold monospaced text. This is zero when no temperature is shown, so sizeHint
// reserves nothing for it.
qreal ManagerStatusPill::temperatureWidth() const {
    if (temperatureText_.isEmpty()) return 0;
    return kDot + kSpacing +
           KelvFont::advance(temperatureText_, kTextPoints, QFont::Bold, KelvFont::Design::monospaced);
}

qreal ManagerStatusPill::speedWidth() const {
    if (speedText_.isEmpty()) return 0;
    return KelvFont::advance(speedText_, kTextPoints, QFont::Medium, KelvFont::Design::monospaced);
}

qreal ManagerStatusPill::outOfReachWidth() const {
    if (outOfReachText_.isEmpty()) return 0;
    return kDot + kSpacing + KelvFont::advance(outOfReachText_, kTextPoints, QFont::Medium);
}

QSize ManagerStatusPill::sizeHint() const {
    const qreal temperature = temperatureWidth();
    const qreal speed = speedWidth();
    // The gap between temperature and speed counts only when both are shown. For example, a
    // temperature 40 wide and a speed 30 wide give 40 + 30 + 5 = 75, plus 2 × 9 padding, for a
    // pill 93 wide.
    const qreal content = temperature + speed + (temperature > 0 && speed > 0 ? kSpacing : 0) + outOfReachWidth();
    const bool empty = content == 0;
    // With nothing to show, the line height is dropped as well, so an empty pill is only its
    // padding: 18 by 9.
    const qreal line = empty ? 0 : KelvFont::lineHeight(kTextPoints);
    return {static_cast<int>(std::ceil(content + 2 * kPaddingH)), static_cast<int>(std::ceil(line + 2 * kPaddingV))};
}

void ManagerStatusPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorSchemeOf(*this);
    const AppearanceSurface surface = state_.surface();
    const QRectF bounds(rect());
    // A corner radius of half the height turns the rounded rectangle into a full capsule at any
    // width.
    paintCachedRoundedRect(painter, bounds, bounds.height() / 2, surface.cardFill(scheme), surface.cardBorder(scheme),
                           kBorderWidth);

    qreal x = kPaddingH;
    const qreal centreY = bounds.height() / 2;
    const qreal line = KelvFont::lineHeight(kTextPoints);
    // This band is one line high and centred vertically. Only its top is used, to place each text
    // on the same line as the dots.
    const QRectF textBand(0, centreY - line / 2, 0, line);
    if (temperature_) {
        const QColor color = temperatureColor(*temperature_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(x, centreY - kDot / 2, kDot, kDot));
        x += kDot + kSpacing;
        const qreal width = KelvFont::advance(temperatureText_, kTextPoints, QFont::Bold, KelvFont::Design::monospaced);
        const ResolvedPalette palette = state_.palette();
        painter.setPen(palette.textColor(color, scheme, palette.headerGradient().colors.front(),
                                         textSizeOf(kTextPoints, QFont::Bold)));
        // The rectangle is one point wider than the measured advance, so the text always has room
        // to its right.
        KelvFont::drawText(painter, QRectF(x, textBand.top(), width + 1, line), Qt::AlignLeft | Qt::AlignVCenter,
                           temperatureText_, kTextPoints, QFont::Bold, KelvFont::Design::monospaced);
        x += width + kSpacing;
    }
    // refresh sets this text only when temperature and speed are both empty, so it never shares
    // the pill with them.
    if (!outOfReachText_.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemOrange(scheme));
        painter.drawEllipse(QRectF(x, centreY - kDot / 2, kDot, kDot));
        x += kDot + kSpacing;
        painter.setPen(secondaryColor(scheme));
        // Its width is outOfReachWidth less the dot and gap that x has already stepped past.
        KelvFont::drawText(painter, QRectF(x, textBand.top(), outOfReachWidth() - kDot - kSpacing + 1, line),
                           Qt::AlignLeft | Qt::AlignVCenter, outOfReachText_, kTextPoints, QFont::Medium);
    }
    // For speed, x already includes the gap added after the temperature. With no temperature, the
    // speed starts right at the left padding.
    if (!speedText_.isEmpty()) {
        painter.setPen(secondaryColor(scheme));
        KelvFont::drawText(painter, QRectF(x, textBand.top(), speedWidth() + 1, line), Qt::AlignLeft | Qt::AlignVCenter,
                           speedText_, kTextPoints, QFont::Medium, KelvFont::Design::monospaced);
    }
}

}  // namespace kelvane
