#pragma once

#include <QAbstractButton>

#include "theme/AppearanceSurface.hpp"

namespace kelvane {

class AppState;

// One choice of the general section's surface row: the surface's preview dot
// and title on a rounded backdrop, lit (soft accent with the accent border)
// while it is the state's surface. The backdrop's colours are taken for the
// surface in use, not for the one this button shows. A click chooses it.
class SurfaceStyleButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 8;
    static constexpr qreal kSwatch = 11;
    static constexpr qreal kTextPoints = 11;

    SurfaceStyleButton(AppState& state, AppearanceSurface surface, QWidget* parent = nullptr);

    AppearanceSurface surface() const { return surface_; }
    bool isCurrent() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The preview dot of `surface`, drawn in `box` for the appearance `scheme`.
    static void paintSwatch(QPainter& painter, const QRectF& box, AppearanceSurface surface, ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title() const;

    AppState& state_;
    AppearanceSurface surface_;
};

}  // namespace kelvane
