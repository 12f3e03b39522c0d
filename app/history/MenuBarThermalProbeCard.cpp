/*
 * Draws the 24-hour probe card for the "cpu_peak" sensor and handles its hover and clicks. Each
 * paint queries the history store for the day's probe slots with the state's clock. It then
 * derives the peak pill, the header and one bar per slot from that answer. Pointer moves set
 * `hoveredIndex_`, which swaps the chart button and pill for a summary of the hovered slot.
 * `slotsHadPeak_` and `drawnPrimary_` are written during painting and read by the `sensorsChanged`
 * handler, so a new reading repaints only when it changes the dot colour or the fallback pill.
 */
#include "history/MenuBarThermalProbeCard.hpp"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "history/HistoryDrawing.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/BlendAnimator.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/HoverCardHighlight.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

// The range and sensor are fixed: the card does not follow the sensors tab's selection.
constexpr ThermalHistoryRange kRange = ThermalHistoryRange::twentyFourHours;
constexpr const char* kSensorID = "cpu_peak";
// The dot's temperature while there is no reading.
constexpr double kDotFallbackCelsius = 45;

// The sizes of the two forms: embedded in the popover, and free-standing.
struct Metrics {
    qreal stackSpacing, dot, titlePoints, pillPoints, pillMarginH, pillMarginV, buttonPoints, summaryPoints;
    qreal stripHeight, marginH, marginV, gap;
    qreal dataBar, emptyBar, emptyBarHovered;
};

// Field order follows `Metrics`: stack spacing, dot, four text and pill sizes, strip height,
// margins, bar gap, then the three bar heights (data, empty, empty while hovered).
constexpr Metrics kEmbedded{5.5, 5, 9.8, 9, 5, 1, 9.8, 9, 12.5, 10.5, 7.5, 1.8, 9.5, 4, 6.5};
constexpr Metrics kFreeStanding{6.5, 5.5, 10.5, 9.5, 5.5, 1.5, 10, 9.2, 15, 11, 8.5, 2.0, 12, 4.5, 7.5};

const Metrics& metrics(bool embedded) {
    return embedded ? kEmbedded : kFreeStanding;
}

constexpr qreal kHeaderItemGap = 6;
constexpr qreal kDotTitleGap = 4.5;
// Bars never get narrower than this, even when the strip is too short for all slots;
// `stripGeometry` lets them overflow instead.
constexpr qreal kMinBarWidth = 2.2;
constexpr qreal kMaxRadius = 2.2;

TextStyle titleStyle(const Metrics& m) {
    return {m.titlePoints, QFont::DemiBold, KelvFont::Design::standard};
}
TextStyle pillStyle(const Metrics& m) {
    return {m.pillPoints, QFont::Bold, KelvFont::Design::monospaced};
}
TextStyle buttonStyle(const Metrics& m) {
    return {m.buttonPoints, QFont::DemiBold, KelvFont::Design::standard};
}
TextStyle summaryStyle(const Metrics& m) {
    return {m.summaryPoints, QFont::Medium, KelvFont::Design::monospaced};
}

QString titleText(bool embedded, const L10n& l10n) {
    if (embedded) return l10n.t(QStringLiteral("24h 探针"), QStringLiteral("24h Probe"));
    return l10n.t(QStringLiteral("24h 温度探针"), QStringLiteral("24h Thermal Probe"));
}

QString chartButtonText(const L10n& l10n) {
    return l10n.t(QStringLiteral("详图 ›"), QStringLiteral("Chart ›"));
}

// A reading that is not finite is no reading.
std::optional<double> finiteOrNone(std::optional<double> value) {
    if (value && std::isfinite(*value)) return value;
    return std::nullopt;
}

// Shared by the peak pill and `primaryLook`, so the fallback text compared there is the same text
// the pill would show.
QString peakText(double peak, const L10n& l10n) {
    return l10n.t(QStringLiteral("峰"), QStringLiteral("Pk")) + QStringLiteral(" ") + NumberFormat::whole(peak) +
           QStringLiteral("°");
}

}  // namespace

