#pragma once

#include <QWidget>

#include "curves/CurvePoint.hpp"

namespace kelvane {

class AppState;
class KelvCapsulePill;
class KelvLabel;
class KelvSlider;
class KelvStepper;

// One control point's row under the curve chart: its place ("P1"), a
// stepper for its temperature (30 to 98 °C), a slider for its speed
// fraction, the fraction in percent, and a remove button while the curve
// has points to spare. The row reports what the user does; the curve
// editor applies it to the draft and shows the result through setPoint().
class CurvePointRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMinTemperature = 30;
    static constexpr double kMaxTemperature = 98;
    static constexpr double kFractionStep = 0.02;

    CurvePointRow(AppState& state, const Uuid& pointID, QWidget* parent = nullptr);

    const Uuid& pointID() const { return pointID_; }
    // Shows the point at `position` (from 1) in the list; `removable` shows the remove button.
    void setPoint(int position, const CurvePoint& point, bool removable);

    KelvLabel* indexLabel() const { return index_; }
    KelvStepper* stepper() const { return stepper_; }
    KelvSlider* slider() const { return slider_; }
    KelvLabel* percentLabel() const { return percent_; }
    KelvCapsulePill* removeButton() const { return remove_; }

    // A stepper value as the point's temperature: 30 at or below, 98 above, else rounded.
    static double steppedTemperature(double value);
    // A slider value as the point's fraction: the nearest step of 0.02 within 0...1.
    static double snappedFraction(double value);

signals:
    void temperatureStepped(const kelvane::Uuid& pointID, double temperature);
    // The person is done stepping here: the pointer left the row, or the stepper lost focus.
    void temperatureEditEnded();
    void fractionMoved(const kelvane::Uuid& pointID, double fraction);
    // The slider's edit ended: a release, or a change made without holding it.
    void fractionEditEnded();
    void removeClicked(const kelvane::Uuid& pointID);

protected:
    void changeEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();

    AppState& state_;
    Uuid pointID_;
    KelvLabel* index_;
    KelvStepper* stepper_;
    KelvSlider* slider_;
    KelvLabel* percent_;
    KelvCapsulePill* remove_;
};

}  // namespace kelvane
