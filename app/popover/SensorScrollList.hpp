#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QWidget>

#include "sensors/TemperatureReading.hpp"

namespace kelvane {

class AppState;

// Every reading, one row each (dot, name, temperature bar, value with one
// decimal), scrolling within at most 130 pt with the wheel or by dragging
// its always-visible slim scroll indicator.
class SensorScrollList final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kMaximumHeight = 130;
    static constexpr qreal kBarWidth = 44;
    static constexpr qreal kBarHeight = 4;

    // The height of all rows, and the height the list takes (at most 130).
    static qreal contentHeight(std::size_t readings);
    static qreal viewHeight(std::size_t readings);
    // The filled width of a reading's 44-pt bar.
    static qreal barFillWidth(double celsius);

    explicit SensorScrollList(AppState& state, QWidget* parent = nullptr);

    void setReadings(const std::vector<TemperatureReading>& readings);
    const std::vector<TemperatureReading>& readings() const { return readings_; }
    qreal scrollOffset() const { return offset_; }
    qreal maximumOffset() const;
    void scrollTo(qreal offset);
    // The indicator's rectangle; empty when everything fits.
    QRectF indicatorRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AppState& state_;
    std::vector<TemperatureReading> readings_;
    qreal offset_ = 0;
    // While the indicator is dragged: the pointer's y and the offset at the press.
    std::optional<std::pair<qreal, qreal>> indicatorDrag_;
};

}  // namespace kelvane
