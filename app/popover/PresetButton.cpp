/*
 * Draws a preset item in the card, tile or slim-bar layout, taking its sizes from one constant
 * `Metrics` table per form. `setContent` and `setLook` update the card highlight, which depends on
 * whether the preset is active, on the surface and on the palette. `paintEvent` renders into a
 * cached pixmap and rebuilds it only when something in `Drawn` differs from the last paint. Each
 * form's paint method lays out icon, texts and checkmark from its table; cards and bars share
 * `paintRowEnds` to claim the row's two ends first.
 */
#include "popover/PresetButton.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "popover/PopoverDrawing.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {


}  // namespace

// The sizes of one form.
struct PresetButton::Metrics {
    qreal iconSide, iconRadius, symbolPoints;
    qreal namePoints, nameMinimumScale;
    qreal paddingH, paddingV, cornerRadius;
    qreal spacing;  // between the row's items (card, bar) or the column's (tile)
};

namespace {

using Metrics = PresetButton::Metrics;

// Field order: icon side, icon radius, symbol points, name points, name minimum scale, horizontal
// padding, vertical padding, corner radius, spacing.
constexpr Metrics kCard{22, 6, 10.5, 11, 0.86, 8, 6, 9.5, 6.5};
constexpr Metrics kTile{26, 7.5, 11.5, 10.5, 0.82, 3, 8, 10, 5};
constexpr Metrics kSlimBar{20, 5.5, 10, 11, 1, 9, 5.5, 9.5, 7};

constexpr qreal kCardNameSpacing = 1;
constexpr qreal kCardMinimumGap = 2;
constexpr qreal kBarMinimumGap = 4;
constexpr qreal kCheckPoints = 11;
const TextStyle kCardSubtitle{8.8, QFont::Normal};
const TextStyle kBarSubtitle{9.2, QFont::Normal, KelvFont::Design::monospaced};

const Metrics& metrics(PresetButton::Form form) {
    switch (form) {
        case PresetButton::Form::tile: return kTile;
        case PresetButton::Form::slimBar: return kSlimBar;
        // The card case breaks out, so card and any unlisted value both get the card table.
        case PresetButton::Form::card: break;
    }
    return kCard;
}

TextStyle nameStyle(const Metrics& m, bool active) {
    // An active preset's name is drawn bold, others medium.
    return {m.namePoints, active ? QFont::Bold : QFont::Medium};
}

}  // namespace

PresetButton::PresetButton(Form form, QWidget* parent) : KelvCardButton(parent), form_(form) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

qreal PresetButton::formHeight(Form form) {
    const Metrics& m = metrics(form);
    // A name line is estimated at 1.2 × its point size.
    const qreal name = m.namePoints * 1.2;
    switch (form) {
        case Form::card:
            return 2 * m.paddingV +
                   std::max({m.iconSide, name + kCardNameSpacing + kCardSubtitle.lineHeight(), kCheckPoints});
        case Form::tile:
            // Tile example: 2 × 8 + 26 + 5 + 10.5 × 1.2 = 59.6, so `sizeHint` gives 60.
            return 2 * m.paddingV + m.iconSide + m.spacing + name;
        case Form::slimBar:
            return 2 * m.paddingV + std::max({m.iconSide, name, kBarSubtitle.lineHeight(), kCheckPoints});
    }
    return 0;
}

QSize PresetButton::sizeHint() const {
    return {120, static_cast<int>(std::ceil(formHeight(form_)))};
}

void PresetButton::setContent(const Content& content) {
    // Equal content changes nothing, which avoids a needless repaint.
    if (content == content_) return;
    content_ = content;
    // The highlight depends on `active`, so it is rebuilt whenever content changes.
    setHighlight(kelvCardSurface(surface_, content_.active, palette_, metrics(form_).cornerRadius));
    update();
}

void PresetButton::setLook(AppearanceSurface surface, const ResolvedPalette& palette) {
    surface_ = surface;
    palette_ = palette;
    setHighlight(kelvCardSurface(surface_, content_.active, palette_, metrics(form_).cornerRadius));
    update();
}

void PresetButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = paintingRatio(painter);
    // Every input that changes the picture is collected here. `drawn_` starts with hover -1 and
    // ratio 0, and `picture_` starts null, so the first paint always draws.
    const Drawn now{size(), ratio, content_, highlight(), hoverBlend(), hasFocus(), appearance()};
    if (now != drawn_ || picture_.isNull()) {
        drawn_ = now;
        // The pixmap is sized in device pixels (size × ratio) and then tagged with the ratio, so
        // it draws at logical size and stays sharp on high-density screens.
        picture_ = QPixmap((QSizeF(size()) * ratio).toSize());
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter layer(&picture_);
        layer.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        // Layer order: card surface, then the focus ring, then the form's icon and text on top.
        KelvCardButton::paintCard(layer, bounds, hoverBlend());
        if (hasFocus())
            KelvControlLook::paintFocusRingInside(layer, bounds, highlight().cornerRadius, highlight().accent);
        switch (form_) {
            case Form::card: paintCardContent(layer, bounds); break;
            case Form::tile: paintTileContent(layer, bounds); break;
            case Form::slimBar: paintSlimBarContent(layer, bounds); break;
        }
    }
    painter.drawPixmap(QPointF(0, 0), picture_);
}