MenuBarThermalProbeCard::MenuBarThermalProbeCard(AppState& state, bool embedded, std::function<void()> onOpenSensors,
                                                 QWidget* parent)
    : QWidget(parent),
      state_(state),
      embedded_(embedded),
      onOpenSensors_(std::move(onOpenSensors)),
      hover_(new BlendAnimator(QStringLiteral("hover"), 120, KelvEasing::easeInOut(), this)) {
    // Without tracking, `mouseMoveEvent` would only arrive while a button is held, and no slot
    // could be hovered.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Each step of the 120 ms hover blend repaints the card, which reads `hover_->value()` for the
    // background fade.
    connect(hover_, &BlendAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // These signals can change the slots, the texts or the colours, so they repaint without any
    // comparison.
    for (auto changed : {&AppState::historyRevisionChanged, &AppState::languageChanged, &AppState::lookChanged})
        connect(&state_, changed, this, qOverload<>(&QWidget::update));
    // Every poll publishes readings; only a change the card shows repaints it.
    connect(&state_, &AppState::sensorsChanged, this, [this] {
        if (primaryLook() != drawnPrimary_) update();
    });
}

bool MenuBarThermalProbeCard::isHoveringCard() const {
    return hover_->isOn();
}

// The text is "start-end · " followed by either the sleep/idle label or the mean and the peak.
QString MenuBarThermalProbeCard::hoverSummaryText(const ThermalProbeSlot& slot, const L10n& l10n) {
    QString text = history::hourMinute(slot.startTimestamp) + QStringLiteral("-") +
                   history::hourMinute(slot.endTimestamp) + QStringLiteral(" · ");
    if (!history::showsData(slot)) return text + l10n.t(QStringLiteral("休眠/未记录"), QStringLiteral("Sleep/Idle"));
    const double average = *slot.avgTemp;
    // A missing or non-finite maximum falls back to the mean. For example, mean 62 with no maximum
    // gives "62° (Pk62°)".
    const double peak = finiteOrNone(slot.maxTemp).value_or(average);
    return text + NumberFormat::whole(average) + QStringLiteral("° (") +
           l10n.t(QStringLiteral("峰"), QStringLiteral("Pk")) + NumberFormat::whole(peak) + QStringLiteral("°)");
}

// Example: width 300, embedded gap 1.8, 48 slots. The bar width is (300 − 1.8·47)/48 ≈ 4.49, the
// bars fill the width exactly so x0 is 0, and the radius is capped at 2.2.
MenuBarThermalProbeCard::StripGeometry MenuBarThermalProbeCard::stripGeometry(qreal width, int slotCount,
                                                                              bool embedded) {
    // An empty slot list is treated as one slot, so the division stays defined.
    const int m = std::max(slotCount, 1);
    StripGeometry strip;
    strip.gap = metrics(embedded).gap;
    // At width 100 with 48 slots the share is about 0.32, so the 2.2 minimum applies. The bars
    // then need about 190 points, x0 clamps to 0, and the rest is clipped by `paintEvent`.
    strip.barWidth = std::max((width - strip.gap * (m - 1)) / m, kMinBarWidth);
    // Centred; once 2.2-pt bars no longer fit they start at the left and run past the right.
    strip.x0 = std::max((width - (strip.gap * (m - 1) + strip.barWidth * m)) / 2, 0.0);
    strip.radius = std::min(strip.barWidth / 2, kMaxRadius);
    return strip;
}

// The strip is split into `slotCount` equal parts, gaps included. Example: width 300, 48 slots, x
// = 150 gives floor(24) = 24, and x = −5 clamps to 0.
int MenuBarThermalProbeCard::stripIndexAt(qreal x, qreal width, int slotCount) {
    const int m = std::max(slotCount, 1);
    // Widths of 1 or less are treated as 1, so a collapsed strip cannot divide by zero.
    const qreal span = width <= 1 ? 1 : width;
    // Clamped as a double first, so no position far outside reaches the conversion.
    const double position = std::isfinite(x) ? std::clamp(std::floor(x / span * m), 0.0, m - 1.0) : 0.0;
    return static_cast<int>(position);
}

// Example: slot maxima 71, NaN and none give 71. With no finite maxima and a primary of 58 the
// result is 58. If the primary is NaN as well, the result is none.
std::optional<double> MenuBarThermalProbeCard::peakOf(const std::vector<ThermalProbeSlot>& probeSlots,
                                                     std::optional<double> primary) {
    std::optional<double> peak;
    for (const auto& slot : probeSlots)
        if (const auto highest = finiteOrNone(slot.maxTemp)) peak = std::max(peak.value_or(*highest), *highest);
    // The live reading is consulted only when no slot had a finite maximum.
    return peak ? peak : finiteOrNone(primary);
}

// Asks the store the same question `paintEvent` asks, so it returns the text that paint would
// draw.
QString MenuBarThermalProbeCard::peakPillText() const {
    const std::optional<double> peak =
        peakOf(state_.historyStore().probeSlots(kRange, kSensorID, std::nullopt, state_.now()),
               state_.primaryTemperature());
    return peak ? peakText(*peak, state_.l10n()) : QString();
}

qreal MenuBarThermalProbeCard::marginH() const {
    return metrics(embedded_).marginH;
}

qreal MenuBarThermalProbeCard::marginV() const {
    return metrics(embedded_).marginV;
}

// The row keeps the height of its tallest item, the peak pill, so the strip
// stays put when the hover summary replaces the pill.
qreal MenuBarThermalProbeCard::headerHeight() const {
    const Metrics& m = metrics(embedded_);
    // Summary text is included so the row keeps its height whichever trailing item is shown.
    return std::max({m.dot, titleStyle(m).lineHeight(), pillStyle(m).lineHeight() + 2 * m.pillMarginV,
                     buttonStyle(m).lineHeight(), summaryStyle(m).lineHeight()});
}

QRectF MenuBarThermalProbeCard::stripRect() const {
    const Metrics& m = metrics(embedded_);
    // The width clamps at 0, so a card narrower than its margins gets an empty strip rather than a
    // negative one.
    return QRectF(m.marginH, m.marginV + headerHeight() + m.stackSpacing, std::max<qreal>(width() - 2 * m.marginH, 0),
                  m.stripHeight);
}

QRectF MenuBarThermalProbeCard::chartButtonRect() const {
    const Metrics& m = metrics(embedded_);
    const TextStyle style = buttonStyle(m);
    const QString text = chartButtonText(state_.l10n());
    const qreal textWidth = style.width(text);
    const qreal height = style.lineHeight();
    // The rectangle is right-aligned at the margin and centred vertically in the header row.
    return QRectF(width() - m.marginH - textWidth, m.marginV + (headerHeight() - height) / 2, textWidth, height);
}

QSize MenuBarThermalProbeCard::sizeHint() const {
    const Metrics& m = metrics(embedded_);
    const qreal height = 2 * m.marginV + headerHeight() + m.stackSpacing + m.stripHeight;
    // Only the height is fixed by the metrics. The preferred width differs between the embedded
    // and free-standing forms.
    return QSize(embedded_ ? 324 : 320, static_cast<int>(std::ceil(height)));
}

QSize MenuBarThermalProbeCard::minimumSizeHint() const {
    return QSize(160, sizeHint().height());
}

// `fallbackPeak` is set only when the last paint found no slot peak, because only then does the
// pill show the live reading. The colour name is appended so a colour step that leaves the rounded
// number unchanged still counts as a change.
MenuBarThermalProbeCard::PrimaryLook MenuBarThermalProbeCard::primaryLook() const {
    const std::optional<double> primary = finiteOrNone(state_.primaryTemperature());
    PrimaryLook look;
    look.dot = temperatureColor(primary.value_or(kDotFallbackCelsius));
    // `slotsHadPeak_` comes from the last paint, so this look describes what that paint could
    // show.
    if (!slotsHadPeak_ && primary)
        look.fallbackPeak = peakText(*primary, state_.l10n()) + QStringLiteral(" ") + temperatureColor(*primary).name();
    return look;
}

// Everything is derived from one fresh slot query. Nothing about the slots is kept between paints
// except `slotsHadPeak_`.
void MenuBarThermalProbeCard::paintEvent(QPaintEvent*) {
    const Metrics& m = metrics(embedded_);
    const L10n l10n = state_.l10n();
    const AppearanceSurface surface = state_.surface();
    const ColorScheme systemScheme = colorSchemeOf(*this);
    const ColorScheme scheme = surface.effectiveScheme(systemScheme);
    const QColor secondary = secondaryColor(scheme);
    const QColor accent = state_.accentColor();

    const std::vector<ThermalProbeSlot> probeSlots = state_.historyStore().probeSlots(kRange, kSensorID, std::nullopt,
                                                                                  state_.now());
    const int n = static_cast<int>(probeSlots.size());
    // This must be set before `primaryLook()` is called on the next line. Otherwise
    // `drawnPrimary_` would be judged against the previous paint's slots.
    slotsHadPeak_ = peakOf(probeSlots, std::nullopt).has_value();
    const std::optional<double> peak = peakOf(probeSlots, state_.primaryTemperature());
    drawnPrimary_ = primaryLook();
    // The index comes from the last pointer move. It is checked against this paint's slot count so
    // a shorter answer cannot be read past its end.
    const ThermalProbeSlot* hovered =
        hoveredIndex_ && *hoveredIndex_ < n ? &probeSlots[static_cast<std::size_t>(*hoveredIndex_)] : nullptr;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Background.
    const qreal hover = hover_->value();
    // The embedded form has no frame or border and only shows a fill while hovered. The
    // free-standing form blends its fill and border toward the hover look.
    if (embedded_) {
        if (hover > 0) painter.fillRect(rect(), atOpacity(surface.cardHoverFill(systemScheme), hover));
    } else {
        const QRectF card(rect());
        painter.fillPath(continuousRoundedRect(card, 10),
                         blendColors(surface.cardFill(systemScheme), surface.cardHoverFill(systemScheme), hover));
        strokeInside(painter, card, 10,
                     blendColors(surface.cardBorder(systemScheme), atOpacity(accent, 0.26), hover), 0.8);
    }

    // Header: the dot and title, then the peak pill and chart button, or the hover summary.
    const qreal headerCentre = m.marginV + headerHeight() / 2;
    const qreal right = width() - m.marginH;
    qreal trailingLeft = right;
    if (hovered) {
        const TextStyle style = summaryStyle(m);
        // The summary gets whatever the dot, the full title and two gaps leave on the row, and is
        // elided to fit.
        const qreal available = right - m.marginH - m.dot - kDotTitleGap - kHeaderItemGap * 2 -
                                titleStyle(m).width(titleText(embedded_, l10n));
        const QString text = KelvFont::elided(hoverSummaryText(*hovered, l10n), std::max<qreal>(available, 0),
                                              style.points, style.weight, style.design);
        // Slots with data colour the text by their mean temperature. Sleep or idle slots use the
        // secondary colour.
        painter.setPen(history::showsData(*hovered)
                           ? surface.textColor(temperatureColor(*hovered->avgTemp), systemScheme)
                           : secondary);
        const QRectF frame = history::anchoredFrame(style, text, QPointF(right, headerCentre), history::Anchor::trailing);
        style.draw(painter, frame, text);
        trailingLeft = frame.left();
    } else {
        const QRectF button = chartButtonRect();
        painter.setPen(surface.textColor(accent, systemScheme));
        buttonStyle(m).draw(painter, button, chartButtonText(l10n));
        trailingLeft = button.left();
        // With no finite slot maximum and no finite live reading there is no pill, and the title
        // may extend up to the button.
        if (peak) {
            const TextStyle style = pillStyle(m);
            const QString text = peakText(*peak, l10n);
            const QColor color = temperatureColor(*peak);
            const qreal pillWidth = style.width(text) + 2 * m.pillMarginH;
            const qreal pillHeight = style.lineHeight() + 2 * m.pillMarginV;
            const QRectF pill(button.left() - kHeaderItemGap - pillWidth, headerCentre - pillHeight / 2, pillWidth,
                              pillHeight);
            painter.fillPath(capsule(pill), atOpacity(color, 0.12));
            painter.setPen(surface.textColor(color, systemScheme, atOpacity(color, 0.12)));
            style.draw(painter, pill.adjusted(m.pillMarginH, m.pillMarginV, -m.pillMarginH, -m.pillMarginV), text);
            trailingLeft = pill.left();
        }
    }
    // The dot follows the live reading, not the day's peak, and falls back to 45 °C without one.
    const double dotCelsius = finiteOrNone(state_.primaryTemperature()).value_or(kDotFallbackCelsius);
    QPainterPath dot;
    dot.addEllipse(QRectF(m.marginH, headerCentre - m.dot / 2, m.dot, m.dot));
    painter.fillPath(dot, temperatureColor(dotCelsius));
    const TextStyle title = titleStyle(m);
    const qreal titleLeft = m.marginH + m.dot + kDotTitleGap;
    // The title is elided against whichever trailing item was drawn, so it never runs under the
    // pill, button or summary.
    const QString titleShown =
        KelvFont::elided(titleText(embedded_, l10n), std::max<qreal>(trailingLeft - kHeaderItemGap * 2 - titleLeft, 0),
                         title.points, title.weight, title.design);
    painter.setPen(secondary);
    title.draw(painter, history::anchoredFrame(title, titleShown, QPointF(titleLeft, headerCentre),
                                               history::Anchor::leading),
               titleShown);

    // Strip.
    const QRectF strip = stripRect();
    const StripGeometry bars = stripGeometry(strip.width(), n, embedded_);
    const QColor track = surface.trackFill(systemScheme);
    const QColor outline = atOpacity(primaryColor(scheme), 0.65);
    painter.save();
    // The half-point margin keeps the 1-point outline of a hovered bar from being cut off at the
    // strip's edges.
    painter.setClipRect(strip.adjusted(-0.5, -0.5, 0.5, 0.5));
    for (int i = 0; i < n; ++i) {
        const ThermalProbeSlot& slot = probeSlots[static_cast<std::size_t>(i)];
        const bool isHovered = hoveredIndex_ == i;
        qreal h;
        QColor fill;
        if (history::showsData(slot)) {
            // A hovered bar with data grows to almost the full strip height. Empty slots use the
            // thinner track-coloured bars.
            h = isHovered ? m.stripHeight - 0.5 : m.dataBar;
            fill = atOpacity(temperatureColor(*slot.avgTemp), isHovered ? 1.0 : 0.9);
        } else {
            h = isHovered ? m.emptyBarHovered : m.emptyBar;
            fill = atOpacity(track, isHovered ? 1.0 : 0.88);
        }
        // Bars are centred vertically in the strip, so changing a bar's height grows it both up
        // and down.
        const QRectF bar(strip.left() + bars.barX(i), strip.top() + (m.stripHeight - h) / 2, bars.barWidth, h);
        const QPainterPath shape = continuousRoundedRect(bar, bars.radius);
        painter.fillPath(shape, fill);
        if (isHovered) painter.strokePath(shape, QPen(outline, 1));
    }
    painter.restore();
}

void MenuBarThermalProbeCard::enterEvent(QEnterEvent* event) {
    hover_->setOn(true);
    QWidget::enterEvent(event);
}

void MenuBarThermalProbeCard::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    // Leaving the card clears the hovered slot, which brings back the pill and the chart button.
    setHoveredIndex(std::nullopt);
    QWidget::leaveEvent(event);
}

