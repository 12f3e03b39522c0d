/*
 * Draws a column of temperature rows and scrolls it without a scroll area. The static helpers give
 * the full and visible heights, and paintEvent draws each row shifted up by offset_. scrollTo is
 * where the offset is clamped and stored; new readings, resizes, the wheel and indicator drags all
 * go through it. The indicator's rectangle is derived from the content height, the widget height
 * and the offset. indicatorDrag_ remembers the press, so each move maps the pointer's total travel
 * to an offset.
 */
#include "popover/SensorScrollList.hpp"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "popover/PopoverDrawing.hpp"
#include "popover/PopoverRules.hpp"
#include "state/AppState.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

const TextStyle kSensorName{11, QFont::Normal};
const TextStyle kSensorValue{10.5, QFont::DemiBold, KelvFont::Design::monospaced};
constexpr qreal kColumnPaddingV = 5;
constexpr qreal kColumnPaddingH = 4;
constexpr qreal kRowPaddingH = 6;
constexpr qreal kRowPaddingV = 2;
constexpr qreal kSensorRowSpacing = 4;
constexpr qreal kItemSpacing = 7;
constexpr qreal kSensorDot = 5.5;
constexpr qreal kValueBox = 38;
constexpr qreal kMinimumFill = 4;
// The scroll indicator, as the platform's overlay scroller draws it.
constexpr qreal kIndicatorWidth = 5;
constexpr qreal kIndicatorInset = 2;
constexpr qreal kIndicatorMinimum = 18;
// Points scrolled per wheel notch.
constexpr qreal kWheelStep = 24;

qreal rowHeight() {
    // A row is as tall as the taller of its two text styles, plus the vertical padding.
    return std::max(kSensorName.lineHeight(), kSensorValue.lineHeight()) + 2 * kRowPaddingV;
}

}  // namespace

qreal SensorScrollList::contentHeight(std::size_t readings) {
    if (readings == 0) return 0;
    const auto n = static_cast<qreal>(readings);
    // n rows with n − 1 gaps between them and padding at the top and bottom, for example 3
    // readings take 10 + 3 × row + 2 × 4. With no readings the height is 0 rather than the padding
    // alone.
    return 2 * kColumnPaddingV + n * rowHeight() + (n - 1) * kSensorRowSpacing;
}

qreal SensorScrollList::viewHeight(std::size_t readings) {
    return std::min(contentHeight(readings), kMaximumHeight);
}

qreal SensorScrollList::barFillWidth(double celsius) {
    // The fill is proportional to temperatureProgress but never below 4 pt: progress 0.5 gives 22,
    // and 0.05 gives 2.2, raised to 4.
    return std::max(kMinimumFill, kBarWidth * temperatureProgress(celsius));
}

SensorScrollList::SensorScrollList(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    for (auto changed : {&AppState::languageChanged, &AppState::lookChanged})
        connect(&state_, changed, this, qOverload<>(&QWidget::update));
}

void SensorScrollList::setReadings(const std::vector<TemperatureReading>& readings) {
    // An identical list causes no re-clamp and no repaint.
    if (readings == readings_) return;
    readings_ = readings;
    // Fewer readings can lower maximumOffset below the current offset, so the offset is clamped
    // again.
    scrollTo(offset_);
    update();
}

qreal SensorScrollList::maximumOffset() const {
    return std::max<qreal>(contentHeight(readings_.size()) - height(), 0);
}

void SensorScrollList::scrollTo(qreal offset) {
    // A non-finite offset counts as 0. The result stays within 0 to maximumOffset, and an
    // unchanged value causes no repaint.
    const qreal clamped = std::clamp<qreal>(std::isfinite(offset) ? offset : 0, 0, maximumOffset());
    if (clamped == offset_) return;
    offset_ = clamped;
    update();
}

QRectF SensorScrollList::indicatorRect() const {
    const qreal content = contentHeight(readings_.size());
    // Content within half a point of the height counts as fitting and gets no indicator.
    if (content <= height() + 0.5) return {};
    const qreal track = height() - 2 * kIndicatorInset;
    // The indicator's length is the visible fraction of the track, at least 18. For example,
    // height 130 and content 260 give a track of 126, a length of 63 and a travel of 63, so at
    // half the maximum offset the indicator sits at y = 2 + 31.5.
    const qreal length = std::max(kIndicatorMinimum, track * height() / content);
    const qreal travel = track - length;
    // The check avoids dividing by zero when nothing scrolls.
    const qreal y = kIndicatorInset + (maximumOffset() > 0 ? travel * offset_ / maximumOffset() : 0);
    return QRectF(width() - kIndicatorInset - kIndicatorWidth, y, kIndicatorWidth, length);
}

void SensorScrollList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new height changes maximumOffset, so the offset is clamped again.
    scrollTo(offset_);
}

