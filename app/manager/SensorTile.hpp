#pragma once

#include <optional>
#include <string>

#include <QString>

#include "sensors/TemperatureReading.hpp"
#include "text/AppLanguage.hpp"
#include "theme/KelvCardButton.hpp"

namespace kelvane {

class AppState;

// One temperature reading's tile on the sensors tab: its category symbol on
// a tinted square, its name, probe count and peak, its value in its
// temperature colour, and a level bar. A click makes it the reading the
// history card plots; the tile of that reading is drawn selected.
class SensorTile final : public KelvCardButton {
    Q_OBJECT

public:
    static constexpr qreal kPadding = 10.5;
    static constexpr qreal kCornerRadius = 10.5;
    static constexpr qreal kBarHeight = 4;
    static constexpr qreal kMinBarWidth = 6;

    SensorTile(AppState& state, std::string readingID, QWidget* parent = nullptr);

    const std::string& readingID() const { return readingID_; }
    bool isSelectedTile() const;
    // The reading as AppState holds it now, if it still does.
    std::optional<TemperatureReading> reading() const;

    QString nameText() const;
    QString detailText() const;
    static QString valueText(double celsius);
    // The level bar's track and its filled part.
    QRectF barRect() const;
    QRectF filledBarRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintCard(QPainter& painter, const QRectF& rect, qreal hover) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppState& state_;
    std::string readingID_;
};

}  // namespace kelvane