void MenuBarThermalProbeCard::mouseMoveEvent(QMouseEvent* event) {
    const QRectF strip = stripRect();
    const QPointF at = event->position();
    // The strip is measured from its own left edge, which matches how `stripIndexAt` splits the
    // width.
    if (strip.contains(at))
        setHoveredIndex(stripIndexAt(at.x() - strip.left(), strip.width(), probeSlotCount(kRange)));
    else
        setHoveredIndex(std::nullopt);
    QWidget::mouseMoveEvent(event);
}

bool MenuBarThermalProbeCard::opensSensors(QPointF point) const {
    if (stripRect().contains(point)) return true;
    // The button shows only while no slot is hovered, and a hovered slot
    // means the pointer is on the strip.
    return chartButtonRect().contains(point);
}

void MenuBarThermalProbeCard::mousePressEvent(QMouseEvent* event) {
    // A press outside the strip and button, or with another button, is ignored, so it reaches the
    // parent widget.
    pressed_ = event->button() == Qt::LeftButton && opensSensors(event->position());
    if (pressed_) event->accept();
    else event->ignore();
}

void MenuBarThermalProbeCard::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs both the press and the release on a clickable part. Pressing the strip and
    // releasing elsewhere does nothing.
    const bool click = pressed_ && event->button() == Qt::LeftButton && opensSensors(event->position());
    // Cleared on every release, so a later release without a new press cannot open the sensors.
    pressed_ = false;
    if (!click) {
        event->ignore();
        return;
    }
    event->accept();
    if (onOpenSensors_) onOpenSensors_();
}

// Repaints only when the index actually changes, so moving within one bar does not repaint.
void MenuBarThermalProbeCard::setHoveredIndex(std::optional<int> index) {
    if (index == hoveredIndex_) return;
    hoveredIndex_ = index;
    update();
}

}  // namespace kelvane
