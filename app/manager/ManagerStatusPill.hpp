#pragma once

#include <optional>

#include <QString>
#include <QWidget>

namespace kelvane {

class AppState;

// The live status pill at the right of the manager window's top bar: a dot
// and the primary temperature in its colour when there is a finite one, then
// the fans' average speed when there are fans; with neither because the SMC
// is out of reach, an orange dot and a word saying so; an empty capsule
// otherwise.
class ManagerStatusPill final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kPaddingH = 9;
    static constexpr qreal kPaddingV = 4.5;
    static constexpr qreal kSpacing = 5;
    static constexpr qreal kDot = 6;
    static constexpr qreal kTextPoints = 10.5;

    explicit ManagerStatusPill(AppState& state, QWidget* parent = nullptr);

    // What the pill shows now; empty where it shows nothing.
    const QString& temperatureText() const { return temperatureText_; }
    const QString& speedText() const { return speedText_; }
    const QString& outOfReachText() const { return outOfReachText_; }
    std::optional<double> shownTemperature() const { return temperature_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    qreal temperatureWidth() const;
    qreal speedWidth() const;
    qreal outOfReachWidth() const;

    AppState& state_;
    std::optional<double> temperature_;
    QString temperatureText_;
    QString speedText_;
    QString outOfReachText_;
};

}  // namespace kelvane
