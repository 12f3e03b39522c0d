#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>

#include "history/ThermalChartPoint.hpp"
#include "history/HistoryCanvas.hpp"
#include "history/HistoryDrawing.hpp"
#include "history/ThermalHistoryRange.hpp"
#include "text/AppLanguage.hpp"
#include "theme/AppearanceSurface.hpp"

namespace kelvane {

// The chart points of one history range drawn as a temperature wave: the
// line with its shaded area split at gaps, the fan speed as an optional
// dashed line, three temperature grid lines, five time labels, and a marker
// with a read-out badge for the point under the pointer.
//
// It reads no application state: its source hands it everything it draws,
// and is asked again on every paint (the owner queries the history there).
class ThermalWaveChartCanvas final : public HistoryCanvas {
    Q_OBJECT

public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct Input {
        std::vector<ThermalChartPoint> points;
        ThermalHistoryRange range = ThermalHistoryRange::twentyFourHours;
        bool showRPMOverlay = false;
        // Floor of the speed scale.
        double maxReferenceRPM = 6200;
        QColor accent;
        AppearanceSurface surface = AppearanceSurface::system;
        AppLanguage language = AppLanguage::en;
        // The time the window ends after (at the next whole minute).
        TimePoint now;
    };
    using Source = std::function<Input()>;

    static constexpr qreal padL = 32;
    static constexpr qreal padR = 10;
    static constexpr qreal padT = 14;
    static constexpr qreal padB = 20;
    // The height the history card gives it.
    static constexpr int kHeight = 158;
    // Farthest a point may lie from the pointer to be hovered, exclusive.
    static constexpr qreal kHoverReach = 24;

    // The scale of one drawing.
    struct WaveLayout {
        double windowStart = 0;
        double duration = 1;
        double yMin = 30;
        double yMax = 90;
        double rpmCeiling = 5000;
        double maxRPMObserved = 0;
    };

    // The plot of a view of `size`, and where times and values lie on it.
    struct Plot {
        qreal width = 1;
        qreal height = 1;
        qreal bottom() const { return padT + height; }
        qreal x(double timestamp, const WaveLayout& layout) const;
        qreal y(double celsius, const WaveLayout& layout) const;
        qreal yRPM(double rpm, const WaveLayout& layout) const;
    };

    explicit ThermalWaveChartCanvas(Source source, QWidget* parent = nullptr);
    ~ThermalWaveChartCanvas() override;

    std::optional<int> hoverPointIndex() const { return hoverIndex(); }

    static WaveLayout makeWaveLayout(const std::vector<ThermalChartPoint>& points, ThermalHistoryRange range,
                                     double maxReferenceRPM, TimePoint now);
    static Plot plotFor(QSizeF size);
    // Runs of points the line joins, split before every point that breaks
    // from the previous one. Points without a finite time or temperature
    // are no data: they are left out and break the line too.
    static std::vector<std::vector<ThermalChartPoint>> splitSegments(const std::vector<ThermalChartPoint>& points);
    // The point nearest the pointer's x, while nearer than kHoverReach; the
    // earlier one on a tie.
    static std::optional<int> nearestPointIndex(const std::vector<ThermalChartPoint>& points, qreal x,
                                                const WaveLayout& layout, const Plot& plot);
    static QString hoverBadgeText(const ThermalChartPoint& point, ThermalHistoryRange range, AppLanguage language);
    // Where the badge's centre lies for a point at `pointX` in a view `width` wide.
    static QPointF hoverBadgeCentre(qreal pointX, qreal width);
    static QString placeholderText(AppLanguage language);

    QSize sizeHint() const override { return QSize(520, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Look;
    struct BackdropKey;
    struct StaticKey;
    void drawGrid(QPainter& painter, const Input& in, const WaveLayout& layout, const Plot& plot, const Look& look);
    void drawBackdrop(QPainter& painter, const Input& in, const WaveLayout& layout, const Plot& plot,
                      const Look& look);
    void drawOverlay(QPainter& painter, const Input& in, const WaveLayout& layout, const Plot& plot,
                     const Look& look);

    Source source_;
    // What the last paint drew, so the pointer finds what is on screen.
    std::vector<ThermalChartPoint> drawnPoints_;
    WaveLayout drawnLayout_;
    // The last backdrop and what it was drawn from; its grid and labels
    // alone and what they were drawn from; where the translucent lines are
    // drawn opaque first; the points' dots.
    QImage backdrop_;
    std::unique_ptr<BackdropKey> backdropKey_;
    QImage staticLayer_;
    std::unique_ptr<StaticKey> staticKey_;
    QImage lineBuffer_;
    history::DotStamp dots_;
};

}  // namespace kelvane
