#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QWidget>

#include "history/ThermalProbeSlot.hpp"
#include "text/L10n.hpp"

namespace kelvane {

class AppState;
class BlendAnimator;

// The last 24 hours of the hottest CPU core at a glance: a strip of thin
// bars, one per half-hour slot, coloured by the slot's mean, with the day's
// peak in a pill. Hovering a bar shows its span, mean and peak in the
// header; clicking the strip or "Chart ›" calls `onOpenSensors`.
// `embedded` is the popover's tighter form without a frame of its own.
//
// The slots are queried from the history each time the card paints, with
// the state's clock; it repaints on a new history revision, on its settings
// and on its own hover.
class MenuBarThermalProbeCard final : public QWidget {
    Q_OBJECT

public:
    // Where the bars of `slotCount` slots lie in a strip `width` wide.
    struct StripGeometry {
        qreal gap = 0;
        qreal barWidth = 0;
        qreal x0 = 0;
        qreal radius = 0;
        qreal barX(int index) const { return x0 + index * (gap + barWidth); }
    };

    MenuBarThermalProbeCard(AppState& state, bool embedded, std::function<void()> onOpenSensors,
                            QWidget* parent = nullptr);

    bool embedded() const { return embedded_; }
    std::optional<int> hoveredIndex() const { return hoveredIndex_; }
    bool isHoveringCard() const;

    // The header text of a hovered slot: "14:00-14:30 · 62° (Pk71°)".
    static QString hoverSummaryText(const ThermalProbeSlot& slot, const L10n& l10n);
    static StripGeometry stripGeometry(qreal width, int slotCount, bool embedded);
    // The slot under x in a strip `width` wide.
    static int stripIndexAt(qreal x, qreal width, int slotCount);
    // The day's peak: the largest maximum among the slots, else the live
    // reading; none when neither is a finite number.
    static std::optional<double> peakOf(const std::vector<ThermalProbeSlot>& probeSlots, std::optional<double> primary);
    // The peak pill's text as the card shows it now ("Pk 82°"); empty without a pill.
    QString peakPillText() const;

    // Where the strip and the chart button lie, in the card's coordinates.
    QRectF stripRect() const;
    QRectF chartButtonRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // What the card shows of the live primary temperature, to repaint only
    // when a new reading changes it.
    struct PrimaryLook {
        QColor dot;
        std::optional<QString> fallbackPeak;
        bool operator==(const PrimaryLook&) const = default;
    };
    PrimaryLook primaryLook() const;
    // Is the point on what takes clicks: the strip or the chart button?
    bool opensSensors(QPointF point) const;
    void setHoveredIndex(std::optional<int> index);

    qreal headerHeight() const;
    qreal marginH() const;
    qreal marginV() const;

    AppState& state_;
    bool embedded_;
    std::function<void()> onOpenSensors_;
    std::optional<int> hoveredIndex_;
    BlendAnimator* hover_;
    bool pressed_ = false;
    // Whether the last paint found a peak among the slots.
    bool slotsHadPeak_ = false;
    PrimaryLook drawnPrimary_;
};

}  // namespace kelvane
