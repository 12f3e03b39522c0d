/*
 * Draws the probe view of the history card: one rounded bar per slot on a baseline, its height set
 * by the slot's mean temperature, with time labels below and a read-out pill above for the hovered
 * slot. Each paint pulls a fresh Input from source_, lays the row out with barGeometry and either
 * draws the bars directly or through updateBarLayer, which keeps an image of the last paint's bars
 * and redraws only those that changed. Hover comes from mouseMoveEvent, which maps the pointer to
 * a slot with slotIndexAt against drawnSlotCount_, the count the last paint drew.
 */
#include "history/ThermalProbeMatrixCanvas.hpp"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "history/HistoryDrawing.hpp"
#include "text/L10n.hpp"
#include "text/NumberFormat.hpp"
#include "theme/CachedShape.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

// A slot whose mean is not finite is drawn as one without data.
const TextStyle kPillDataStyle{9.5, QFont::DemiBold, KelvFont::Design::monospaced};
const TextStyle kPillEmptyStyle{9.5, QFont::Medium, KelvFont::Design::monospaced};
// Also used by updateBarLayer, which grows each erased area by half this width on every side,
// since the stroke is centred on the bar's edge.
constexpr qreal kHoverRingWidth = 1.1;

}  // namespace

// An empty source_ makes paintEvent draw a default Input, with no slots.
ThermalProbeMatrixCanvas::ThermalProbeMatrixCanvas(Source source, QWidget* parent)
    : HistoryCanvas(parent), source_(std::move(source)) {}

qreal ThermalProbeMatrixCanvas::plotWidth(qreal viewWidth) {
    // Clamped to 1 so the divisions by the plot width in slotIndexAt never meet zero or a negative
    // width.
    return std::max<qreal>(viewWidth - 2 * padH, 1);
}

qreal ThermalProbeMatrixCanvas::plotHeight(qreal viewHeight) {
    return std::max<qreal>(viewHeight - padT - padB, 1);
}

// Worked case with the 3.2 gap, a 300-wide plot and 10 slots: barWidth = (300 − 9 × 3.2) / 10 =
// 27.12, totalWidth = 300, so x0 = padH and the radius is min(12.2, 3.5) = 3.5. Bars are at least
// 3 wide; when that floor makes the row wider than the plot, the centring offset clamps to 0 and
// the row starts at padH.
ThermalProbeMatrixCanvas::BarGeometry ThermalProbeMatrixCanvas::barGeometry(qreal plotWidth, int slotCount) {
    // Zero slots are treated as one so the width division stays defined.
    const int m = std::max(slotCount, 1);
    BarGeometry bars;
    bars.gap = slotCount < kNarrowGapFromSlots ? 3.2 : 2.4;
    bars.barWidth = std::max((plotWidth - bars.gap * (m - 1)) / m, 3.0);
    bars.totalWidth = bars.gap * (m - 1) + bars.barWidth * m;
    bars.x0 = padH + std::max((plotWidth - bars.totalWidth) / 2, 0.0);
    bars.radius = std::min(bars.barWidth * 0.45, 3.5);
    return bars;
}

// Hit-testing splits the plot into m equal columns and ignores the bar gaps. With m = 10, an x at
// padH plus 55% of the plot width gives floor(5.5) = 5. The 0.9999 cap keeps the right edge in the
// last slot rather than index m.
int ThermalProbeMatrixCanvas::slotIndexAt(qreal x, qreal viewWidth, int slotCount) {
    const int m = std::max(slotCount, 1);
    // NaN fails both bounds of the clamp and would reach the conversion.
    const double fraction = std::isfinite(x) ? std::clamp((x - padH) / plotWidth(viewWidth), 0.0, 0.9999) : 0.0;
    return std::clamp(static_cast<int>(std::floor(fraction * m)), 0, m - 1);
}

qreal ThermalProbeMatrixCanvas::barHeight(const ThermalProbeSlot& slot, qreal plotHeight, bool hovered) {
    // A slot without data gets a fixed stub of 8 pt, or 14 pt while hovered, whatever the plot
    // height.
    if (!history::showsData(slot)) return hovered ? 14 : 8;
    // The bar spans 28% of the plot at zero progress and grows linearly to the full height at a
    // progress of 1. It is never shorter than 18 pt, so data bars always stand taller than empty
    // stubs.
    return std::max(plotHeight * (0.28 + 0.72 * temperatureProgress(*slot.avgTemp)), 18.0);
}

