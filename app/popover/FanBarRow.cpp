/*
 * Lays out one fan: a SpinningFanIcon, the fan name and a speed read-out along a top line, with an
 * InteractiveFanBar under it. Everything shown comes from popover::fanRowValues, which merges the
 * snapshot, split mode and any drafts held in PopoverDraftState. sync pushes those values into the
 * bar and icon, and paintEvent draws the texts. Bar drags become speeds handed to the drafts, and
 * draftsChanged runs sync again, so the drag shows up in the bar and read-out through that loop.
 * The compact flag chooses between two sets of metrics and shorter texts.
 */
#include "popover/FanBarRow.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>

#include "popover/InteractiveFanBar.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/PopoverDrawing.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/KelvToolTip.hpp"
#include "theme/SpinningFanIcon.hpp"

namespace kelvane {

namespace {


// The sizes of the two forms.
struct FanRowMetrics {
    qreal stackSpacing, rowSpacing, iconSize, namePoints, minimumGap, readoutSpacing;
    TextStyle idle;
};

// Full row: 4 between top line and bar, 5 beside the name, an 11-point icon and name, a 4-point
// minimum gap, 5 between read-out items.
const FanRowMetrics kRow{4, 5, 11, 11, 4, 5, {10, QFont::Medium}};
const FanRowMetrics kCell{5.5, 4, 10.5, 10.5, 2, 3, {10, QFont::Medium}};

const FanRowMetrics& metrics(bool compact) {
    return compact ? kCell : kRow;
}

const TextStyle kSpeed{11, QFont::Bold, KelvFont::Design::monospaced};
const TextStyle kRowDraftPercent{9.5, QFont::DemiBold, KelvFont::Design::monospaced};
const TextStyle kRowPercent{9.5, QFont::Normal, KelvFont::Design::monospaced};
const TextStyle kRowTarget{9.2, QFont::Normal, KelvFont::Design::monospaced};
const TextStyle kCellDraftPercent{9.2, QFont::DemiBold, KelvFont::Design::monospaced};
const TextStyle kCellPercent{9.2, QFont::Normal, KelvFont::Design::monospaced};
constexpr qreal kPercentBox = 28;

QString percent(double fraction) {
    return NumberFormat::whole(fraction * 100) + QStringLiteral("%");
}

// The fan's share of its own range; no share of a speed that could not be read.
QString fanPercent(const FanSnapshot& fan) {
    return std::isfinite(fan.actualRPM) ? percent(fan.normalizedProgress()) : NumberFormat::kNoValue;
}

QString speed(double rpm) {
    return NumberFormat::whole(rpm);
}

}  // namespace

struct FanBarRow::ReadoutItem {
    QString text;
    TextStyle style;
    QColor color;
    qreal boxWidth = 0;  // 0: the text's own width; else a box the text is right-aligned in
};

FanBarRow::FanBarRow(AppState& state, PopoverDraftState& drafts, bool compact, QWidget* parent)
    : QWidget(parent),
      state_(state),
      drafts_(drafts),
      compact_(compact),
      icon_(new SpinningFanIcon(0, Qt::gray, metrics(compact).iconSize, false, this)),
      bar_(new InteractiveFanBar(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bar_->setObjectName(QStringLiteral("fanBar"));
    connect(bar_, &InteractiveFanBar::dragChanged, this, [this](double fraction) { dragTo(fraction, false); });
    connect(bar_, &InteractiveFanBar::dragEnded, this, [this](double fraction) { dragTo(fraction, true); });
    // A cancelled drag drops all drafts through cancelDrags, which takes no fan id.
    connect(bar_, &InteractiveFanBar::dragCancelled, &drafts_, &PopoverDraftState::cancelDrags);
    connect(&drafts_, &PopoverDraftState::draftsChanged, this, &FanBarRow::sync);
    for (auto changed : {&AppState::independentFanControlChanged, &AppState::languageChanged, &AppState::lookChanged})
        connect(&state_, changed, this, &FanBarRow::sync);
    connect(&state_, &AppState::isPopoverVisibleChanged, this, &FanBarRow::syncIcon);
    sync();
}

// The top line is as tall as the largest of the icon, the name at 1.2 times its points and the
// speed style's line. The bar follows after the stack spacing. Being static, it lets a section
// size rows before any exist.
qreal FanBarRow::rowHeight(bool compact) {
    const FanRowMetrics& m = metrics(compact);
    const qreal top = std::max({m.iconSize, m.namePoints * 1.2, kSpeed.lineHeight()});
    return top + m.stackSpacing + InteractiveFanBar::kHeight;
}

qreal FanBarRow::topLineHeight() const {
    // Recovers the top-line height by subtracting what rowHeight added below it.
    return rowHeight(compact_) - metrics(compact_).stackSpacing - InteractiveFanBar::kHeight;
}

QSize FanBarRow::sizeHint() const {
    return {140, static_cast<int>(std::ceil(rowHeight(compact_)))};
}

ColorScheme FanBarRow::scheme() const {
    return popover::schemeOf(*this, state_.surface());
}

void FanBarRow::setFan(const FanSnapshot& fan, int total) {
    // Skips sync when neither the snapshot nor the fan count changed, so identical updates cause
    // no repaint.
    if (fan == fan_ && total == total_) return;
    fan_ = fan;
    total_ = total;
    sync();
}

popover::FanRowValues FanBarRow::values() const {
    return popover::fanRowValues(fan_, state_.independentFanControl(), drafts_.sharedRange(), drafts_.drafts());
}

QString FanBarRow::nameText() const {
    const L10n l10n = state_.l10n();
    return compact_ ? l10n.shortFanName(fan_.id, total_) : l10n.fanName(fan_.id, total_);
}

void FanBarRow::syncIcon() {
    const popover::FanRowValues v = values();
    icon_->setRpm(fan_.actualRPM);
    icon_->setColor(v.idle ? secondaryColor(scheme()) : state_.accentColor());
    // The icon spins only while the popover is visible and skipRestoreOnExit is off.
    icon_->setIsAnimating(state_.isPopoverVisible() && !state_.skipRestoreOnExit());
}

void FanBarRow::sync() {
    const popover::FanRowValues v = values();
    const ResolvedPalette palette = state_.palette();
    InteractiveFanBar::Input input;
    input.actualProgress = v.actualFraction;
    input.targetProgress = v.shownFraction;
    input.isManual = v.manual;
    // A held draft marks the bar as dragging; its target then comes from shownFraction, which
    // reflects the draft.
    input.isDragging = v.draft.has_value();
    input.isSilentIdle = v.idle;
    input.actualKnown = v.actualKnown;
    input.targetKnown = v.shownKnown;
    input.accent = palette.accent;
    input.accentGradient = palette.accentGradient();
    input.trackFill = state_.surface().trackFill(colorSchemeOf(*this));
    bar_->setInput(input);
    setPlainToolTip(*bar_, state_.l10n().t(QStringLiteral("左右拖动或点击进度条即可直接调速"),
                                            QStringLiteral("Click or drag directly on bar to adjust fan speed")));
    syncIcon();
    update();
}

void FanBarRow::dragTo(double fraction, bool ended) {
    const popover::FanRowValues v = values();
    // speedForFraction turns the fraction into a speed over this fan's range. v.split tells the
    // drafts whether the speed is this fan's own or the shared one.
    const double rpm = popover::speedForFraction(fraction, v.range);
    if (ended) drafts_.dragEnded(fan_.id, v.split, rpm);
    else drafts_.dragChanged(fan_.id, v.split, rpm);
}

std::vector<FanBarRow::ReadoutItem> FanBarRow::readout(const popover::FanRowValues& v, ColorScheme appearance) const {
    const L10n l10n = state_.l10n();
    const ResolvedPalette palette = state_.palette();
    const auto accent = [&](double opacity) {
        return palette.textColor(atOpacity(palette.accent, opacity), appearance);
    };
    const FanRowMetrics& m = metrics(compact_);
    std::vector<ReadoutItem> items;
    // Cases are tried in order: a running draft wins over idle, and idle wins over the plain
    // readings. A drag on an idle fan therefore shows the draft speed.
    if (v.draft) {
        if (compact_) {
            items.push_back({QStringLiteral("→ ") + speed(*v.draft), kSpeed, accent(1)});
            items.push_back({percent(v.shownFraction), kCellDraftPercent, accent(0.85)});
        } else {
            items.push_back({QStringLiteral("→ ") + speed(*v.draft) + QStringLiteral(" RPM"), kSpeed, accent(1)});
            items.push_back({percent(v.shownFraction), kRowDraftPercent, accent(0.85), kPercentBox});
        }
        return items;
    }
    if (v.idle) {
        const QString idle = compact_ ? l10n.t(QStringLiteral("静音"), QStringLiteral("Idle"))
                                      : l10n.t(QStringLiteral("静音停转"), QStringLiteral("Idle 0 RPM"));
        items.push_back({idle, m.idle, secondaryColor(appearance)});
        return items;
    }
    if (compact_) {
        items.push_back({speed(fan_.actualRPM), kSpeed, primaryColor(appearance)});
        items.push_back({fanPercent(fan_), kCellPercent, secondaryColor(appearance)});
        return items;
    }
    // Full rows add the target speed ahead of the actual one only in manual mode, and only when
    // the two differ by more than kTargetArrowRPM.
    if (v.manual && std::abs(fan_.targetRPM - fan_.actualRPM) > popover::kTargetArrowRPM)
        items.push_back({QStringLiteral("→ ") + speed(fan_.targetRPM), kRowTarget, accent(0.82)});
    items.push_back({speed(fan_.actualRPM) + QStringLiteral(" RPM"), kSpeed, primaryColor(appearance)});
    // The percent is right-aligned in a box of at least 28 points, so its left edge, and the speed
    // beside it, stay put while its text is narrower than that box.
    items.push_back({fanPercent(fan_), kRowPercent, secondaryColor(appearance), kPercentBox});
    return items;
}

QStringList FanBarRow::readoutTexts() const {
    QStringList texts;
    for (const ReadoutItem& item : readout(values(), scheme())) texts << item.text;
    return texts;
}

void FanBarRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const FanRowMetrics& m = metrics(compact_);
    const qreal top = topLineHeight();
    const QSize icon = icon_->sizeHint();
    // Centres the icon's hint size at iconSize / 2 across and half the top line down, rounded to
    // whole pixels because the icon is a widget.
    icon_->setGeometry(QRect(QPoint(static_cast<int>(std::lround(m.iconSize / 2 - icon.width() / 2.0)),
                                    static_cast<int>(std::lround(top / 2 - icon.height() / 2.0))),
                             icon));
    bar_->setGeometry(popover::snapped(QRectF(0, top + m.stackSpacing, width(), InteractiveFanBar::kHeight)));
}

void FanBarRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) sync();
}

void FanBarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const FanRowMetrics& m = metrics(compact_);
    const ColorScheme appearance = scheme();
    // Level with the icon, which stands on whole points as a widget.
    const qreal centreY = QRectF(icon_->geometry()).center().y();

    // The read-out from the trailing edge.
    const std::vector<ReadoutItem> items = readout(values(), appearance);
    // Items are drawn right to left from the trailing edge, each in a box at least as wide as its
    // text, and right moves past each box plus readoutSpacing. For a full row showing "1200 RPM"
    // and a percent, the percent's 28-point box ends at width() and the speed ends readoutSpacing
    // to its left.
    qreal right = width();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const qreal textWidth = it->style.width(it->text);
        const qreal box = std::max(it->boxWidth, textWidth);
        popover::drawLine(painter, QRectF(right - box, centreY - it->style.lineHeight() / 2, box, it->style.lineHeight()),
                          it->text, it->style, it->color, Qt::AlignRight);
        right -= box + m.readoutSpacing;
    }
    // Adds back the spacing subtracted after the last item, so right is the read-out's leftmost
    // edge.
    right += m.readoutSpacing;

    const qreal left = m.iconSize + m.rowSpacing;
    const TextStyle name{m.namePoints, QFont::DemiBold};
    // The name gets the room between the icon column and the read-out, less two row spacings and
    // the minimum gap, never below zero. fitLine may change both the text and the style to fit
    // that width.
    const qreal available = std::max<qreal>(right - m.rowSpacing - m.minimumGap - m.rowSpacing - left, 0);
    const popover::FittedLine fitted = popover::fitLine(nameText(), name, available);
    popover::drawLine(painter, QRectF(left, centreY - name.lineHeight() / 2, available, name.lineHeight()), fitted.text,
                      fitted.style, primaryColor(appearance));
}

}  // namespace kelvane
