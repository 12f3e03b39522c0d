/*
 * Gives a settings push button a painted bezel under the content that the capsule pill draws.
 * refreshLooks picks the text colour by role and scheme and hands the pill a look without a face.
 * paintEvent paints that face first, in the accent for prominent and the bezel fill otherwise,
 * then lets the pill draw on top; palette changes rerun refreshLooks.
 */
#include "manager/settings/SettingsPushButton.hpp"

#include <QEvent>
#include <QPainter>

#include "theme/AppearanceSurface.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

// The bezel's shadow lies half a point below it, inside the widget.
constexpr qreal kShadowRoom = 0.5;

}  // namespace

SettingsPushButton::SettingsPushButton(Role role, QWidget* parent)
    : KelvCapsulePill(parent), role_(role), accent_(systemBlue(ColorScheme::light)) {
    setTextFont(kTextPoints);
    setPadding(9, 2.5);
    setSpacing(4);
    setCornerRadius(kCornerRadius);
    setPressFeedback(true);
    refreshLooks();
}

void SettingsPushButton::setAccentColor(const QColor& accent) {
    if (accent == accent_) return;
    accent_ = accent;
    refreshLooks();
}

void SettingsPushButton::setTextWeight(QFont::Weight weight) {
    weight_ = weight;
    refreshLooks();
}

// The face is painted here; the pill draws only the content on a clear look.
void SettingsPushButton::refreshLooks() {
    const ColorScheme scheme = colorSchemeOf(*this);
    QColor ink = primaryColor(scheme);
    if (role_ == Role::destructive) ink = redTextOnAnySurface(scheme);
    if (role_ == Role::prominent) ink = Qt::white;
    const KelvPillLook look{{}, ink, {}, 0, weight_};
    setLooks(look, look);
    setAccent(accent_);
    update();
}

QSize SettingsPushButton::sizeHint() const {
    const QSize content = KelvCapsulePill::sizeHint();
    // One point taller than the pill's content; the face leaves the bottom half point for its
    // shadow.
    return {content.width(), content.height() + 1};
}

QSize SettingsPushButton::minimumSizeHint() const {
    // Never smaller than its natural size.
    return sizeHint();
}

void SettingsPushButton::paintEvent(QPaintEvent* event) {
    {
        // This painter lives in its own block so it ends before the pill's paintEvent opens
        // another on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = colorSchemeOf(*this);
        const QRectF face = QRectF(rect()).adjusted(0, 0, 0, -kShadowRoom);
        const QColor fill = role_ == Role::prominent ? accent_ : KelvControlLook::bezelFill(scheme);
        KelvControlLook::paintBezel(painter, continuousRoundedRect(face, kCornerRadius), scheme, fill);
        // While pressed, 8% black darkens the face.
        if (isDown()) painter.fillPath(continuousRoundedRect(face, kCornerRadius), atOpacity(Qt::black, 0.08));
    }
    KelvCapsulePill::paintEvent(event);
}

void SettingsPushButton::changeEvent(QEvent* event) {
    KelvCapsulePill::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refreshLooks();
}

}  // namespace kelvane
