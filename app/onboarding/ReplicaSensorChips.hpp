#pragma once

#include <QWidget>

#include "sensors/TemperatureReading.hpp"

namespace kelvane {

class AppState;

// The readings the replica's chips show: the first reading of each of
// "cpu_peak", "gpu_avg", "ssd_temp" and "battery_temp" in that order; with
// none of them, the first four readings as they come.
std::vector<TemperatureReading> quickSensors(const std::vector<TemperatureReading>& sensors);

// The replica's one row of sensor chips, sharing the row's width equally:
// short name, temperature in its colour, a small bar; with no readings
// because the SMC is out of reach, the panel's line saying so. They take no
// clicks.
class ReplicaSensorChips final : public QWidget {
    Q_OBJECT

public:
    explicit ReplicaSensorChips(AppState& state, QWidget* parent = nullptr);

    // "48°" for 47.6 °C; "--°" when not finite.
    static QString temperatureText(double celsius);
    // Where chip `index` of `count` lies.
    QRectF chipRect(int index, int count) const;
    // The line shown in place of the chips; empty when there is none.
    QString noticeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& state_;
};

}  // namespace kelvane
