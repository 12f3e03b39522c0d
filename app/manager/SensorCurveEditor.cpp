/*
 * Edits a sensor-curve preset through the shared PresetDraft, using a sensor picker with a live
 * temperature-to-RPM badge, the chart canvas and one row per control point. Every control writes a
 * whole new point list into the draft with setMode(). save() follows at the end of a drag, or at
 * once for discrete steps. The draft's changed() then drives refresh(), which rebuilds the picker,
 * badge, chart and rows from the draft. While a row's temperature is stepped, the rows keep their
 * earlier order until a pause timer or the end of the edit releases it, even though the draft is
 * already sorted.
 */
#include "manager/SensorCurveEditor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "curves/FanCurveEngine.hpp"
#include "manager/CurveChartCanvas.hpp"
#include "manager/CurvePointRow.hpp"
#include "manager/ManagerLook.hpp"
#include "manager/PresetDraft.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/KelvMenuPicker.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

constexpr int kSectionSpacing = 12;
constexpr int kHeaderRowSpacing = 8;
constexpr int kPointSpacing = 6;
constexpr int kChartPadding = 8;
constexpr qreal kChartCornerRadius = 11;
constexpr int kPickerMaxWidth = 215;
constexpr double kNewPointFraction = 0.85;
constexpr double kFirstPointTemperature = 65;
constexpr double kNewPointStep = 5;
constexpr double kNewPointMaxTemperature = 95;

}  // namespace

SensorCurveEditor::SensorCurveEditor(AppState& state, PresetDraft& draft, QWidget* parent)
    : QWidget(parent), state_(state), draft_(draft), heldOrderPause_(new QTimer(this)) {
    heldOrderPause_->setSingleShot(true);
    // Single-shot, and each step restarts it, so the held order ends kHeldRowsPauseMs after the
    // last step.
    heldOrderPause_->setInterval(kHeldRowsPauseMs);
    connect(heldOrderPause_, &QTimer::timeout, this, &SensorCurveEditor::releaseRowOrder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSectionSpacing);

    auto* sensorRow = new QHBoxLayout;
    sensorRow->setSpacing(kHeaderRowSpacing);
    sourceCaption_ = new KelvLabel(QString(), 12, QFont::Medium, this);
    picker_ = new KelvMenuPicker(this);
    picker_->setObjectName(QStringLiteral("sensorPicker"));
    picker_->setMaximumWidth(kPickerMaxWidth);
    badge_ = new KelvCapsulePill(this);
    badge_->setObjectName(QStringLiteral("liveBadge"));
    badge_->setClickable(false);
    badge_->setTextFont(11, KelvFont::Design::monospaced);
    badge_->setPadding(8, 3.5);
    badge_->setSpacing(4);
    sensorRow->addWidget(sourceCaption_, 0, Qt::AlignVCenter);
    sensorRow->addWidget(picker_, 1, Qt::AlignVCenter);
    sensorRow->addStretch(0);
    sensorRow->addWidget(badge_, 0, Qt::AlignVCenter);
    column->addLayout(sensorRow);

    chartBox_ = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartBox_);
    chartLayout->setContentsMargins(kChartPadding, kChartPadding, kChartPadding, kChartPadding);
    chart_ = new CurveChartCanvas(
        [this](const std::vector<CurvePoint>& points, bool ended) { writePoints(points, ended); }, chartBox_);
    chart_->setObjectName(QStringLiteral("curveChart"));
    chartLayout->addWidget(chart_);
    column->addWidget(chartBox_);

    auto* pointSection = new QVBoxLayout;
    pointSection->setSpacing(kPointSpacing);
    auto* pointsHeader = new QHBoxLayout;
    pointsHeader->setSpacing(kHeaderRowSpacing);
    pointsCaption_ = new KelvLabel(QString(), 11, QFont::DemiBold, this);
    pointsCaption_->setTone(KelvLabel::Tone::secondary);
    add_ = new KelvCapsulePill(this);
    add_->setObjectName(QStringLiteral("addPoint"));
    add_->setSymbol(QStringLiteral("plus.circle.fill"));
    add_->setSymbolFont(11, QFont::Medium);
    add_->setTextFont(11);
    add_->setPadding(2, 2);
    pointsHeader->addWidget(pointsCaption_, 0, Qt::AlignVCenter);
    pointsHeader->addStretch(1);
    pointsHeader->addWidget(add_, 0, Qt::AlignVCenter);
    pointSection->addLayout(pointsHeader);

    rowsBox_ = new QWidget(this);
    auto* rows = new QVBoxLayout(rowsBox_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kPointSpacing);
    pointSection->addWidget(rowsBox_);
    column->addLayout(pointSection);

    connect(picker_, &KelvMenuPicker::activated, this, &SensorCurveEditor::chooseSensor);
    connect(add_, &KelvCapsulePill::clicked, this, &SensorCurveEditor::addPoint);
    // Any change of the draft, whether an edit here or a new stored preset, redraws all four
    // parts.
    connect(&draft_, &PresetDraft::changed, this, &SensorCurveEditor::refresh);
    connect(&state_, &AppState::sensorsChanged, this, &SensorCurveEditor::refresh);
    connect(&state_, &AppState::fansChanged, this, &SensorCurveEditor::refresh);
    connect(&state_, &AppState::smcOutOfReachChanged, this, &SensorCurveEditor::refresh);
    // The failsafe temperature feeds only the chart.
    connect(&state_, &AppState::failsafeTempCChanged, this, &SensorCurveEditor::refreshChart);
    connect(&state_, &AppState::languageChanged, this, [this] {
        retext();
        refresh();
    });
    onManagerLookChanged(state_, this, [this] { restyle(); });

    retext();
    restyle();
    refresh();
}