// The text reads start–end, then either the idle label or the average and peak, with the fan speed
// appended last. Seven-day ranges prefix the start with its day.
QString ThermalProbeMatrixCanvas::pillText(const ThermalProbeSlot& slot, ThermalHistoryRange range,
                                           AppLanguage language) {
    const L10n l10n(language);
    const QString start = range == ThermalHistoryRange::sevenDays ? history::dayTime(slot.startTimestamp)
                                                                  : history::hourMinute(slot.startTimestamp);
    QString text = start + QStringLiteral("–") + history::hourMinute(slot.endTimestamp) + QStringLiteral(" · ");
    if (!history::showsData(slot))
        return text + l10n.t(QStringLiteral("休眠 / 未运行"), QStringLiteral("Sleep / Idle"));
    const double average = *slot.avgTemp;
    text += l10n.t(QStringLiteral("均值"), QStringLiteral("Avg")) + QStringLiteral(" ") + history::degrees(average) +
            QStringLiteral(" · ") + l10n.t(QStringLiteral("峰"), QStringLiteral("Pk")) + QStringLiteral(" ") +
            history::degrees(slot.maxTemp.value_or(average));
    // The fan speed is shown only when present, finite and above 10 RPM.
    if (slot.avgRPM && std::isfinite(*slot.avgRPM) && *slot.avgRPM > 10)
        text += QStringLiteral(" · ") + NumberFormat::whole(*slot.avgRPM) + QStringLiteral(" RPM");
    return text;
}

void ThermalProbeMatrixCanvas::paintEvent(QPaintEvent*) {
    const Input in = source_ ? source_() : Input{};
    const int n = static_cast<int>(in.probeSlots.size());
    // Kept for mouseMoveEvent, so hover maps onto the bars actually on screen, even if the source
    // has changed since.
    drawnSlotCount_ = n;
    const qreal plotW = plotWidth(width());
    const qreal plotH = plotHeight(height());
    const qreal bottom = padT + plotH;
    const BarGeometry bars = barGeometry(plotW, n);

    const ColorScheme systemScheme = colorSchemeOf(*this);
    // Text colours follow the surface's effective scheme, while surface fills, borders and
    // dividers are asked for with the widget's own scheme.
    const ColorScheme scheme = in.surface.effectiveScheme(systemScheme);
    const QColor secondary = secondaryColor(scheme);
    const QColor primary = primaryColor(scheme);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(contentOpacity());

    // 1. Baseline.
    painter.setPen(QPen(in.surface.dividerColor(systemScheme), 0.7));
    painter.drawLine(QPointF(bars.x0, bottom), QPointF(bars.x0 + bars.totalWidth, bottom));

    // 2. Bars, standing 2 pt above the baseline.
    const QColor track = atOpacity(in.surface.trackFill(systemScheme), 0.88);
    // Every bar is described before any is drawn, so the layer path can compare the whole row with
    // the last paint's.
    std::vector<Bar> shown(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ThermalProbeSlot& slot = in.probeSlots[static_cast<std::size_t>(i)];
        Bar& bar = shown[static_cast<std::size_t>(i)];
        bar.hovered = hoverIndex() == i;
        const qreal h = barHeight(slot, plotH, bar.hovered);
        bar.rect = QRectF(bars.barX(i), bottom - h - 2, bars.barWidth, h);
        bar.radius = bars.radius;
        bar.hasData = history::showsData(slot);
        if (bar.hasData) {
            const QColor c = temperatureColor(*slot.avgTemp);
            bar.top = atOpacity(c, bar.hovered ? 1.0 : 0.94);
            bar.bottom = atOpacity(c, bar.hovered ? 0.88 : 0.72);
        } else {
            bar.top = track;
        }
        if (bar.hovered) bar.ring = atOpacity(primary, 0.75);
    }
    // A new sample changes one bar, a hover two: the others are copied from
    // the last paint's. Bars never share a pixel, so the copy matches drawing
    // them here but for Qt's image blend rounding a level apart from its
    // fills. Faded or turned, they are drawn here.
    if (contentOpacity() < 1 || painter.worldTransform().type() > QTransform::TxTranslate) {
        for (const Bar& bar : shown) drawBar(painter, bar);
    } else {
        // The painter's pixel ratio is passed along so the layer image matches the device's
        // resolution.
        const qreal ratio = paintingRatio(painter);
        updateBarLayer(shown, ratio);
        painter.drawImage(QPointF(0, 0), barLayer_);
    }

    // 3. Time labels.
    history::drawTimeLabels(painter, padH, plotW, bottom + 10, history::windowStart(in.range, in.now), in.range,
                            L10n(in.language), secondary);

    // The read-out of the hovered slot; an index the slots no longer have is no hover.
    const std::optional<int> hovered = hoverIndex();
    if (!hovered || *hovered >= n) return;
    const ThermalProbeSlot& slot = in.probeSlots[static_cast<std::size_t>(*hovered)];
    history::CapsuleLabel pill;
    pill.text = pillText(slot, in.range, in.language);
    pill.marginH = 8;
    pill.marginV = 2.5;
    pill.fill = in.surface.elevatedCardFill(systemScheme);
    pill.outlineWidth = 0.8;
    if (history::showsData(slot)) {
        const QColor c = temperatureColor(*slot.avgTemp);
        pill.style = kPillDataStyle;
        pill.textColor = in.surface.textColor(c, systemScheme);
        pill.outline = atOpacity(c, 0.42);
    } else {
        pill.style = kPillEmptyStyle;
        pill.textColor = secondary;
        pill.outline = in.surface.cardBorder(systemScheme);
    }
    // The pill is centred horizontally, 10 pt from the top.
    pill.draw(painter, QPointF(width() / 2.0, 10));
}

