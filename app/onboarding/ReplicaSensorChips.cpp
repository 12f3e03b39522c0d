/*
 * Draws a fixed-height row of sensor chips, or a single notice line in their place, and repaints
 * whenever the look, the readings or the SMC's reach change. paintEvent picks the readings with
 * quickSensors and places each chip with chipRect. Inside each chip it stacks the name, the value
 * and a bar using the same constants that sizeHint adds up, so the hint and the drawing agree.
 * When noticeText is not empty, the notice replaces every chip. The widget keeps only a reference
 * to AppState, which must outlive it.
 */
#include "onboarding/ReplicaSensorChips.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "onboarding/TourLook.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

constexpr qreal kChipSpacing = 6;
constexpr qreal kChipPaddingV = 6;
constexpr qreal kStackSpacing = 2.5;
constexpr qreal kChipNamePoints = 9.5;
constexpr qreal kValuePoints = 12.5;
constexpr QSizeF kBar{16, 2};
constexpr qreal kChipCornerRadius = 8;
// The fallback takes at most this many readings, and only when none of the four named ids is
// present.
constexpr std::size_t kFallbackCount = 4;
// The panel's words and style for readings that cannot be had.
constexpr qreal kChipsNoticePoints = 10.5;

qreal nameHeight() {
    return KelvFont::lineHeight(kChipNamePoints);
}

qreal valueHeight() {
    return KelvFont::lineHeight(kValuePoints);
}

}  // namespace

// Each id is looked up with find_if, so only its first match is kept, and the result follows the
// order of the id list, not the input's order.
std::vector<TemperatureReading> quickSensors(const std::vector<TemperatureReading>& sensors) {
    std::vector<TemperatureReading> picked;
    for (const char* id : {"cpu_peak", "gpu_avg", "ssd_temp", "battery_temp"}) {
        const auto found = std::find_if(sensors.begin(), sensors.end(),
                                        [id](const TemperatureReading& reading) { return reading.id == id; });
        if (found != sensors.end()) picked.push_back(*found);
    }
    // Any named match rules out the fallback, even with fewer than four. A list holding only
    // "cpu_peak" gives one chip.
    if (!picked.empty()) return picked;
    // With seven unnamed readings this takes the first four; with two it takes both. An empty
    // input gives an empty result, since begin() + 0 is valid.
    return {sensors.begin(), sensors.begin() + static_cast<std::ptrdiff_t>(std::min(sensors.size(), kFallbackCount))};
}

ReplicaSensorChips::ReplicaSensorChips(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Clicks pass through to whatever lies beneath the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connectLookChanges(state_, this, [this] { update(); });
    // qOverload picks the no-argument update(), because QWidget::update is overloaded.
    connect(&state_, &AppState::sensorsChanged, this, qOverload<>(&QWidget::update));
    connect(&state_, &AppState::smcOutOfReachChanged, this, qOverload<>(&QWidget::update));
}

QString ReplicaSensorChips::noticeText() const {
    return state_.sensorsUnreadable() ? state_.l10n().temperaturesUnreadable() : QString();
}

QString ReplicaSensorChips::temperatureText(double celsius) {
    return NumberFormat::whole(celsius) + QStringLiteral("°");
}

QRectF ReplicaSensorChips::chipRect(int index, int count) const {
    // The width left after the gaps is split equally. At width 308 with four chips, (308 - 18) / 4
    // = 72.5, so chip 2 starts at 2 × 78.5 = 157. A count of zero is guarded against division by
    // zero.
    const qreal chipWidth = count > 0 ? (width() - kChipSpacing * (count - 1)) / count : 0;
    // The max keeps the width from going negative when the widget is narrower than its gaps.
    return {index * (chipWidth + kChipSpacing), 0, std::max<qreal>(0, chipWidth), qreal(height())};
}

QSize ReplicaSensorChips::sizeHint() const {
    // The padding, the name line, a gap, the value line, a gap and the 2-point bar are summed
    // here, then rounded up so nothing is clipped.
    const qreal height =
        2 * kChipPaddingV + nameHeight() + kStackSpacing + valueHeight() + kStackSpacing + kBar.height();
    return {308, static_cast<int>(std::ceil(height))};
}

void ReplicaSensorChips::paintEvent(QPaintEvent*) {
    const TourLook look = TourLook::of(state_, *this);
    const std::vector<TemperatureReading> readings = quickSensors(state_.sensors());
    const int count = static_cast<int>(readings.size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With a notice, no chip is drawn at all, and the text is elided to the full width.
    if (const QString notice = noticeText(); !notice.isEmpty()) {
        painter.setPen(look.secondary());
        KelvFont::drawText(painter, QRectF(rect()), Qt::AlignCenter,
                           KelvFont::elided(notice, width(), kChipsNoticePoints, QFont::Normal), kChipsNoticePoints,
                           QFont::Normal);
        return;
    }
    // The fill tint is stronger on a pure black surface: 0.1 there against 0.06 elsewhere.
    const qreal tint = look.surface() == AppearanceSurface::pureBlack ? 0.1 : 0.06;
    for (int i = 0; i < count; ++i) {
        const TemperatureReading& reading = readings[static_cast<std::size_t>(i)];
        const QColor color = temperatureColor(reading.celsius);
        const QRectF chip = chipRect(i, count);
        painter.fillPath(continuousRoundedRect(chip, kChipCornerRadius), atOpacity(color, tint));
        strokeInside(painter, chip, kChipCornerRadius, look.cardBorder(), 0.7);

        qreal y = chip.top() + kChipPaddingV;
        painter.setPen(look.secondary());
        const QString name = look.l10n.shortSensorName(reading.id);
        // The name is elided to the chip's width less 4, which leaves a small margin at each side.
        KelvFont::drawText(painter, QRectF(chip.left(), y, chip.width(), nameHeight()), Qt::AlignCenter,
                           KelvFont::elided(name, chip.width() - 4, kChipNamePoints, QFont::Medium), kChipNamePoints,
                           QFont::Medium);
        y += nameHeight() + kStackSpacing;
        // The value's colour is derived from the temperature colour and the tinted fill behind it,
        // so the palette can keep it readable on that fill.
        painter.setPen(look.palette.textColor(color, look.scheme, atOpacity(color, tint)));
        KelvFont::drawText(painter, QRectF(chip.left(), y, chip.width(), valueHeight()), Qt::AlignCenter,
                           temperatureText(reading.celsius), kValuePoints, QFont::Bold, KelvFont::Design::monospaced);
        y += valueHeight() + kStackSpacing;
        // A 16 × 2 capsule is centred under the value at 65 % opacity.
        painter.fillPath(capsule(QRectF(QPointF(chip.center().x() - kBar.width() / 2, y), kBar)), atOpacity(color, 0.65));
    }
}

}  // namespace kelvane
