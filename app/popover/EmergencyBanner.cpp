/*
 * Shows the red thermal-failsafe banner: a flame symbol and wrapped white text on a rounded
 * gradient, refreshed when the language or the emergency hold changes. text() picks the message
 * from AppState: fans held at max, a failure with the daemon's reason quoted (fans out of reach, a
 * fan unreadable, or forcing failed), or fans not at max yet. contentHeight and paintEvent wrap
 * the same text at the same textWidth, so the height the banner asks for fits the lines it draws.
 */
#include "popover/EmergencyBanner.hpp"

#include <algorithm>

#include <QPainter>

#include "popover/PopoverDrawing.hpp"
#include "state/AppState.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

const TextStyle kText{11, QFont::DemiBold};
constexpr qreal kEmergencySymbolPoints = 13;
constexpr qreal kEmergencySpacing = 8;
constexpr qreal kEmergencyPaddingH = 10;
constexpr qreal kEmergencyPaddingV = 8;
constexpr qreal kEmergencyCornerRadius = 9;

}  // namespace

EmergencyBanner::EmergencyBanner(AppState& state, QWidget* parent) : PopoverSection(state, parent) {
    refreshOn({&AppState::languageChanged, &AppState::emergencyHoldChanged});
}

QString EmergencyBanner::text() const {
    const L10n l10n = state_.l10n();
    // Fans held at max wins; a failure reason is looked at only when the hold is not confirmed.
    if (state_.emergencyFansHeld())
        return l10n.t(QStringLiteral("触发高温熔断保护，风扇已自动全速降温"),
                      QStringLiteral("Thermal failsafe active — fans boosted to max"));
    // The daemon's reason stays in its own words, as its other refusals do.
    if (const OptionalText& why = state_.emergencyHoldFailure()) {
        // The cause is picked in order, out of reach before unreadable, with the plain "could not
        // force" message for any other failure.
        if (state_.emergencyFansOutOfReach())
            return l10n.t(QStringLiteral("触发高温熔断保护，但后台服务无法访问风扇：%1"),
                          QStringLiteral("Thermal failsafe active — the daemon cannot reach the fans: %1"))
                .arg(*why);
        if (state_.emergencyFanUnreadable())
            return l10n.t(QStringLiteral("触发高温熔断保护，但无法确认风扇是否全速：%1"),
                          QStringLiteral("Thermal failsafe active — cannot tell if every fan is at max: %1"))
                .arg(*why);
        return l10n.t(QStringLiteral("触发高温熔断保护，但无法将风扇设为全速：%1"),
                      QStringLiteral("Thermal failsafe active — could not force fans to max: %1"))
            .arg(*why);
    }
    // No hold and no failure reported: the failsafe is on but the fans have not reached max.
    return l10n.t(QStringLiteral("触发高温熔断保护，风扇尚未达到全速"),
                  QStringLiteral("Thermal failsafe active — fans not at max yet"));
}

qreal EmergencyBanner::textWidth(qreal width) const {
    // Width left for the text after padding on both sides, the symbol and two spacings; 300 gives
    // 300-20-13-16 = 251. Kept at least 1 so wrapping never gets a zero or negative width.
    return std::max<qreal>(width - 2 * kEmergencyPaddingH - kEmergencySymbolPoints - 2 * kEmergencySpacing, 1);
}

qreal EmergencyBanner::contentHeight(qreal width) const {
    const KelvText::Lines wrapped = KelvText::wrap(text(), textWidth(width), kText);
    // As tall as the taller of symbol and text, plus padding above and below; text shorter than
    // the symbol still gets 13+16 = 29.
    return std::max(kEmergencySymbolPoints, wrapped.height(kText)) + 2 * kEmergencyPaddingV;
}

void EmergencyBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QLinearGradient gradient(bounds.topLeft(), bounds.topRight());
    gradient.setColorAt(0, srgb(0.88, 0.20, 0.26));
    gradient.setColorAt(1, srgb(0.78, 0.14, 0.22));
    painter.fillPath(continuousRoundedRect(bounds, kEmergencyCornerRadius), gradient);

    const qreal centreY = bounds.height() / 2;
    // The symbol's centre sits one padding plus half its size in from the left edge, at
    // mid-height.
    Symbols::draw(painter, "flame.fill", QPointF(kEmergencyPaddingH + kEmergencySymbolPoints / 2, centreY),
                  kEmergencySymbolPoints, Qt::white, QFont::Bold);
    const KelvText::Lines wrapped = KelvText::wrap(text(), textWidth(bounds.width()), kText);
    // The text block starts after the symbol and one spacing and is centred vertically, like the
    // symbol.
    popover::drawWrapped(
        painter,
        QPointF(kEmergencyPaddingH + kEmergencySymbolPoints + kEmergencySpacing, centreY - wrapped.height(kText) / 2),
        wrapped, kText, Qt::white);
}

}  // namespace kelvane
