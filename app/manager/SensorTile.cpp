/*
 * Draws one reading's tile and keeps it current. The tile never stores the reading: each method
 * looks it up again in AppState by id, so a reading that goes away leaves only the empty card. The
 * constructor ties AppState's change signals to refresh, which resets the focus highlight and asks
 * for a repaint. KelvCardButton's paint pass draws the card through paintCard, then paintEvent
 * draws the rest on top: a top row of icon, name and detail lines, and the right-aligned value,
 * with the level bar below it.
 */
#include "manager/SensorTile.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "manager/ManagerLook.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SensorSymbol.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

constexpr qreal kIcon = 28;
constexpr qreal kIconRadius = 7.5;
constexpr qreal kSensorSymbolPoints = 12.5;
constexpr qreal kSensorTextGap = 9;
constexpr qreal kColumnSpacing = 7;
constexpr qreal kSensorNamePoints = 12;
constexpr qreal kMarkPoints = 9.5;
constexpr qreal kDetailPoints = 9.8;
constexpr qreal kValuePoints = 14;

qreal sensorNameLine() {
    return KelvFont::lineHeight(kSensorNamePoints);
}
qreal detailLine() { return KelvFont::lineHeight(kDetailPoints); }
// The top row is as tall as the taller of the 28-point icon and the two text lines with their
// 2-point gap, so short text lines still leave room for the icon.
qreal rowHeight() {
    return std::max(kIcon, sensorNameLine() + 2 + detailLine());
}

// A selected tile's soft accent fill.
QColor selectedTileFill(const ResolvedPalette& palette) {
    // A pure black surface takes a stronger accent wash (0.55) than the other surfaces (0.42).
    return atOpacity(palette.accentSoft(), palette.surface == AppearanceSurface::pureBlack ? 0.55 : 0.42);
}

}  // namespace

SensorTile::SensorTile(AppState& state, std::string readingID, QWidget* parent)
    : KelvCardButton(parent), state_(state), readingID_(std::move(readingID)) {
    // The width follows the layout, while the height stays at sizeHint's height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tile keeps its look under the pointer; it only takes the press feedback.
    setHoverEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] { state_.setSelectedHistorySensorID(readingID_); });
    // Each of these signals changes something the tile shows: the reading itself, its peak,
    // whether it is selected, or the language of its text.
    for (auto signal : {&AppState::sensorsChanged, &AppState::peakTempsBySensorIDChanged,
                        &AppState::selectedHistorySensorIDChanged, &AppState::languageChanged})
        connect(&state_, signal, this, &SensorTile::refresh);
    onManagerLookChanged(state_, this, [this] { refresh(); });
    refresh();
}

void SensorTile::refresh() {
    // The highlight gives the focus ring its shape and colour; the card itself is drawn below.
    setHighlight(kelvCardSurface(state_.surface(), isSelectedTile(), state_.palette(), kCornerRadius));
    update();
}

std::optional<TemperatureReading> SensorTile::reading() const {
    // A linear scan by id that returns a copy of the first match, or none once the reading has
    // left AppState's list.
    for (const TemperatureReading& reading : state_.sensors())
        if (reading.id == readingID_) return reading;
    return std::nullopt;
}

bool SensorTile::isSelectedTile() const {
    return state_.selectedHistorySensorID() == readingID_;
}

QString SensorTile::nameText() const {
    const std::optional<TemperatureReading> shown = reading();
    // A hardware name is shown as it stands.
    return state_.l10n().sensorName(readingID_, shown ? QString::fromStdString(shown->name) : QString());
}

QString SensorTile::valueText(double celsius) {
    return NumberFormat::oneDecimal(celsius) + QStringLiteral("°C");
}

QString SensorTile::detailText() const {
    const std::optional<TemperatureReading> shown = reading();
    if (!shown) return {};
    const auto& peaks = state_.peakTempsBySensorID();
    const auto peak = peaks.find(readingID_);
    // With no recorded peak, the current value stands in; a 71.3 °C reading with no entry reads
    // "Peak 71.3°".
    const double peakValue = peak != peaks.end() ? peak->second : shown->celsius;
    const QString count = QString::number(shown->sampleCount);
    const QString peakText = NumberFormat::oneDecimal(peakValue) + QStringLiteral("°");
    // Only a count of exactly one takes the singular; zero takes the plural.
    const QString probes = shown->sampleCount == 1 ? QStringLiteral(" probe · Peak ") : QStringLiteral(" probes · Peak ");
    return state_.l10n().t(count + QStringLiteral(" 个底层探针 · 峰值 ") + peakText, count + probes + peakText);
}

QRectF SensorTile::barRect() const {
    const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // The bar spans the full inner width and starts kColumnSpacing below the top row.
    return {inner.left(), inner.top() + rowHeight() + kColumnSpacing, inner.width(), kBarHeight};
}

QRectF SensorTile::filledBarRect() const {
    const QRectF bar = barRect();
    const std::optional<TemperatureReading> shown = reading();
    const double progress = temperatureProgress(shown ? shown->celsius : std::nan(""));
    QRectF filled = bar;
    // The fill is at least kMinBarWidth and at most the track's width. With a 259-point track, a
    // progress of 0.01 gives 2.59, which is raised to 6, and a progress of 1.2 gives 310.8, which
    // is cut back to 259.
    filled.setWidth(std::min(bar.width(), std::max(bar.width() * progress, kMinBarWidth)));
    return filled;
}