const PresetMode::SensorCurve* SensorCurveEditor::curve() const {
    // Null when the draft's mode is not a sensor curve; most methods below check for this before
    // they edit.
    return draft_.value().mode.as<PresetMode::SensorCurve>();
}

// Returned by value, since refreshRows() replaces rows_ as a whole.
std::vector<CurvePointRow*> SensorCurveEditor::rows() const {
    return rows_;
}

// MARK: Values shown

double SensorCurveEditor::liveTemperature() const {
    // Prefers the curve's own sensor, then AppState's primary temperature if there is one, then
    // NaN when sensors can't be read, and otherwise kFallbackTemperature. A curve bound to a
    // sensor this machine lacks therefore shows the primary reading.
    const PresetMode::SensorCurve* shown = curve();
    if (shown)
        for (const TemperatureReading& reading : state_.sensors())
            if (reading.id == shown->sensorID) return reading.celsius;
    if (const std::optional<double> primary = state_.primaryTemperature()) return *primary;
    // Readings that cannot be had are no number, not a stand-in temperature.
    if (state_.sensorsUnreadable()) return std::numeric_limits<double>::quiet_NaN();
    return kFallbackTemperature;
}

// True only when the curve's sensor id is among the current readings; false also when the draft is
// not a curve.
bool SensorCurveEditor::sensorKnown() const {
    const PresetMode::SensorCurve* shown = curve();
    if (!shown) return false;
    const ReadingList& sensors = state_.sensors();
    return std::any_of(sensors.begin(), sensors.end(),
                       [&](const TemperatureReading& reading) { return reading.id == shown->sensorID; });
}

std::optional<SensorCurveEditor::SpeedSpan> SensorCurveEditor::liveSpeeds() const {
    const PresetMode::SensorCurve* shown = curve();
    const double temperature = liveTemperature();
    // A reading that is no number gives no speed: the curve is not evaluated.
    if (!shown || std::isnan(temperature)) return std::nullopt;
    // The curve yields a fraction. The code below puts it into RPM, either within AppState's safe
    // range or within each fan's own range.
    const double fraction = FanCurveEngine::evaluateSpeedPercent(shown->points, temperature);
    const FanList& fans = state_.fans();
    if (fans.empty()) {
        // No range to put the fraction in: the fans' own cannot be read.
        if (state_.fansUnreadable()) return std::nullopt;
        const double lower = state_.safeMinAllowedRPM();
        // With no fans listed and fans not unreadable, the fraction spans the safe minimum to the
        // safe maximum, rounded half away from zero. For example, min 1200, max 6000 and fraction
        // 0.5 give 1200 + 0.5 × 4800 = 3600, a span of one value.
        const double speed = NumberFormat::roundedHalfAway(lower + fraction * (state_.safeMaxAllowedRPM() - lower));
        return SpeedSpan{speed, speed};
    }
    // Each fan runs the fraction of its own range, as the poll sets it.
    SpeedSpan span{fans.front().rpm(fraction), fans.front().rpm(fraction)};
    // Seeding from the first fan keeps min and max right without a sentinel; with one fan, both
    // ends are that fan's speed.
    for (const FanSnapshot& fan : fans) {
        span.lowest = std::min(span.lowest, fan.rpm(fraction));
        span.highest = std::max(span.highest, fan.rpm(fraction));
    }
    return span;
}

