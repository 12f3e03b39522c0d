#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace kelvane {

// The fan-blade symbol that turns while the fans run: one turn per 1.55 s up
// to 1000 RPM, falling linearly to 0.45 s at 6800 RPM and above. It turns
// only while shown, animating, and at 100 RPM or more; otherwise the blades
// ease back to rest. A speed change on the same side of 100 RPM keeps the
// period the spin started with.
class SpinningFanIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kDefaultSize = 14;
    static constexpr double kSpinThresholdRPM = 100;
    static constexpr int kStopMs = 250;
    static constexpr int kHideStopMs = 50;

    explicit SpinningFanIcon(double rpm = 0, const QColor& color = Qt::black, qreal size = kDefaultSize,
                             bool isAnimating = true, QWidget* parent = nullptr);

    // Seconds per turn at `rpm`.
    static double period(double rpm);

    void setRpm(double rpm);
    void setColor(const QColor& color);
    void setIsAnimating(bool isAnimating);
    double rpm() const { return rpm_; }
    bool isAnimating() const { return isAnimating_; }
    qreal symbolSize() const { return size_; }
    // Degrees, clockwise.
    double rotationAngle() const { return rotationAngle_; }
    // The forever-repeating turn (named "spin") and the easing back to rest ("stop").
    QVariantAnimation* spinAnimation() const { return spin_; }
    QVariantAnimation* stopAnimation() const { return stop_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool wantsSpin() const;
    void spinUpdate();
    void settle(int durationMs, bool easeOut);

    double rpm_;
    QColor color_;
    qreal size_;
    bool isAnimating_;
    double rotationAngle_ = 0;
    QVariantAnimation* spin_;
    QVariantAnimation* stop_;
};

}  // namespace kelvane
