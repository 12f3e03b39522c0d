#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

#include "theme/KelvControlLook.hpp"

namespace kelvane {

// The platform's small indeterminate progress indicator: twelve spokes whose
// brightness runs round once a second. It turns only while running and
// shown; hidden (its window too) its timer stops.
class KelvSpinner : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSpokes = 12;
    static constexpr int kStepMs = 1000 / kSpokes;

    // The platform's diameters: mini 10, small 16, regular 32 points. Views
    // scale them (a mini spinner at 0.72 is diameterFor(mini) * 0.72).
    static qreal diameterFor(KelvControlSize size);

    explicit KelvSpinner(QWidget* parent = nullptr);

    void setDiameter(qreal points);
    qreal diameter() const { return diameter_; }
    // The spokes' colour; an invalid colour (the default) takes the
    // secondary label colour of the widget's appearance.
    void setColor(const QColor& color);
    void setRunning(bool running);
    // True while its timer runs: running and shown.
    bool isSpinning() const { return timer_.isActive(); }
    // The brightest spoke, 0 to kSpokes - 1, clockwise from the top.
    int phase() const { return phase_; }
    // Stops the turning at `phase` for good, for a picture of one moment.
    void holdAt(int phase);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void updateTimer();

    qreal diameter_;
    QColor color_;
    bool running_ = true;
    bool shown_ = false;
    bool held_ = false;
    int phase_ = 0;
    QBasicTimer timer_;
};

}  // namespace kelvane
