/*
 * Draws one sidebar row for a preset id. The row looks the preset up in AppState on every paint
 * and text request instead of keeping a copy, so an edit shows at once; a preset that is gone
 * draws only the card. The card's highlight depends on the selected flag and is rebuilt by
 * refresh(). Painting lays out, inside the padding, a symbol tile at the left, an optional active
 * check mark at the right, and two elided text lines between them, centred vertically.
 */
#include "manager/PresetSidebarRow.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr qreal kPadH = 8;
constexpr qreal kPadV = 6;
constexpr qreal kTileTextGap = 8;
constexpr qreal kTileRadius = 6;
constexpr qreal kTileSymbolPoints = 11;
constexpr qreal kPresetNamePoints = 11.5;
constexpr qreal kSubtitlePoints = 9.2;
constexpr qreal kCheckPoints = 11.5;
constexpr qreal kMinSpacer = 2;

qreal presetNameLine() {
    return KelvFont::lineHeight(kPresetNamePoints);
}
qreal subtitleLine() { return KelvFont::lineHeight(kSubtitlePoints); }

}  // namespace

PresetSidebarRow::PresetSidebarRow(AppState& state, const Uuid& presetID, QWidget* parent)
    : KelvCardButton(parent), state_(state), presetID_(presetID) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
}

// Returns a copy, or nullopt when AppState no longer holds the id.
std::optional<FanPreset> PresetSidebarRow::preset() const {
    for (const FanPreset& preset : state_.presets())
        if (preset.id == presetID_) return preset;
    return std::nullopt;
}

bool PresetSidebarRow::isActiveRow() const {
    return state_.activePresetID() == presetID_;
}

void PresetSidebarRow::setSelectedRow(bool selected) {
    // An unchanged value returns early, so repeated setSelection() calls don't rebuild the
    // highlight.
    if (selected == selected_) return;
    selected_ = selected;
    refresh();
}

QString PresetSidebarRow::nameText() const {
    const std::optional<FanPreset> shown = preset();
    if (!shown) return {};
    // A built-in preset passes its key along with the stored name; a custom preset passes no key.
    const std::optional<std::string_view> key =
        shown->builtInKey ? std::optional<std::string_view>(*shown->builtInKey) : std::nullopt;
    return state_.l10n().presetName(key, QString::fromStdString(shown->name));
}

QString PresetSidebarRow::subtitleText() const {
    const std::optional<FanPreset> shown = preset();
    return shown ? state_.presetSubtitle(*shown) : QString();
}

void PresetSidebarRow::refresh() {
    setHighlight(kelvCardSurface(state_.surface(), selected_, state_.palette(), kCornerRadius));
    update();
}

QSize PresetSidebarRow::sizeHint() const {
    // The height fits the taller of the 24 tile and the two text lines with their 1-pixel gap,
    // plus 6 above and below. If the lines were 16 and 13, content is max(24, 30) = 30 and the
    // hint is ceil(30 + 12) = 42.
    const qreal content = std::max(kTile, presetNameLine() + 1 + subtitleLine());
    return {176, static_cast<int>(std::ceil(content + 2 * kPadV))};
}

QSize PresetSidebarRow::minimumSizeHint() const {
    // The height always equals sizeHint(), so only the width can shrink, down to 80.
    return {80, sizeHint().height()};
}

void PresetSidebarRow::paintCard(QPainter& painter, const QRectF& rect, qreal hover) {
    // Between plain and hovered the colours change every frame: those are drawn as they are.
    if (hover > 0 && hover < 1) {
        KelvCardButton::paintCard(painter, rect, hover);
        return;
    }
    const HoverCardHighlight& card = highlight();
    const ColorScheme scheme = appearance();
    // At rest or fully hovered, the card goes through the shape cache, because these colours recur
    // from frame to frame.
    paintCachedRoundedRect(painter, rect, card.cornerRadius, card.fill(hover, scheme), card.borderColor(hover, scheme),
                           card.borderWidth());
}

void PresetSidebarRow::paintEvent(QPaintEvent* event) {
    KelvCardButton::paintEvent(event);
    const std::optional<FanPreset> shown = preset();
    if (!shown) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = appearance();
    const QColor accent = state_.accentColor();
    const QRectF inner = QRectF(rect()).adjusted(kPadH, kPadV, -kPadH, -kPadV);
    const qreal centreY = inner.center().y();

    const QRectF tile(inner.left(), centreY - kTile / 2, kTile, kTile);
    // A selected row fills the tile with the accent and draws the symbol white; other rows use the
    // track fill with an accent symbol.
    paintCachedRoundedRect(painter, tile, kTileRadius, selected_ ? accent : state_.surface().trackFill(scheme));
    paintCachedSymbol(painter, shown->symbol, tile.center(), kTileSymbolPoints,
                      selected_ ? QColor(Qt::white) : accent, QFont::DemiBold);

    qreal right = inner.right();
    if (isActiveRow()) {
        // The check's width is its point size times Symbols::kEmPerPoint, and the text area's
        // right edge moves left by that width.
        const qreal check = kCheckPoints * Symbols::kEmPerPoint;
        paintCachedSymbol(painter, "checkmark.circle.fill", QPointF(right - check / 2, centreY), kCheckPoints, accent);
        right -= check;
    }
    right -= kMinSpacer;

    const qreal left = tile.right() + kTileTextGap;
    // Clamped at zero, so a very narrow row elides its text to nothing instead of getting a
    // negative width.
    const qreal width = std::max<qreal>(right - left, 0);
    // Both lines and their 1-pixel gap are centred on the row's middle; this is the same stack
    // that sizeHint() measures.
    const qreal top = centreY - (presetNameLine() + 1 + subtitleLine()) / 2;
    const QFont::Weight nameWeight = selected_ ? QFont::Bold : QFont::Medium;
    painter.setPen(primaryColor(scheme));
    KelvFont::drawText(painter, QRectF(left, top, width, presetNameLine()), Qt::AlignLeft | Qt::AlignVCenter,
                       KelvFont::elided(nameText(), width, kPresetNamePoints, nameWeight), kPresetNamePoints,
                       nameWeight);
    painter.setPen(secondaryColor(scheme));
    KelvFont::drawText(painter, QRectF(left, top + presetNameLine() + 1, width, subtitleLine()),
                       Qt::AlignLeft | Qt::AlignVCenter, KelvFont::elided(subtitleText(), width, kSubtitlePoints),
                       kSubtitlePoints);
}

}  // namespace kelvane