QString SensorCurveEditor::badgeText() const {
    const std::optional<SpeedSpan> speeds = liveSpeeds();
    QString speed = NumberFormat::kNoValue;
    if (speeds) {
        speed = NumberFormat::whole(speeds->lowest);
        // A span shows as lowest–highest, such as 1800–2100. Equal ends show one number, and no
        // speeds show NumberFormat::kNoValue.
        if (speeds->highest != speeds->lowest) speed += QStringLiteral("–") + NumberFormat::whole(speeds->highest);
    }
    // Reads like "62°C → 1800–2100 RPM".
    return NumberFormat::whole(liveTemperature()) + QStringLiteral("°C → ") + speed + QStringLiteral(" RPM");
}

std::vector<std::pair<QString, std::string>> SensorCurveEditor::pickerItems() const {
    std::vector<std::pair<QString, std::string>> items;
    const PresetMode::SensorCurve* shown = curve();
    if (!shown) return items;
    const L10n l10n = state_.l10n();
    // A sensor this machine does not have stays chosen, shown by its id.
    if (!sensorKnown())
        items.emplace_back(l10n.sensorName(shown->sensorID, QString::fromStdString(shown->sensorID)), shown->sensorID);
    // Each item pairs the shown label, the sensor name with its current reading, with the sensor
    // id that chooseSensor() stores.
    for (const TemperatureReading& reading : state_.sensors())
        items.emplace_back(l10n.sensorName(reading.id, QString::fromStdString(reading.name)) + QStringLiteral(" (") +
                               NumberFormat::whole(reading.celsius) + QStringLiteral("°C)"),
                           reading.id);
    return items;
}

// The first point sits at 65. Later points go 5 past the hottest, capped at 95: a hottest of 80
// gives 85, and 93 gives 95.
double SensorCurveEditor::newPointTemperature(const std::vector<CurvePoint>& points) {
    if (points.empty()) return kFirstPointTemperature;
    double hottest = points.front().temperature;
    for (const CurvePoint& point : points) hottest = std::max(hottest, point.temperature);
    return std::min(hottest + kNewPointStep, kNewPointMaxTemperature);
}

// MARK: Edits

void SensorCurveEditor::writePoints(const std::vector<CurvePoint>& points, bool save) {
    const PresetMode::SensorCurve* shown = curve();
    if (!shown) return;
    // Keeps the sensor and replaces only the points; setMode() emits changed() only if they
    // differ.
    draft_.setMode(PresetMode::sensorCurve(shown->sensorID, points));
    // Saving is left to the caller, so a drag can update the draft on each move and save once at
    // its end.
    if (save) draft_.save();
}

void SensorCurveEditor::chooseSensor(int index) {
    const PresetMode::SensorCurve* shown = curve();
    // Indexes refer to shownItems_, the items the picker was last filled with, and not to a fresh
    // pickerItems().
    if (!shown || index < 0 || index >= static_cast<int>(shownItems_.size())) return;
    const std::string sensorID = shownItems_[static_cast<std::size_t>(index)].second;
    draft_.setMode(PresetMode::sensorCurve(sensorID, shown->points));
    // A sensor choice saves at once.
    draft_.save();
}

void SensorCurveEditor::addPoint() {
    const PresetMode::SensorCurve* shown = curve();
    if (!shown) return;
    std::vector<CurvePoint> points = shown->points;
    // A new point gets a fresh id and starts at kNewPointFraction.
    points.emplace_back(Uuid::random(), newPointTemperature(points), kNewPointFraction);
    // Sorted before writing, so the draft keeps its points in temperature order.
    writePoints(CurveChartCanvas::sortedByTemperature(std::move(points)), true);
}

std::optional<std::vector<CurvePoint>> SensorCurveEditor::withPoint(
    const Uuid& pointID, const std::function<void(CurvePoint&)>& change) const {
    // Copies the curve's points and applies change to the one with pointID. It returns nullopt
    // when there is no curve or no such point, so callers write nothing.
    const PresetMode::SensorCurve* shown = curve();
    if (!shown) return std::nullopt;
    std::vector<CurvePoint> points = shown->points;
    const auto it = std::find_if(points.begin(), points.end(), [&](const CurvePoint& p) { return p.id == pointID; });
    if (it == points.end()) return std::nullopt;
    change(*it);
    return points;
}

