#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

#include "theme/KelvControlLook.hpp"
#include "theme/KelvFont.hpp"

namespace kelvane {

// The platform's stepper: a narrow bezel with an up and a down arrow, its
// label (set by the owner, drawn as it stands) before it. A click on an arrow,
// or Up and Down with keyboard focus (by Tab), steps the value by the step
// within the bounds and emits valueChanged; an arrow held down repeats. An
// arrow at its bound is disabled. setValue() emits nothing.
class KelvStepper : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRepeatDelayMs = 400;
    static constexpr int kRepeatMs = 80;

    explicit KelvStepper(QWidget* parent = nullptr);

    void setRange(double minimum, double maximum);
    void setSingleStep(double step);
    void setValue(double value);
    double value() const { return value_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    bool canStepUp() const;
    bool canStepDown() const;

    void setLabel(const QString& text);
    QString label() const { return label_; }
    void setLabelFont(qreal points, QFont::Weight weight = QFont::Normal,
                      KelvFont::Design design = KelvFont::Design::standard);
    void setControlSize(KelvControlSize size);
    // The colour of the focus ring.
    void setAccent(const QColor& accent);
    QRectF upRect() const;
    QRectF downRect() const;
    bool isRepeating() const { return repeat_.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Arrow { none, up, down };

    QSizeF bezelSize() const;
    QRectF bezelRect() const;
    bool stepBy(int direction);
    void release();

    double minimum_ = 0;
    double maximum_ = 100;
    double step_ = 1;
    double value_ = 0;
    QString label_;
    qreal labelPoints_ = 12;
    QFont::Weight labelWeight_ = QFont::Normal;
    KelvFont::Design labelDesign_ = KelvFont::Design::standard;
    KelvControlSize size_ = KelvControlSize::regular;
    QColor accent_;
    Arrow pressed_ = Arrow::none;
    bool pressedInside_ = false;
    QBasicTimer repeat_;
};

}  // namespace kelvane
