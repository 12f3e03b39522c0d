/*
 * Stacks a SensorScrollList over a right-aligned link that calls openSensors, all inside one
 * bordered card. The list's height depends on scrollsItself_: its own view height when it scrolls,
 * or the whole-point height of all rows when the surrounding panel scrolls. contentHeight and
 * relayout both read listHeight, so the requested height and the placed widgets agree. Sensor
 * updates go through syncReadings, which triggers a refresh only when the number of readings
 * changes. Language and look changes run the full sync.
 */
#include "popover/ExpandedSensorList.hpp"

#include <cmath>

#include <QPainter>

#include "popover/PopoverDrawing.hpp"
#include "popover/SensorScrollList.hpp"
#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane {

namespace {

const TextStyle kListLink{10, QFont::Medium};
constexpr qreal kListSpacing = 4;
constexpr qreal kLinkPaddingH = 8;
constexpr qreal kLinkPaddingBottom = 5;
constexpr qreal kListCornerRadius = 9;
constexpr qreal kListBorderWidth = 0.7;

}  // namespace

ExpandedSensorList::ExpandedSensorList(AppState& state, std::function<void()> openSensors, QWidget* parent)
    : PopoverSection(state, parent), list_(new SensorScrollList(state, this)), link_(new KelvCapsulePill(this)) {
    list_->setObjectName(QStringLiteral("sensorList"));
    link_->setObjectName(QStringLiteral("sensorMonitorLink"));
    connect(link_, &QAbstractButton::clicked, this, std::move(openSensors));
    refreshOn({&AppState::languageChanged, &AppState::lookChanged});
    connect(&state_, &AppState::sensorsChanged, this, &ExpandedSensorList::syncReadings);
    sync();
}

qreal ExpandedSensorList::listHeight() const {
    return scrollsItself_ ? SensorScrollList::viewHeight(list_->readings().size()) : everyRowHeight();
}

qreal ExpandedSensorList::everyRowHeight() const {
    // On whole points, so its frame holds the last row whole and nothing is left to scroll.
    return std::ceil(SensorScrollList::contentHeight(list_->readings().size()));
}

bool ExpandedSensorList::setScrollsItself(bool scrolls) {
    // Returns false without refreshing when the mode is unchanged, so a caller can tell whether
    // heights moved.
    if (scrolls == scrollsItself_) return false;
    scrollsItself_ = scrolls;
    refresh();
    return true;
}

// Difference between the two modes for the current number of readings. It is zero when every row
// already fits in the view height.
qreal ExpandedSensorList::everyRowExtra() const {
    return everyRowHeight() - SensorScrollList::viewHeight(list_->readings().size());
}

qreal ExpandedSensorList::contentHeight(qreal) const {
    const qreal list = listHeight();
    // The spacing is dropped when the list has no height, so an empty list leaves only the link
    // line and its bottom padding.
    return list + (list > 0 ? kListSpacing : 0) + kListLink.lineHeight() + kLinkPaddingBottom;
}

void ExpandedSensorList::syncReadings() {
    const std::size_t before = list_->readings().size();
    list_->setReadings(state_.sensors());
    // Only a new number of readings changes the height.
    if (list_->readings().size() != before) refresh();
}

void ExpandedSensorList::sync() {
    list_->setReadings(state_.sensors());
    const QColor accent = state_.accentColor();
    popover::setUpLink(
        *link_, state_.l10n().t(QStringLiteral("打开传感器详情窗口 ›"), QStringLiteral("Open Full Sensor Monitor ›")),
        kListLink, state_.palette().textColor(accent, scheme()));
    link_->setAccent(accent);
}

void ExpandedSensorList::relayout() {
    const qreal list = listHeight();
    list_->setGeometry(popover::snapped(QRectF(0, 0, width(), list)));
    const qreal linkWidth = link_->sizeHint().width();
    // The link sits right under the list at its own hint width, kLinkPaddingH in from the trailing
    // edge, one link line tall.
    const qreal linkTop = list + (list > 0 ? kListSpacing : 0);
    link_->setGeometry(
        popover::snapped(QRectF(width() - kLinkPaddingH - linkWidth, linkTop, linkWidth, kListLink.lineHeight())));
}

void ExpandedSensorList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const ColorScheme system = colorSchemeOf(*this);
    paintCachedRoundedRect(painter, bounds, kListCornerRadius, state_.surface().cardFill(system),
                           state_.surface().cardBorder(system), kListBorderWidth, {.subPixel = true});
}

}  // namespace kelvane
