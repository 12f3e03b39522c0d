/*
 * A card widget showing the selected sensor's temperature history: a control strip across the top,
 * a row of key figures, and below it either a wave chart or a probe matrix with its colour legend.
 * The strip and both canvases are child widgets; each canvas pulls its input through a lambda that
 * reads AppState and the card's kept query answers. Answers are kept in Kept records keyed by
 * range, sensor and minute, and are asked again only when that question or the store's change
 * count moves. A mode switch cross-fades the two bodies through a 0-to-1 animation that also
 * drives the strip's mode switch and the legend's opacity.
 */
#include "history/ManagerThermalHistoryCard.hpp"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "history/HistoryDrawing.hpp"
#include "history/HistoryTime.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "history/ThermalHistoryControlStrip.hpp"
#include "history/ThermalProbeMatrixCanvas.hpp"
#include "history/ThermalWaveChartCanvas.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

// Used both as the border's stroke width and as the inset for the flat-fill test in paintEvent.
constexpr qreal kBorderWidth = 0.8;

// Key figures.
constexpr qreal kFigureSpacing = 12;
constexpr qreal kFigureInnerSpacing = 4;
const TextStyle kFigureLabelStyle{10};
const TextStyle kFigureValueStyle{11, QFont::Bold, KelvFont::Design::monospaced};
const TextStyle kCaptionStyle{9.5};

// Body.
constexpr qreal kProbeColumnSpacing = 6;
constexpr qreal kLegendHeight = 16;
constexpr qreal kLegendSpacing = 12;
constexpr qreal kSwatch = 8;
const TextStyle kLegendStyle{9.5};

QString captionText(const L10n& l10n) {
    return l10n.t(QStringLiteral("休眠自动断线 · 全周 < 300 KB"), QStringLiteral("Auto sleep gaps · < 300 KB / 7d"));
}

// An absent value shows the no-value text; a present one goes through history::degrees, so a NaN
// does too.
QString degrees(std::optional<double> celsius) {
    return celsius ? history::degrees(*celsius) : NumberFormat::kNoValue;
}

// The whole pixels a child widget covers for a rectangle in points.
QRect snapped(const QRectF& rect) {
    // Each edge is rounded, and right and bottom drop one pixel because QRect's right() and
    // bottom() are inclusive. Left 12.4, width 100.3: pixels 12 to 112, so neighbouring rects
    // share no pixel.
    return QRect(QPoint(qRound(rect.left()), qRound(rect.top())),
                 QPoint(qRound(rect.right()) - 1, qRound(rect.bottom()) - 1));
}

}  // namespace

ManagerThermalHistoryCard::~ManagerThermalHistoryCard() = default;