void SensorCurveEditor::stepTemperature(const Uuid& pointID, double temperature) {
    auto points = withPoint(pointID, [&](CurvePoint& p) { p.temperature = temperature; });
    if (!points) return;
    // The first step of a run records the rows' current order; later steps keep that order and
    // restart the timer.
    if (heldOrder_.empty())
        for (const CurvePointRow* row : rows_) heldOrder_.push_back(row->pointID());
    heldOrderPause_->start();
    // The draft is sorted and saved at every step, while the rows hold their recorded order.
    writePoints(CurveChartCanvas::sortedByTemperature(std::move(*points)), true);
}

void SensorCurveEditor::releaseRowOrder() {
    // Called both by the timer and by a row's edit end; stopping the timer first keeps a later
    // timeout from firing after an early end.
    heldOrderPause_->stop();
    if (heldOrder_.empty()) return;
    heldOrder_.clear();
    refreshRows();
}

void SensorCurveEditor::moveFraction(const Uuid& pointID, double fraction) {
    if (auto points = withPoint(pointID, [&](CurvePoint& p) { p.speedPercent = fraction; }))
        writePoints(*points, false);
}

void SensorCurveEditor::removePoint(const Uuid& pointID) {
    const PresetMode::SensorCurve* shown = curve();
    if (!shown) return;
    std::vector<CurvePoint> remaining;
    std::copy_if(shown->points.begin(), shown->points.end(), std::back_inserter(remaining),
                 [&](const CurvePoint& p) { return p.id != pointID; });
    // The curve never drops below two points.
    if (remaining.size() < 2) return;
    writePoints(remaining, true);
}

// MARK: Showing

void SensorCurveEditor::refresh() {
    refreshPicker();
    refreshBadge();
    refreshChart();
    refreshRows();
}

void SensorCurveEditor::refreshPicker() {
    const PresetMode::SensorCurve* shown = curve();
    if (!shown) return;
    std::vector<std::pair<QString, std::string>> items = pickerItems();
    // The open menu keeps its items (and their indexes) until it closes.
    if (items != shownItems_ && !picker_->isPopupVisible()) {
        shownItems_ = std::move(items);
        picker_->clear();
        for (const auto& [text, id] : shownItems_) picker_->addItem(text, QString::fromStdString(id));
    }
    // findData matches by id, so the stored sensor stays selected even when the list was not
    // rebuilt; an id not in the picker gives -1.
    picker_->setCurrentIndex(picker_->findData(QString::fromStdString(shown->sensorID)));
}

void SensorCurveEditor::refreshBadge() {
    const double temperature = liveTemperature();
    // No temperature, no colour for it.
    badge_->setDot(state_.sensorsUnreadable() ? 0 : 6, temperatureColor(temperature));
    badge_->setLabel(badgeText());
}

void SensorCurveEditor::refreshChart() {
    const PresetMode::SensorCurve* shown = curve();
    CurveChartCanvas::Input input;
    if (shown) input.points = shown->points;
    input.currentTemp = liveTemperature();
    input.failsafeTempC = state_.failsafeTempC();
    input.minRPM = state_.safeMinAllowedRPM();
    // The chart's range runs from the safe minimum to the quoted maximum, not to the safe maximum
    // that the badge uses when there are no fans.
    input.maxRPM = state_.quotedMaxRPM();
    input.accent = state_.accentColor();
    input.language = state_.language();
    input.surface = state_.surface();
    chart_->setInput(input);
}