void PresetButton::paintIcon(QPainter& painter, QPointF centre, qreal side, qreal radius, qreal symbolPoints) const {
    const ColorScheme scheme = surface_.effectiveScheme(appearance());
    const QRectF square(centre.x() - side / 2, centre.y() - side / 2, side, side);
    // Active: accent square with a white symbol. Inactive: track fill with an accent symbol.
    painter.fillPath(continuousRoundedRect(square, radius),
                     content_.active ? palette_.accent : surface_.trackFill(scheme));
    Symbols::draw(painter, content_.symbol.toStdString(), centre, symbolPoints,
                  content_.active ? QColor(Qt::white) : palette_.accent, QFont::DemiBold);
}

std::pair<qreal, qreal> PresetButton::paintRowEnds(QPainter& painter, const QRectF& bounds, const Metrics& m) const {
    const qreal centreY = bounds.height() / 2;
    paintIcon(painter, QPointF(m.paddingH + m.iconSide / 2, centreY), m.iconSide, m.iconRadius, m.symbolPoints);
    qreal right = bounds.width() - m.paddingH;
    if (content_.active) {
        Symbols::draw(painter, "checkmark.circle.fill", QPointF(right - kCheckPoints / 2, centreY), kCheckPoints,
                      palette_.accent);
        right -= kCheckPoints + m.spacing;
    }
    // Card example, width 200, active: left = 8 + 22 + 6.5 = 36.5; right = 192 − (11 + 6.5) =
    // 174.5.
    return {m.paddingH + m.iconSide + m.spacing, right};
}

void PresetButton::paintCardContent(QPainter& painter, const QRectF& bounds) const {
    const Metrics& m = kCard;
    const ColorScheme scheme = surface_.effectiveScheme(appearance());
    const qreal centreY = bounds.height() / 2;
    const auto [left, right] = paintRowEnds(painter, bounds, m);
    // Text keeps the minimum gap plus one spacing away from the checkmark side, and is clamped at
    // 0 for very narrow cards.
    const qreal available = std::max<qreal>(right - kCardMinimumGap - m.spacing - left, 0);
    const TextStyle name = nameStyle(m, content_.active);
    const qreal block = name.lineHeight() + kCardNameSpacing + kCardSubtitle.lineHeight();
    // The name-and-subtitle block is centred vertically as one unit.
    const qreal top = centreY - block / 2;
    // The name may shrink down to 0.86 of its size before it is cut, and the subtitle uses the
    // same floor.
    const popover::FittedLine fittedName = popover::fitLine(content_.name, name, available, m.nameMinimumScale);
    popover::drawLine(painter, QRectF(left, top, available, name.lineHeight()), fittedName.text, fittedName.style,
                      primaryColor(scheme));
    const popover::FittedLine subtitle = popover::fitLine(content_.subtitle, kCardSubtitle, available, 0.86);
    popover::drawLine(painter,
                      QRectF(left, top + name.lineHeight() + kCardNameSpacing, available, kCardSubtitle.lineHeight()),
                      subtitle.text, subtitle.style, secondaryColor(scheme));
}

void PresetButton::paintTileContent(QPainter& painter, const QRectF& bounds) const {
    const Metrics& m = kTile;
    const ColorScheme scheme = surface_.effectiveScheme(appearance());
    const TextStyle name = nameStyle(m, content_.active);
    const qreal block = m.iconSide + m.spacing + name.lineHeight();
    // Icon, spacing and short name are stacked as one block centred vertically, and the name is
    // centred horizontally within the padding.
    const qreal top = (bounds.height() - block) / 2;
    paintIcon(painter, QPointF(bounds.width() / 2, top + m.iconSide / 2), m.iconSide, m.iconRadius, m.symbolPoints);
    const qreal available = std::max<qreal>(bounds.width() - 2 * m.paddingH, 0);
    const popover::FittedLine fitted = popover::fitLine(content_.shortName, name, available, m.nameMinimumScale);
    const QColor primary = primaryColor(scheme);
    popover::drawLine(painter, QRectF(m.paddingH, top + m.iconSide + m.spacing, available, name.lineHeight()),
                      fitted.text, fitted.style, content_.active ? primary : atOpacity(primary, 0.88),
                      Qt::AlignHCenter);
}

void PresetButton::paintSlimBarContent(QPainter& painter, const QRectF& bounds) const {
    const Metrics& m = kSlimBar;
    const ColorScheme scheme = surface_.effectiveScheme(appearance());
    const qreal centreY = bounds.height() / 2;
    auto [left, right] = paintRowEnds(painter, bounds, m);
    // The subtitle keeps its natural width but takes at most half the text space. With left 36 and
    // right 180 it gets at most 72.
    const qreal subtitleWidth = std::min(kBarSubtitle.width(content_.subtitle), std::max<qreal>(right - left, 0) / 2);
    const popover::FittedLine subtitle = popover::fitLine(content_.subtitle, kBarSubtitle, subtitleWidth);
    popover::drawLine(painter, QRectF(right - subtitleWidth, centreY - kBarSubtitle.lineHeight() / 2, subtitleWidth,
                                      kBarSubtitle.lineHeight()),
                      subtitle.text, subtitle.style, secondaryColor(scheme), Qt::AlignRight);
    // The name gets what remains left of the subtitle, minus spacing, the minimum gap and spacing
    // again.
    right -= subtitleWidth + m.spacing + kBarMinimumGap + m.spacing;
    const TextStyle name = nameStyle(m, content_.active);
    const qreal available = std::max<qreal>(right - left, 0);
    const popover::FittedLine fitted = popover::fitLine(content_.name, name, available);
    popover::drawLine(painter, QRectF(left, centreY - name.lineHeight() / 2, available, name.lineHeight()),
                      fitted.text, fitted.style, primaryColor(scheme));
}

}  // namespace kelvane