QSize SensorTile::sizeHint() const {
    // The height is the padding on both sides, plus the row, the gap and the bar: 21 + rowHeight +
    // 7 + 4, rounded up.
    return {280, static_cast<int>(std::ceil(2 * kPadding + rowHeight() + kColumnSpacing + kBarHeight))};
}

QSize SensorTile::minimumSizeHint() const {
    // A tiny minimum width lets the layout squeeze the tile, but its height never shrinks below
    // what the content needs.
    return {10, sizeHint().height()};
}

void SensorTile::paintCard(QPainter& painter, const QRectF& rect, qreal) {
    const ColorScheme scheme = appearance();
    const ResolvedPalette palette = state_.palette();
    const AppearanceSurface surface = state_.surface();
    const bool selected = isSelectedTile();
    // A selected tile gets the accent fill and border and a thicker stroke (1.2 against 0.8).
    const QColor fill = selected ? selectedTileFill(palette) : surface.cardFill(scheme);
    paintCachedRoundedRect(painter, rect, kCornerRadius, fill,
                           selected ? palette.accentBorder() : surface.cardBorder(scheme), selected ? 1.2 : 0.8);
}

void SensorTile::paintEvent(QPaintEvent* event) {
    // The base class paints the card first; the rest is drawn only while the reading still exists.
    KelvCardButton::paintEvent(event);
    const std::optional<TemperatureReading> shown = reading();
    if (!shown) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = appearance();
    const QColor tint = temperatureColor(shown->celsius);
    const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const qreal centreY = inner.top() + rowHeight() / 2;

    const QRectF icon(inner.left(), centreY - kIcon / 2, kIcon, kIcon);
    paintCachedRoundedRect(painter, icon, kIconRadius, atOpacity(tint, 0.14));
    paintCachedSymbol(painter, sensorSymbol(shown->category), icon.center(), kSensorSymbolPoints, tint,
                      QFont::DemiBold);

    const QString value = valueText(shown->celsius);
    // The value is set in monospaced digits, so its width, and the text column beside it, stays
    // steady as the reading changes.
    const qreal valueWidth = KelvFont::advance(value, kValuePoints, QFont::Bold, KelvFont::Design::monospaced);
    const qreal valueLine = KelvFont::lineHeight(kValuePoints);
    // When selected, the accent fill is passed as the ground the value sits on; otherwise an
    // invalid colour is passed.
    const QColor ground = isSelectedTile() ? selectedTileFill(state_.palette()) : QColor();
    painter.setPen(state_.surface().textColor(tint, scheme, ground, textSizeOf(kValuePoints, QFont::Bold)));
    KelvFont::drawText(
        painter, QRectF(inner.right() - valueWidth - 1, centreY - valueLine / 2, valueWidth + 1, valueLine),
        Qt::AlignRight | Qt::AlignVCenter, value, kValuePoints, QFont::Bold, KelvFont::Design::monospaced);

    const qreal textLeft = icon.right() + kSensorTextGap;
    // The text column runs from the icon to the value, with kSensorTextGap on each side.
    const qreal textRight = inner.right() - valueWidth - kSensorTextGap;
    // The name and detail block, with its 2-point gap, is centred on the same line as the icon and
    // the value.
    const qreal textTop = centreY - (sensorNameLine() + 2 + detailLine()) / 2;
    const bool selected = isSelectedTile();
    // Room for the selection mark (a 4-point gap plus the symbol's width) is taken from the name
    // before eliding, so a long name never runs under the mark.
    const qreal markWidth = selected ? 4 + kMarkPoints * Symbols::kEmPerPoint : 0;
    // Clamped to zero so that a very narrow tile never asks for a negative width.
    const QString name = KelvFont::elided(nameText(), std::max<qreal>(textRight - textLeft - markWidth, 0),
                                          kSensorNamePoints, QFont::DemiBold);
    const qreal nameWidth = KelvFont::advance(name, kSensorNamePoints, QFont::DemiBold);
    painter.setPen(primaryColor(scheme));
    KelvFont::drawText(painter, QRectF(textLeft, textTop, nameWidth + 1, sensorNameLine()),
                       Qt::AlignLeft | Qt::AlignVCenter, name, kSensorNamePoints, QFont::DemiBold);
    // The mark's centre sits just past the end of the elided name: 4 points plus half the symbol's
    // width.
    if (selected)
        paintCachedSymbol(
            painter, "waveform.path.ecg",
            QPointF(textLeft + nameWidth + 4 + kMarkPoints * Symbols::kEmPerPoint / 2, textTop + sensorNameLine() / 2),
            kMarkPoints, state_.accentColor(), QFont::Bold);
    painter.setPen(secondaryColor(scheme));
    // The detail line has no mark, so it may use the whole column width.
    const QString detail =
        KelvFont::elided(detailText(), std::max<qreal>(textRight - textLeft, 0), kDetailPoints);
    KelvFont::drawText(
        painter,
        QRectF(textLeft, textTop + sensorNameLine() + 2, std::max<qreal>(textRight - textLeft, 0), detailLine()),
        Qt::AlignLeft | Qt::AlignVCenter, detail, kDetailPoints);

    const QRectF bar = barRect();
    // A radius of half the height makes the track a capsule; the tinted fill is drawn over it.
    paintCachedRoundedRect(painter, bar, bar.height() / 2, state_.surface().trackFill(scheme));
    painter.fillPath(capsule(filledBarRect()), tint);
}

}  // namespace kelvane
