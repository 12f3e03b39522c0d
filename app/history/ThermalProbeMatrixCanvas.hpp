#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRectF>

#include "history/HistoryCanvas.hpp"
#include "history/ThermalHistoryRange.hpp"
#include "history/ThermalProbeSlot.hpp"
#include "text/AppLanguage.hpp"
#include "theme/AppearanceSurface.hpp"

class QPainter;

namespace kelvane {

// The probe slots of one history range as a row of bars, one per equal time
// slot: height and colour follow the slot's mean temperature, a slot without
// data is a short neutral stub (sleep or idle), five time labels run below,
// and a read-out capsule shows the slot under the pointer.
//
// It reads no application state: its source hands it everything it draws,
// and is asked again on every paint (the owner queries the history there).
class ThermalProbeMatrixCanvas final : public HistoryCanvas {
    Q_OBJECT

public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct Input {
        std::vector<ThermalProbeSlot> probeSlots;  // "slots" is a Qt keyword
        ThermalHistoryRange range = ThermalHistoryRange::twentyFourHours;
        AppearanceSurface surface = AppearanceSurface::system;
        AppLanguage language = AppLanguage::en;
        // The time the window ends after (at the next whole minute).
        TimePoint now;
    };
    using Source = std::function<Input()>;

    static constexpr qreal padH = 6;
    static constexpr qreal padT = 22;
    static constexpr qreal padB = 20;
    // The height the history card gives it.
    static constexpr int kHeight = 136;
    // From this many slots on, the bars stand closer together.
    static constexpr int kNarrowGapFromSlots = 45;

    // Where the bars of `slotCount` slots lie in a plot `plotWidth` wide.
    struct BarGeometry {
        qreal gap = 0;
        qreal barWidth = 0;
        qreal totalWidth = 0;
        qreal x0 = 0;  // in the view, padH included
        qreal radius = 0;
        qreal barX(int index) const { return x0 + index * (barWidth + gap); }
    };

    explicit ThermalProbeMatrixCanvas(Source source, QWidget* parent = nullptr);

    std::optional<int> hoveredSlotIndex() const { return hoverIndex(); }

    static qreal plotWidth(qreal viewWidth);
    static qreal plotHeight(qreal viewHeight);
    static BarGeometry barGeometry(qreal plotWidth, int slotCount);
    // The slot column under the pointer's x, which follows the plot width.
    static int slotIndexAt(qreal x, qreal viewWidth, int slotCount);
    static qreal barHeight(const ThermalProbeSlot& slot, qreal plotHeight, bool hovered);
    static QString pillText(const ThermalProbeSlot& slot, ThermalHistoryRange range, AppLanguage language);

    QSize sizeHint() const override { return QSize(520, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // One bar as drawn: its shape, its colours, and whether it is hovered.
    struct Bar {
        QRectF rect;
        qreal radius = 0;
        bool hasData = false;
        QColor top;     // the gradient's top, or the stub's colour
        QColor bottom;  // the gradient's foot
        bool hovered = false;
        QColor ring;
        bool operator==(const Bar&) const = default;
    };
    static void drawBar(QPainter& painter, const Bar& bar);
    // Brings the kept bars up to `bars`, redrawing only the bars that changed.
    void updateBarLayer(const std::vector<Bar>& bars, qreal ratio);

    Source source_;
    // How many slots the last paint drew, so the pointer finds what is on screen.
    int drawnSlotCount_ = 0;
    // The bars drawn alone, at the ratio painted, and what each one is.
    QImage barLayer_;
    std::vector<Bar> layerBars_;
};

}  // namespace kelvane