// Both modes start as the state's current mode, so no switch is in progress at construction.
ManagerThermalHistoryCard::ManagerThermalHistoryCard(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      strip_(new ThermalHistoryControlStrip(state, kPadding, this)),
      modeAnimation_(new QVariantAnimation(this)),
      shownMode_(state.historyDisplayMode()),
      previousMode_(state.historyDisplayMode()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    strip_->setObjectName(QStringLiteral("controlStrip"));
    // The user's choice switches animated; the setter saves it.
    connect(strip_, &ThermalHistoryControlStrip::modeChosen, this, [this](ThermalHistoryDisplayMode mode) {
        // The flag is raised only for the setter call; onModeChanged reads and clears it, so only
        // a change made through the strip animates.
        animateNextModeChange_ = true;
        state_.setHistoryDisplayMode(mode);
        animateNextModeChange_ = false;
    });

    wave_ = new ThermalWaveChartCanvas(
        [this] {
            ThermalWaveChartCanvas::Input in;
            in.now = state_.now();
            in.range = state_.selectedHistoryRange();
            // chartSeries() refreshes the kept answer when stale, so the chart draws the same
            // answer the key figures read.
            in.points = chartSeries().points;
            in.showRPMOverlay = state_.showHistoryRPMOverlay();
            // Records the reference the chart was last given, so fansChanged can repaint only when
            // it would differ.
            in.maxReferenceRPM = drawnReferenceRPM_ = maxReferenceRPM(state_.safeMaxAllowedRPM());
            in.accent = state_.accentColor();
            in.surface = state_.surface();
            in.language = state_.language();
            return in;
        },
        this);
    wave_->setObjectName(QStringLiteral("waveChart"));
    matrix_ = new ThermalProbeMatrixCanvas(
        [this] {
            ThermalProbeMatrixCanvas::Input in;
            in.now = state_.now();
            in.range = state_.selectedHistoryRange();
            in.probeSlots = probeSlots();
            in.surface = state_.surface();
            in.language = state_.language();
            return in;
        },
        this);
    matrix_->setObjectName(QStringLiteral("probeMatrix"));

    modeAnimation_->setObjectName(QStringLiteral("mode"));
    modeAnimation_->setDuration(kModeAnimationMs);
    modeAnimation_->setEasingCurve(KelvEasing::easeInOut());
    // The animation runs from 0 to 1; each value and the finish call applyModeBlend, and once
    // stopped the blend reads 1 and the old body hides.
    modeAnimation_->setStartValue(0.0);
    modeAnimation_->setEndValue(1.0);
    connect(modeAnimation_, &QVariantAnimation::valueChanged, this, &ManagerThermalHistoryCard::applyModeBlend);
    connect(modeAnimation_, &QVariantAnimation::finished, this, &ManagerThermalHistoryCard::applyModeBlend);

    // New history: the figures and the chart shown repaint, and only where
    // the answers they draw changed (a sample of another sensor, or the same
    // reading again, changes nothing shown). The queries asked here are the
    // ones the paint then uses.
    connect(&state_, &AppState::historyRevisionChanged, this, [this] {
        // Hidden, it asks when it is shown and paints.
        if (!isVisible()) return;
        // refreshSeries is true only when the question or its answer changed; then only the
        // figures row and the chart repaint.
        if (refreshSeries()) {
            update(keyFiguresRect().toAlignedRect());
            wave_->update();
        }
        // The matrix's slots are asked only while it is visible; hidden, its canvas refreshes them
        // through probeSlots() when it next asks.
        if (matrix_->isVisible() && refreshSlots()) matrix_->update();
    });
    // These change what every part shows, so the whole card repaints and the paint asks again.
    for (auto changed : {&AppState::selectedHistoryRangeChanged, &AppState::selectedHistorySensorIDChanged,
                         &AppState::languageChanged, &AppState::lookChanged})
        connect(&state_, changed, this, qOverload<>(&QWidget::update));
    connect(&state_, &AppState::historyDisplayModeChanged, this, &ManagerThermalHistoryCard::onModeChanged);
    connect(&state_, &AppState::showHistoryRPMOverlayChanged, this, [this] {
        update(headerRect().toAlignedRect());
        wave_->update();
    });
    // Every poll publishes readings and fans; only a change the card shows repaints it.
    connect(&state_, &AppState::sensorsChanged, this, [this] {
        // The strip's last drawn name is compared, so a poll with the same sensor name leaves the
        // header alone.
        if (sensorName() != strip_->drawnSensorName()) update(headerRect().toAlignedRect());
        // Readings out of reach, or back, take "Now" away or bring it back.
        if (state_.smcOutOfReach()) update(keyFiguresRect().toAlignedRect());
    });
    connect(&state_, &AppState::smcOutOfReachChanged, this, [this] { update(keyFiguresRect().toAlignedRect()); });
    connect(&state_, &AppState::fansChanged, this, [this] {
        // Fans repaint the chart only when the reference it would draw differs from the one it
        // drew.
        if (maxReferenceRPM(state_.safeMaxAllowedRPM()) != drawnReferenceRPM_) wave_->update();
    });

    // Sets each body's visibility, opacity and geometry before the card is first shown.
    applyModeBlend();
}

QString ManagerThermalHistoryCard::rangeLabel(ThermalHistoryRange range, AppLanguage language) {
    return ThermalHistoryControlStrip::rangeLabel(range, language);
}

QString ManagerThermalHistoryCard::formattedCoveredSpan(int minutes, AppLanguage language) {
    // Below one minute, negatives included, shows "0m"; 45 shows "45m"; 90 minutes is 1.5 hours;
    // 2160 minutes is 36 hours, so it shows 1.5 in days.
    if (minutes < 1) return QStringLiteral("0m");
    if (minutes <= 59) return QString::number(minutes) + QStringLiteral("m");
    const double hours = minutes / 60.0;
    if (hours < 36) return NumberFormat::oneDecimal(hours) + QStringLiteral("h");
    return NumberFormat::oneDecimal(hours / 24) +
           (language == AppLanguage::zhHans ? QStringLiteral("天") : QStringLiteral("d"));
}

std::array<ManagerThermalHistoryCard::KeyFigure, 4> ManagerThermalHistoryCard::keyFigures(
    const ThermalRangeSummary& summary, AppLanguage language, const QColor& primary, const QColor& secondary) {
    const L10n l10n(language);
    // Now and Peak take the temperature band's colour; a missing or non-finite value falls back to
    // the secondary colour.
    const auto banded = [&secondary](std::optional<double> celsius) {
        return celsius && std::isfinite(*celsius) ? temperatureColor(*celsius) : secondary;
    };
    return {{
        {l10n.t(QStringLiteral("当前"), QStringLiteral("Now")), degrees(summary.currentTemp),
         banded(summary.currentTemp)},
        {l10n.t(QStringLiteral("均值"), QStringLiteral("Avg")), degrees(summary.avgTemp), primary},
        {l10n.t(QStringLiteral("峰值"), QStringLiteral("Peak")), degrees(summary.peakTemp), banded(summary.peakTemp)},
        {l10n.t(QStringLiteral("覆盖"), QStringLiteral("Span")), formattedCoveredSpan(summary.coveredMinutes, language),
         secondary},
    }};
}

double ManagerThermalHistoryCard::maxReferenceRPM(double safeMaxAllowedRPM) {
    // The reference never drops below kMinReferenceRPM; a NaN fails the comparison and also gives
    // the minimum.
    return safeMaxAllowedRPM > kMinReferenceRPM ? safeMaxAllowedRPM : kMinReferenceRPM;
}

QString ManagerThermalHistoryCard::sensorName() const {
    return strip_->sensorName();
}

// MARK: Geometry

qreal ManagerThermalHistoryCard::headerHeight() {
    return ThermalHistoryControlStrip::rowHeight();
}

// The fonts are the process's: the row's height is measured once.
qreal ManagerThermalHistoryCard::keyFiguresHeight() {
    // Function-local static: the max of the three line heights is computed on the first call only.
    static const qreal height = std::max(
        {kFigureLabelStyle.lineHeight(), kFigureValueStyle.lineHeight(), kCaptionStyle.lineHeight()});
    return height;
}

QRectF ManagerThermalHistoryCard::headerRect() const {
    // Width is clamped at 0 so a card narrower than its padding gives no negative rectangle.
    return QRectF(kPadding, kPadding, std::max<qreal>(width() - 2 * kPadding, 0), headerHeight());
}

QRectF ManagerThermalHistoryCard::keyFiguresRect() const {
    return QRectF(kPadding, kPadding + headerHeight() + kRowSpacing, std::max<qreal>(width() - 2 * kPadding, 0),
                  keyFiguresHeight());
}

qreal ManagerThermalHistoryCard::bodyTop() const {
    // Stacked top-down: padding, header, spacing, key figures, spacing, then the body.
    return kPadding + headerHeight() + kRowSpacing + keyFiguresHeight() + kRowSpacing;
}

QRectF ManagerThermalHistoryCard::legendRect() const {
    return QRectF(kPadding, bodyTop() + ThermalProbeMatrixCanvas::kHeight + kProbeColumnSpacing,
                  std::max<qreal>(width() - 2 * kPadding, 0), kLegendHeight);
}

QSize ManagerThermalHistoryCard::sizeHint() const {
    // Height is the body top plus the wave chart's height and bottom padding.
    return QSize(648, static_cast<int>(std::ceil(bodyTop() + ThermalWaveChartCanvas::kHeight + kPadding)));
}

QSize ManagerThermalHistoryCard::minimumSizeHint() const {
    // Only the width may shrink; the height stays the hinted one, matching the fixed vertical
    // policy.
    return QSize(420, sizeHint().height());
}

QRectF ManagerThermalHistoryCard::rangePillRect(ThermalHistoryRange range) const {
    return strip_->controlRect(ThermalHistoryControlStrip::rangeControl(range));
}

QRectF ManagerThermalHistoryCard::modePillRect(ThermalHistoryDisplayMode mode) const {
    return strip_->controlRect(ThermalHistoryControlStrip::modeControl(mode));
}

QRectF ManagerThermalHistoryCard::overlayToggleRect() const {
    return strip_->controlRect(ThermalHistoryControlStrip::Control::overlay);
}

QRectF ManagerThermalHistoryCard::resetButtonRect() const {
    return strip_->controlRect(ThermalHistoryControlStrip::Control::reset);
}

// MARK: Mode switch

void ManagerThermalHistoryCard::onModeChanged() {
    // The flag is read and cleared before the early return, so it never carries over to a later
    // change.
    const ThermalHistoryDisplayMode mode = state_.historyDisplayMode();
    const bool animate = animateNextModeChange_;
    animateNextModeChange_ = false;
    if (mode == shownMode_) return;
    previousMode_ = shownMode_;
    shownMode_ = mode;
    // Stopping first restarts a fade from 0 when the mode changes mid-switch; without animation
    // the switch is immediate.
    modeAnimation_->stop();
    if (animate) modeAnimation_->start();
    applyModeBlend();
    update();
}

bool ManagerThermalHistoryCard::switchingModes() const {
    // A switch needs both a running animation and two different modes.
    return modeAnimation_->state() != QAbstractAnimation::Stopped && previousMode_ != shownMode_;
}

qreal ManagerThermalHistoryCard::modeBlend() const {
    // Outside a switch the blend is 1, the shown mode at full opacity.
    return switchingModes() ? modeAnimation_->currentValue().toReal() : 1.0;
}

qreal ManagerThermalHistoryCard::modeOpacity(ThermalHistoryDisplayMode mode) const {
    if (mode == shownMode_) return modeBlend();
    // At blend 0.3 the shown body is at 0.3, the previous at 0.7, and any other mode at 0.
    return switchingModes() && mode == previousMode_ ? 1 - modeBlend() : 0;
}

// Shows the body of the mode, cross-fading from the last one while the switch animates.
void ManagerThermalHistoryCard::applyModeBlend() {
    for (ThermalHistoryDisplayMode mode : kAllThermalHistoryDisplayModes) {
        QWidget* body = mode == ThermalHistoryDisplayMode::wave ? static_cast<QWidget*>(wave_) : matrix_;
        const qreal opacity = modeOpacity(mode);
        if (mode == ThermalHistoryDisplayMode::wave) wave_->setContentOpacity(opacity);
        else matrix_->setContentOpacity(opacity);
        // The shown body stays visible even at opacity 0, at the start of a fade.
        body->setVisible(mode == shownMode_ || opacity > 0);
    }
    // The strip gets both modes and the blend, so its mode control moves in step with the bodies.
    strip_->setModeSwitch(previousMode_, shownMode_, modeBlend());
    placeBodies();
    update(headerRect().toAlignedRect());
    update(legendRect().toAlignedRect());
}

void ManagerThermalHistoryCard::placeBodies() {
    // The strip spans the full width at its own hinted height from the top.
    strip_->setGeometry(0, 0, width(), strip_->sizeHint().height());
    const qreal top = bodyTop();
    const qreal w = std::max<qreal>(width() - 2 * kPadding, 0);
    // Both bodies share one top; outside a fade only one of them is visible.
    wave_->setGeometry(snapped(QRectF(kPadding, top, w, ThermalWaveChartCanvas::kHeight)));
    matrix_->setGeometry(snapped(QRectF(kPadding, top, w, ThermalProbeMatrixCanvas::kHeight)));
}

void ManagerThermalHistoryCard::resizeEvent(QResizeEvent* event) {
    // Children are placed before the base handler runs.
    placeBodies();
    QWidget::resizeEvent(event);
}

// MARK: Drawing

void ManagerThermalHistoryCard::paintEvent(QPaintEvent* event) {
    const ColorScheme systemScheme = colorSchemeOf(*this);
    const AppearanceSurface surface = state_.surface();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(rect());
    const QRegion& region = event->region();
    // A chart's hover repaints the card below it: inside the border the card
    // is one flat fill, far cheaper than its rounded shape and border.
    const QRectF inside = card.adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
    // When the whole repaint lies inside the border's rounded inner shape, only flat fill shows
    // there.
    if (continuousRoundedRect(inside, kCornerRadius - kBorderWidth).contains(QRectF(region.boundingRect()))) {
        // Each rectangle of the region is filled, not its bounding box.
        for (const QRect& part : region) fillRectBanded(painter, part, surface.cardFill(systemScheme));
    } else {
        // Fill and border from kept pictures, each laid down in a blend of
        // its own, so each blends onto what lies under it as before (to a
        // level of rounding): filled here, the card's hundreds of rows go to
        // the rasteriser's thread pool. Between the rounded ends every row
        // is covered edge to edge: those rows are filled flat, in bands, and
        // only the ends are copied.
        const QColor fill = surface.cardFill(systemScheme);
        // With a corner radius of 12 each end band is 24 high.
        const qreal ends = std::ceil(2 * kCornerRadius);  // the corners' easing reaches less far
        const QRectF middle(card.left(), card.top() + ends, card.width(), card.height() - 2 * ends);
        // A card too short for a middle band takes the whole rounded fill from the cache.
        if (middle.height() > 0) {
            painter.save();
            for (const QRectF& end : {QRectF(card.left(), card.top(), card.width(), ends),
                                      QRectF(card.left(), middle.bottom(), card.width(), ends)}) {
                // Clipped to each end band, so only the rounded ends come from the cached picture.
                painter.setClipRect(end);
                paintCachedRoundedRect(painter, card, kCornerRadius, fill);
            }
            painter.restore();
            fillRectBanded(painter, middle, fill);
        } else {
            paintCachedRoundedRect(painter, card, kCornerRadius, fill);
        }
        // The border is laid over the fill with a transparent interior.
        paintCachedRoundedRect(painter, card, kCornerRadius, Qt::transparent, surface.cardBorder(systemScheme),
                               kBorderWidth);
    }

    // Each part paints (and queries) only when it is to be redrawn; the strip paints the header.
    if (region.intersects(keyFiguresRect().toAlignedRect())) paintKeyFigures(painter, systemScheme);
    // Outside a switch this is 1 in probe mode and 0 in wave mode, so the legend shows only with
    // the matrix.
    const qreal legendOpacity = modeOpacity(ThermalHistoryDisplayMode::probe);
    if (legendOpacity > 0 && region.intersects(legendRect().toAlignedRect()))
        paintLegend(painter, systemScheme, legendOpacity);
}

template <typename Answer>
struct ManagerThermalHistoryCard::Kept {
    // Range, sensor ID and minute form the question; an answer is reused only while all three
    // match.
    ThermalHistoryRange range;
    std::string sensorID;
    // The query's window ends at the minute after now.
    std::int64_t minute;
    // The store's change count when the answer was asked.
    std::uint64_t historyChanges;
    Answer answer;

    bool asks(ThermalHistoryRange r, const std::string& id, std::int64_t m) const {
        return range == r && sensorID == id && minute == m;
    }
};

namespace {

// Keeps `kept` up to date with `ask`; true when its answer or question changed.
template <typename Kept, typename Ask>
bool refreshKept(std::unique_ptr<Kept>& kept, const AppState& state, Ask ask) {
    const auto now = state.now();
    const ThermalHistoryRange range = state.selectedHistoryRange();
    const std::string& sensorID = state.selectedHistorySensorID();
    const std::int64_t minute = history_time::minuteStart(now);
    const std::uint64_t changes = state.historyStore().changeCount();
    // With the same question and no store change since, nothing is asked.
    const bool sameQuestion = kept && kept->asks(range, sensorID, minute);
    if (sameQuestion && kept->historyChanges == changes) return false;
    auto answer = ask(range, std::string_view(sensorID), now);
    // A new question always counts as a change; the same question counts only if the new answer
    // differs from the kept one.
    const bool changed = !sameQuestion || !(kept->answer == answer);
    // The record is replaced even when unchanged, so it holds the new change count and the next
    // call returns early.
    kept = std::make_unique<Kept>(Kept{range, sensorID, minute, changes, std::move(answer)});
    return changed;
}

}  // namespace

bool ManagerThermalHistoryCard::refreshSeries() const {
    return refreshKept(keptSeries_, state_, [this](ThermalHistoryRange range, std::string_view sensorID, auto now) {
        return state_.historyStore().chartSeries(range, sensorID, std::nullopt, now);
    });
}

bool ManagerThermalHistoryCard::refreshSlots() const {
    return refreshKept(keptSlots_, state_, [this](ThermalHistoryRange range, std::string_view sensorID, auto now) {
        return state_.historyStore().probeSlots(range, sensorID, std::nullopt, now);
    });
}

const ThermalChartSeries& ManagerThermalHistoryCard::chartSeries() const {
    // After refreshSeries the record exists, because a missing one is always asked for.
    refreshSeries();
    return keptSeries_->answer;
}

const std::vector<ThermalProbeSlot>& ManagerThermalHistoryCard::probeSlots() const {
    refreshSlots();
    return keptSlots_->answer;
}

std::array<ManagerThermalHistoryCard::KeyFigure, 4> ManagerThermalHistoryCard::shownKeyFigures(
    ColorScheme systemScheme) const {
    const ColorScheme scheme = state_.surface().effectiveScheme(systemScheme);
    ThermalRangeSummary summary = chartSeries().summary;
    // Unreadable sensors blank only Now; the other figures still come from history.
    if (state_.sensorsUnreadable()) summary.currentTemp.reset();
    return keyFigures(summary, state_.language(), primaryColor(scheme), secondaryColor(scheme));
}

void ManagerThermalHistoryCard::paintKeyFigures(QPainter& painter, ColorScheme systemScheme) const {
    const QColor secondary = secondaryColor(state_.surface().effectiveScheme(systemScheme));
    const QRectF row = keyFiguresRect();
    const qreal centreY = row.center().y();
    qreal x = row.left();
    // Left to right: label, inner spacing, value, figure spacing.
    for (const KeyFigure& figure : shownKeyFigures(systemScheme)) {
        history::drawAnchored(painter, kFigureLabelStyle, figure.label, QPointF(x, centreY), history::Anchor::leading,
                              secondary);
        x += kFigureLabelStyle.width(figure.label) + kFigureInnerSpacing;
        history::drawAnchored(painter, kFigureValueStyle, figure.value, QPointF(x, centreY), history::Anchor::leading,
                              state_.surface().textColor(figure.color, systemScheme));
        x += kFigureValueStyle.width(figure.value) + kFigureSpacing;
    }
    // The caption gets what is left up to the row's right edge, clamped at 0, elided, and drawn
    // right-aligned there.
    const QString caption = KelvFont::elided(captionText(state_.l10n()), std::max<qreal>(row.right() - x, 0),
                                             kCaptionStyle.points, kCaptionStyle.weight);
    history::drawAnchored(painter, kCaptionStyle, caption, QPointF(row.right(), centreY), history::Anchor::trailing,
                          atOpacity(secondary, 0.85));
}

void ManagerThermalHistoryCard::paintLegend(QPainter& painter, ColorScheme systemScheme, qreal opacity) const {
    const L10n l10n = state_.l10n();
    const AppearanceSurface surface = state_.surface();
    const QColor secondary = secondaryColor(surface.effectiveScheme(systemScheme));
    // Each swatch's colour is taken at a temperature inside the band its text names; the last
    // swatch uses the track fill.
    const std::array<std::pair<QColor, QString>, 5> items = {{
        {temperatureColor(42), QStringLiteral("<48° ") + l10n.t(QStringLiteral("清凉"), QStringLiteral("Cool"))},
        {temperatureColor(56), QStringLiteral("48–68° ") + l10n.t(QStringLiteral("正常"), QStringLiteral("Normal"))},
        {temperatureColor(74), QStringLiteral("68–82° ") + l10n.t(QStringLiteral("偏热"), QStringLiteral("Warm"))},
        {temperatureColor(88), QStringLiteral("≥82° ") + l10n.t(QStringLiteral("高温"), QStringLiteral("Hot"))},
        {surface.trackFill(systemScheme), l10n.t(QStringLiteral("休眠/未记录"), QStringLiteral("Sleep"))},
    }};
    const QRectF row = legendRect();
    const qreal centreY = row.center().y();
    painter.save();
    // The whole legend fades with the probe body's opacity.
    painter.setOpacity(opacity);
    qreal x = row.left();
    for (const auto& [color, text] : items) {
        painter.fillPath(continuousRoundedRect(QRectF(x, centreY - kSwatch / 2, kSwatch, kSwatch), 2), color);
        x += kSwatch + kFigureInnerSpacing;
        history::drawAnchored(painter, kLegendStyle, text, QPointF(x, centreY), history::Anchor::leading, secondary);
        x += kLegendStyle.width(text) + kLegendSpacing;
    }
    painter.restore();
}

}  // namespace kelvane