void SensorCurveEditor::refreshRows() {
    const PresetMode::SensorCurve* shown = curve();
    std::vector<CurvePoint> points = shown ? shown->points : std::vector<CurvePoint>();
    if (!heldOrder_.empty()) {
        // Held only while the same points are there: a point added or removed ends it.
        std::vector<CurvePoint> held;
        // Walking heldOrder_ gathers the points in the order the rows stood when the run began.
        for (const Uuid& id : heldOrder_) {
            const auto it = std::find_if(points.begin(), points.end(), [&](const CurvePoint& p) { return p.id == id; });
            if (it != points.end()) held.push_back(*it);
        }
        if (held.size() == points.size()) {
            points = std::move(held);
        } else {
            heldOrder_.clear();
            heldOrderPause_->stop();
        }
    }
    auto* layout = static_cast<QVBoxLayout*>(rowsBox_->layout());

    std::vector<CurvePointRow*> ordered;
    for (const CurvePoint& point : points) {
        // Existing rows are reused by point id and taken out of rows_, so what remains afterwards
        // are the rows whose points are gone.
        const auto found = std::find_if(rows_.begin(), rows_.end(),
                                        [&](const CurvePointRow* row) { return row->pointID() == point.id; });
        CurvePointRow* row = nullptr;
        if (found != rows_.end()) {
            row = *found;
            rows_.erase(found);
        } else {
            // A new row is wired once, at creation; reused rows keep their connections.
            row = new CurvePointRow(state_, point.id, rowsBox_);
            connect(row, &CurvePointRow::temperatureStepped, this, &SensorCurveEditor::stepTemperature);
            connect(row, &CurvePointRow::temperatureEditEnded, this, &SensorCurveEditor::releaseRowOrder);
            connect(row, &CurvePointRow::fractionMoved, this, &SensorCurveEditor::moveFraction);
            // Ending a slider drag saves the draft that moveFraction() wrote without saving.
            connect(row, &CurvePointRow::fractionEditEnded, this, [this] { draft_.save(); });
            connect(row, &CurvePointRow::removeClicked, this, &SensorCurveEditor::removePoint);
        }
        ordered.push_back(row);
    }
    // Rows whose points are gone; one of them may be running the click that removed it.
    for (CurvePointRow* gone : rows_) discardLater(gone);
    rows_ = std::move(ordered);
    // kMinPointsToRemove decides whether rows offer removal; removePoint() still refuses to go
    // below two points.
    const bool removable = points.size() >= kMinPointsToRemove;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        CurvePointRow* row = rows_[i];
        // Only rows out of place are moved. With the layout at A,B,C and the order C,A,B, C moves
        // to index 0, and A and B then already match.
        if (layout->indexOf(row) != static_cast<int>(i)) {
            layout->removeWidget(row);
            layout->insertWidget(static_cast<int>(i), row);
        }
        // Rows are numbered from 1 in their shown order.
        row->setPoint(static_cast<int>(i) + 1, points[i], removable);
        // A child widget created under a parent that is already visible stays hidden until it is
        // shown.
        row->show();
    }
    // The Add button hides once the curve holds kMaxPoints.
    add_->setVisible(points.size() < kMaxPoints);
}

void SensorCurveEditor::retext() {
    const L10n l10n = state_.l10n();
    sourceCaption_->setText(l10n.t(QStringLiteral("绑定传感器"), QStringLiteral("Sensor Source")));
    pointsCaption_->setText(l10n.t(QStringLiteral("曲线控制点（可直接拖拽上方圆点或微调数值）"),
                                   QStringLiteral("Control Points (Drag points above or fine-tune below)")));
    add_->setLabel(l10n.t(QStringLiteral("添加点"), QStringLiteral("Add Point")));
}

void SensorCurveEditor::restyle() {
    const ResolvedPalette palette = state_.palette();
    const ColorScheme scheme = colorSchemeOf(*this);
    const QColor badgeText = palette.accentTextOnSoft(scheme);
    const KelvPillLook badgeLook{{{palette.accentSoft()}}, badgeText, {}, 0, QFont::DemiBold};
    badge_->setLooks(badgeLook, badgeLook);
    // The Add pill has no fill, and its text uses the accent, adjusted by the palette for the
    // scheme.
    const KelvPillLook addLook{{}, palette.textColor(palette.accent, scheme), {}, 0, QFont::Medium};
    add_->setLooks(addLook, addLook);
    add_->setAccent(palette.accent);
    picker_->setAccent(palette.accent);
    // The chart gets its accent and surface through its input, so a look change reaches it only
    // through refreshChart().
    refreshChart();
    update();
}

void SensorCurveEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Only the card behind the chart is painted, at chartBox_'s place within this widget.
    paintManagerCard(painter, QRectF(chartBox_->geometry()), kChartCornerRadius, state_.surface(),
                     colorSchemeOf(*this));
}

void SensorCurveEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The pills' text colours follow the appearance.
    if (event->type() == QEvent::PaletteChange) restyle();
}

}  // namespace kelvane