void SensorScrollList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppearanceSurface surface = state_.surface();
    const ColorScheme system = colorSchemeOf(*this);
    const ColorScheme appearance = surface.effectiveScheme(system);
    const L10n l10n = state_.l10n();
    const QColor track = surface.trackFill(system);
    const qreal left = kColumnPaddingH + kRowPaddingH;
    const qreal right = width() - kColumnPaddingH - kRowPaddingH;
    const qreal h = rowHeight();
    const QRectF dirty(event->rect());
    for (std::size_t i = 0; i < readings_.size(); ++i) {
        // Row tops are in widget coordinates after scrolling. Rows wholly outside the area being
        // repainted are skipped.
        const qreal top = kColumnPaddingV + static_cast<qreal>(i) * (h + kSensorRowSpacing) - offset_;
        if (top + h < dirty.top() || top > dirty.bottom()) continue;
        const TemperatureReading& reading = readings_[i];
        const QColor c = temperatureColor(reading.celsius);
        const qreal centreY = top + h / 2;
        QPainterPath dot;
        dot.addEllipse(QPointF(left + kSensorDot / 2, centreY), kSensorDot / 2, kSensorDot / 2);
        painter.fillPath(dot, c);

        // The value is right-aligned in a fixed 38-pt box at the right edge, the bar sits left of
        // it, and the name gets what remains.
        const QRectF value(right - kValueBox, centreY - kSensorValue.lineHeight() / 2, kValueBox,
                           kSensorValue.lineHeight());
        popover::drawLine(painter, value, popover::tenthDegrees(reading.celsius), kSensorValue,
                          surface.textColor(c, system), Qt::AlignRight);
        const QRectF bar(value.left() - kItemSpacing - kBarWidth, centreY - kBarHeight / 2, kBarWidth, kBarHeight);
        painter.fillPath(capsule(bar), track);
        painter.fillPath(capsule(QRectF(bar.left(), bar.top(), barFillWidth(reading.celsius), kBarHeight)), c);

        const qreal nameLeft = left + kSensorDot + kItemSpacing;
        // The name's width never goes negative. fitLine returns the text and style to draw within
        // that width.
        const qreal available = std::max<qreal>(bar.left() - kItemSpacing - nameLeft, 0);
        const QString name = l10n.sensorName(reading.id, QString::fromStdString(reading.name));
        const popover::FittedLine fitted = popover::fitLine(name, kSensorName, available);
        popover::drawLine(painter,
                          QRectF(nameLeft, centreY - kSensorName.lineHeight() / 2, available, kSensorName.lineHeight()),
                          fitted.text, fitted.style, primaryColor(appearance));
    }
    const QRectF indicator = indicatorRect();
    // The indicator is drawn only when the content overflows, and it is stronger while it is being
    // dragged.
    if (!indicator.isEmpty())
        painter.fillPath(capsule(indicator),
                         atOpacity(primaryColor(appearance), indicatorDrag_ ? 0.45 : 0.28));
}

void SensorScrollList::wheelEvent(QWheelEvent* event) {
    // With nothing to scroll, the event is ignored so whatever holds the list can scroll instead.
    if (maximumOffset() <= 0) {
        event->ignore();
        return;
    }
    // A pixel delta is used as it is. Otherwise 120 angle units count as one notch of 24 pt, and a
    // positive y scrolls toward the top, hence the subtraction.
    const qreal delta = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                      : event->angleDelta().y() / 120.0 * kWheelStep;
    const qreal before = offset_;
    scrollTo(offset_ - delta);
    // At an end the wheel passes on to what holds the list.
    if (offset_ == before) event->ignore();
    else event->accept();
}

void SensorScrollList::mousePressEvent(QMouseEvent* event) {
    const QRectF indicator = indicatorRect();
    if (event->button() == Qt::LeftButton && !indicator.isEmpty() &&
        indicator.adjusted(-3, 0, kIndicatorInset, 0).contains(event->position())) {
        // The press position and the starting offset are kept, so each move is measured from the
        // press, not from the last move.
        indicatorDrag_ = std::make_pair(event->position().y(), offset_);
        update();
        return;
    }
    // Presses off the indicator pass on to the parent.
    event->ignore();
}

void SensorScrollList::mouseMoveEvent(QMouseEvent* event) {
    if (!indicatorDrag_) return;
    const QRectF indicator = indicatorRect();
    const qreal travel = height() - 2 * kIndicatorInset - indicator.height();
    // With no travel left for the indicator, a move has nothing to map.
    if (travel <= 0) return;
    const qreal moved = event->position().y() - indicatorDrag_->first;
    // Pointer travel scales to offset range, for example a travel of 63, a maximum offset of 130
    // and a 21-pt move add about 43.3 to the starting offset.
    scrollTo(indicatorDrag_->second + moved / travel * maximumOffset());
}

void SensorScrollList::mouseReleaseEvent(QMouseEvent* event) {
    // A release not ending an indicator drag passes on.
    if (!indicatorDrag_) {
        event->ignore();
        return;
    }
    indicatorDrag_.reset();
    update();
}

}  // namespace kelvane
