#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace kelvane {

// The tour's glow around the lit section of the panel replica: a ring
// stroked inside the section's rounded edge, and two soft shadows of the
// ring's colour around it (0.85 at radius 9, 0.45 at radius 20).
//
// The shadows are blurred once per size, corner radius, colour and pixel
// ratio, from the kit's cached shadow images, and only laid down again on
// each frame; `amount` (0...1) fades the whole glow in and out with the
// step's spring and with its section's opacity. Inactive, nothing is drawn.
// The glow lies outside the section: what the section draws inside its edge
// stays untinted.
struct GlowingSpotlightModifier {
    bool active = false;
    QColor color;
    qreal cornerRadius = 0;

    static constexpr qreal kRingWidth = 2.2;
    static constexpr qreal kNearRadius = 9;
    static constexpr qreal kNearOpacity = 0.85;
    static constexpr qreal kFarRadius = 20;
    static constexpr qreal kFarOpacity = 0.45;

    // How far the glow reaches beyond the section's edge.
    static qreal reach();
    // The two shadows around `rect` (draw under the section).
    void paintGlow(QPainter& painter, const QRectF& rect, qreal amount = 1) const;
    // Makes the glow around a section of `size` at the pixel ratio ahead of
    // its first paint; whether it had to be made (not made before, and active).
    bool prepareGlow(QSizeF size, qreal ratio) const;
    // The ring inside the edge of `rect` (draw over the section).
    void paintRing(QPainter& painter, const QRectF& rect, qreal amount = 1) const;
};

}  // namespace kelvane
