#pragma once

#include <vector>

#include <QAbstractButton>

#include "sensors/TemperatureReading.hpp"

namespace kelvane {

class AppState;
class BlendAnimator;
class PopoverDraftState;

// Up to four key temperatures side by side (CPU, GPU, SSD, battery, else the
// first four readings), each with its short name, value and a colour stroke;
// with no readings because the SMC is out of reach, a line saying so. The
// whole row is one plain button: a click expands or collapses the sensor
// list, and the pointer over it tints it (0.12 s).
class TempChipRow final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr qreal kPaddingV = 7.5;
    static constexpr qreal kPaddingH = 4;

    TempChipRow(AppState& state, PopoverDraftState& drafts, QWidget* parent = nullptr);

    // Its height: the chips', the notice's, or its padding alone.
    qreal rowHeight() const;
    const std::vector<TemperatureReading>& chips() const { return chips_; }
    // The value texts as drawn.
    QStringList valueTexts() const;
    // The line shown in place of the chips; empty when there is none.
    QString noticeText() const;
    qreal hoverBlend() const;
    BlendAnimator* hover() const { return hover_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncChips();

    AppState& state_;
    PopoverDraftState& drafts_;
    BlendAnimator* hover_;
    std::vector<TemperatureReading> chips_;
};

}  // namespace kelvane