// Data bars get a vertical gradient from top to bottom colour. Empty bars are filled flat with
// bar.top, the track colour. The hover ring strokes the same path as the fill.
void ThermalProbeMatrixCanvas::drawBar(QPainter& painter, const Bar& bar) {
    const QPainterPath shape = continuousRoundedRect(bar.rect, bar.radius);
    if (bar.hasData) {
        QLinearGradient fill(bar.rect.topLeft(), bar.rect.bottomLeft());
        fill.setColorAt(0, bar.top);
        fill.setColorAt(1, bar.bottom);
        painter.fillPath(shape, fill);
    } else {
        painter.fillPath(shape, bar.top);
    }
    if (bar.hovered) painter.strokePath(shape, QPen(bar.ring, kHoverRingWidth));
}

// The layer is rebuilt in full when its pixel size, its ratio or the bar count changes. Otherwise
// only bars that differ from layerBars_ are erased and redrawn. The painter is begun lazily, so an
// unchanged row never opens one on the image.
void ThermalProbeMatrixCanvas::updateBarLayer(const std::vector<Bar>& bars, qreal ratio) {
    const QSize pixels = size() * ratio;
    const bool fresh = barLayer_.size() != pixels || barLayer_.devicePixelRatio() != ratio ||
                       layerBars_.size() != bars.size();
    if (fresh) {
        if (barLayer_.size() != pixels || barLayer_.devicePixelRatio() != ratio) {
            barLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            barLayer_.setDevicePixelRatio(ratio);
        }
        barLayer_.fill(Qt::transparent);
        // Resetting the stored copies, together with `fresh` bypassing the comparison, redraws
        // every bar.
        layerBars_.assign(bars.size(), Bar{});
    }
    QPainter layer;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (!fresh && bars[i] == layerBars_[i]) continue;
        if (!layer.isActive()) {
            layer.begin(&barLayer_);
            layer.setRenderHint(QPainter::Antialiasing);
        }
        if (!fresh) {
            // Every pixel the old bar (and its ring) may have touched. The
            // gap between bars is wider than two ring overhangs and a pixel,
            // so the neighbours' pixels stay.
            const QRectF old = layerBars_[i].rect.adjusted(-kHoverRingWidth / 2, -kHoverRingWidth / 2,
                                                           kHoverRingWidth / 2, kHoverRingWidth / 2);
            // QRect corners are inclusive, hence ceil − 1. At ratio 2, a left edge of 10.45 gives
            // pixel 20 and a right edge of 37.55 gives ceil(75.1) − 1 = 75. The intersection keeps
            // the loop inside the image.
            const QRect area = QRect(QPoint(static_cast<int>(std::floor(old.left() * ratio)),
                                            static_cast<int>(std::floor(old.top() * ratio))),
                                     QPoint(static_cast<int>(std::ceil(old.right() * ratio)) - 1,
                                            static_cast<int>(std::ceil(old.bottom() * ratio)) - 1))
                                   .intersected(barLayer_.rect());
            // Writing zero straight into premultiplied ARGB makes the pixels fully transparent.
            // Painting transparency with source-over compositing would leave the old pixels
            // unchanged.
            for (int y = area.top(); y <= area.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(barLayer_.scanLine(y)) + area.left(), area.width(), QRgb(0));
        }
        drawBar(layer, bars[i]);
        layerBars_[i] = bars[i];
    }
}

void ThermalProbeMatrixCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Hover tracks drawnSlotCount_, so it matches the row most recently painted.
    setHoverIndex(slotIndexAt(event->position().x(), width(), drawnSlotCount_));
    QWidget::mouseMoveEvent(event);
}

}  // namespace kelvane
