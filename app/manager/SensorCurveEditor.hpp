#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

class QTimer;

#include "curves/PresetMode.hpp"

namespace kelvane {

class AppState;
class CurveChartCanvas;
class CurvePointRow;
class KelvCapsulePill;
class KelvLabel;
class KelvMenuPicker;
class PresetDraft;

// The editor of a sensor-curve draft, under the detail pane's header: the
// sensor picker and a live badge (the sensor's temperature and the speed the
// curve gives for it), the curve chart, and a row per control point with the
// Add Point button. It keeps no state of its own: it shows the draft, writes
// every edit into it, and saves the whole draft at the moments the edit
// calls for (a sensor chosen, a drag or slider edit ended, a point added,
// stepped or removed).
//
// A stepped point is saved in its sorted place at once, but the rows keep
// their order while the person steps: the next click lands on the same
// stepper, not on a neighbour's that slid under the pointer. The rows take
// the sorted order when the pointer leaves the stepped row, its stepper
// loses focus, or the stepping pauses.
class SensorCurveEditor final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxPoints = 6;
    static constexpr std::size_t kMinPointsToRemove = 3;
    static constexpr double kFallbackTemperature = 50;
    static constexpr int kHeldRowsPauseMs = 1200;

    SensorCurveEditor(AppState& state, PresetDraft& draft, QWidget* parent = nullptr);

    KelvMenuPicker* sensorPicker() const { return picker_; }
    KelvCapsulePill* liveBadge() const { return badge_; }
    CurveChartCanvas* chart() const { return chart_; }
    KelvCapsulePill* addButton() const { return add_; }
    // The point rows in the order shown: the draft's, or the order held while a point is stepped.
    std::vector<CurvePointRow*> rows() const;

    // What the editor shows for the draft now.
    // The live temperature: the sensor's reading, else the primary temperature, else 50 °C.
    double liveTemperature() const;
    bool sensorKnown() const;
    // The speeds the fans will run at the live temperature, each in its own
    // range (over the shared range when no fan is known): the lowest and the
    // highest. None when the temperature is no number.
    struct SpeedSpan {
        double lowest = 0;
        double highest = 0;
    };
    std::optional<SpeedSpan> liveSpeeds() const;
    QString badgeText() const;
    // The picker's items: (text, reading id), the unknown sensor first.
    std::vector<std::pair<QString, std::string>> pickerItems() const;

    // Where Add Point puts its new point (before the sort).
    static double newPointTemperature(const std::vector<CurvePoint>& points);

    // Shows the draft and AppState as they are now.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const PresetMode::SensorCurve* curve() const;
    // Writes `points` into the draft on the curve's sensor; saves when asked.
    void writePoints(const std::vector<CurvePoint>& points, bool save);
    void chooseSensor(int index);
    void addPoint();
    // The draft's points with `change` made to the point `pointID`; none when
    // the draft has no such point (an edit that came after it went).
    std::optional<std::vector<CurvePoint>> withPoint(const Uuid& pointID,
                                                     const std::function<void(CurvePoint&)>& change) const;
    void stepTemperature(const Uuid& pointID, double temperature);
    // Ends a stepping session: the rows take the draft's order.
    void releaseRowOrder();
    void moveFraction(const Uuid& pointID, double fraction);
    void removePoint(const Uuid& pointID);

    void refreshPicker();
    void refreshBadge();
    void refreshChart();
    void refreshRows();
    void retext();
    void restyle();

    AppState& state_;
    PresetDraft& draft_;
    KelvLabel* sourceCaption_;
    KelvMenuPicker* picker_;
    std::vector<std::pair<QString, std::string>> shownItems_;
    KelvCapsulePill* badge_;
    QWidget* chartBox_;
    CurveChartCanvas* chart_;
    KelvLabel* pointsCaption_;
    KelvCapsulePill* add_;
    QWidget* rowsBox_;
    // The rows by point id, in the order shown; a row keeps its controls
    // while its point moves in the list.
    std::vector<CurvePointRow*> rows_;
    // The point ids in the order the rows had when stepping began; empty when no stepping runs.
    std::vector<Uuid> heldOrder_;
    QTimer* heldOrderPause_;
};

}  // namespace kelvane
