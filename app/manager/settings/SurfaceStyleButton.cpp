/*
 * Draws and drives one surface choice button. A click writes this button's surface into the shared
 * AppState, and the state's look and language signals make it measure and paint itself again.
 * sizeHint adds the padding, dot and gap to the title's width in the heavier weight. paintEvent
 * lays down the rounded backdrop, the dot from the static paintSwatch, the title and, with focus,
 * the ring, in that order. paintSwatch uses only its arguments, none of the button's own state.
 */
#include "manager/settings/SurfaceStyleButton.hpp"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>

#include "state/AppState.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvPressButtonStyle.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

// Used on both the left and the right of the content.
constexpr qreal kPaddingH = 9;
constexpr qreal kPaddingV = 5;
constexpr qreal kSwatchTextGap = 5;
// Pen width of the dot's outline; paintSwatch insets the outline by half of it.
constexpr qreal kOutlineWidth = 0.7;

}  // namespace

SurfaceStyleButton::SurfaceStyleButton(AppState& state, AppearanceSurface surface, QWidget* parent)
    : QAbstractButton(parent), state_(state), surface_(surface) {
    // Built from the raw value's data and size, so no terminating null is needed.
    setObjectName(QStringLiteral("surface.") + QString::fromUtf8(surface.rawValue().data(),
                                                                 static_cast<qsizetype>(surface.rawValue().size())));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KelvPressButtonStyle::apply(*this);
    connect(this, &QAbstractButton::clicked, this, [this] { state_.setSurface(surface_); });
    // The lit choice, the title's language and the backdrop's colours.
    for (auto changed : {&AppState::lookChanged, &AppState::languageChanged})
        connect(&state_, changed, this, [this] {
            // The title's width changes with the language, so the layout must ask for the size
            // again.
            updateGeometry();
            update();
        });
}

bool SurfaceStyleButton::isCurrent() const {
    return state_.surface() == surface_;
}

QString SurfaceStyleButton::title() const {
    return surface_.title(state_.l10n());
}

QSize SurfaceStyleButton::sizeHint() const {
    // Measured in the heavier weight, so the button keeps its width when lit.
    const qreal text = KelvFont::advance(title(), kTextPoints, QFont::DemiBold);
    // With padding 9, dot 11 and gap 5, the width is 34 plus the text; a text 40.3 wide gives
    // 74.3, rounded up to 75.
    const qreal width = 2 * kPaddingH + kSwatch + kSwatchTextGap + text;
    const qreal height = 2 * kPaddingV + std::max(kSwatch, KelvFont::lineHeight(kTextPoints));
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize SurfaceStyleButton::minimumSizeHint() const {
    // The minimum equals the preferred size, so a layout cannot squeeze the title.
    return sizeHint();
}

void SurfaceStyleButton::paintSwatch(QPainter& painter, const QRectF& box, AppearanceSurface surface,
                                     ColorScheme scheme) {
    // The caller's pen, brush and hints come back unchanged at restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor outline;
    switch (surface) {
        case AppearanceSurface::system: {
            // For system, a diagonal gradient runs from nearly opaque white at the top left to
            // half-clear grey at the bottom right.
            QLinearGradient glass(box.topLeft(), box.bottomRight());
            glass.setColorAt(0, atOpacity(Qt::white, 0.85));
            glass.setColorAt(1, atOpacity(srgb(0.5, 0.5, 0.5), 0.45));
            painter.setBrush(glass);
            outline = atOpacity(primaryColor(scheme), 0.25);
            break;
        }
        case AppearanceSurface::pureLight:
            painter.setBrush(QColor(Qt::white));
            outline = atOpacity(Qt::black, 0.25);
            break;
        case AppearanceSurface::pureBlack:
            painter.setBrush(srgb(0.06, 0.06, 0.08));
            outline = atOpacity(Qt::white, 0.35);
            break;
    }
    painter.drawEllipse(box);
    // The pen is centred on its path, so shrinking the ellipse by half the width keeps all of the
    // stroke inside the box; an 11 wide box gets a 10.3 wide outline.
    const qreal inset = kOutlineWidth / 2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outline, kOutlineWidth));
    painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
    painter.restore();
}

void SurfaceStyleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorSchemeOf(*this);
    const ResolvedPalette palette = state_.palette();
    const bool current = isCurrent();
    const QRectF bounds(rect());
    // Lit only while the state's surface equals this one.
    if (current) {
        painter.fillPath(continuousRoundedRect(bounds, kCornerRadius), palette.accentSoft());
        strokeInside(painter, bounds, kCornerRadius, palette.accentBorder(), 1);
    } else {
        painter.fillPath(continuousRoundedRect(bounds, kCornerRadius), palette.surface.trackFill(scheme));
    }

    // The dot is centred vertically: at a height of 24 its top is at 6.5.
    const qreal centreY = height() / 2.0;
    paintSwatch(painter, QRectF(kPaddingH, centreY - kSwatch / 2, kSwatch, kSwatch), surface_, scheme);
    painter.setPen(current ? palette.accentTextOnSoft(scheme) : primaryColor(scheme));
    // 9 + 11 + 5 = 25; on a 75 wide button the text rectangle is 75 − 25 − 9 + 1 = 42 wide.
    const qreal left = kPaddingH + kSwatch + kSwatchTextGap;
    KelvFont::drawText(painter, QRectF(left, 0, width() - left - kPaddingH + 1, height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title(), kTextPoints,
                       current ? QFont::DemiBold : QFont::Medium);
    // Drawn last, so the ring lies on top of the backdrop and text.
    if (hasFocus()) KelvControlLook::paintFocusRingInside(painter, bounds, kCornerRadius, palette.accent);
}

}  // namespace kelvane
