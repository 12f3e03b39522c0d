#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "curves/CurvePoint.hpp"
#include "text/AppLanguage.hpp"
#include "theme/AppearanceSurface.hpp"

namespace kelvane {

// The interactive chart of a sensor-curve preset: temperature (30 to 100 °C)
// across, speed fraction (0 to 1) up. It draws the grid, the failsafe limit,
// the curve with the area under it, the live operating point at the current
// temperature, and a handle per control point. Dragging a handle moves its
// point in whole degrees (30 to 98) and steps of 0.02.
//
// The chart owns no curve: every change goes to the owner's handler, which
// is expected to hand the changed points back through setInput(). During a
// drag the points are reported in the owner's order; the end of the drag
// reports them sorted by temperature, with `ended` set. The only state it
// keeps is which point is being dragged.
class CurveChartCanvas final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMinT = 30;
    static constexpr double kMaxT = 100;
    static constexpr double kPadL = 30;
    static constexpr double kPadR = 12;
    static constexpr double kPadT = 10;
    static constexpr double kPadB = 20;
    // A press picks up the nearest point within this distance.
    static constexpr double kPickDistance = 22;
    // The hottest temperature a drag gives a point.
    static constexpr double kMaxDragT = 98;
    static constexpr int kHeight = 165;

    struct Input {
        std::vector<CurvePoint> points;  // in the owner's order
        double currentTemp = 50;         // °C; not a number draws no operating point
        double failsafeTempC = 92;
        double minRPM = 1350;  // speed at fraction 0, for the drag readout
        double maxRPM = 6250;  // speed at fraction 1
        QColor accent;
        AppLanguage language = AppLanguage::en;
        // What the failsafe label's colour is judged against.
        AppearanceSurface surface = AppearanceSurface::system;

        bool operator==(const Input&) const = default;
    };

    // Called with the points and whether the drag ended.
    using UpdateHandler = std::function<void(const std::vector<CurvePoint>& points, bool ended)>;

    // Where temperatures and fractions lie in a chart of `size` points.
    struct Geometry {
        QSizeF size;

        double plotWidth() const;
        double plotHeight() const;
        double plotRight() const { return kPadL + plotWidth(); }
        double plotBottom() const { return kPadT + plotHeight(); }
        // Temperatures outside the axis and fractions outside 0...1 are pinned to the plot's edges.
        double x(double temperature) const;
        double y(double fraction) const;
        QPointF at(const CurvePoint& point) const { return {x(point.temperature), y(point.speedPercent)}; }
        // What a drag at the pointer gives the dragged point: a whole
        // temperature within 30...98, and a fraction in steps of 0.02.
        double dragTemperature(double pointerX) const;
        double dragFraction(double pointerY) const;
    };

    // 0 for a value of 0 or less (and for NaN), 1 above 1, else the value.
    static double clampUnit(double value);
    // The point a gesture at `pointer` picks up: of the points within 22 pt,
    // the nearest; of equally near ones, the later in `points`.
    static std::optional<Uuid> pick(const std::vector<CurvePoint>& points, const Geometry& geometry, QPointF pointer);
    // Ascending temperatures; equal temperatures keep their order.
    static std::vector<CurvePoint> sortedByTemperature(std::vector<CurvePoint> points);
    // "65°C · 42% · 3216 RPM".
    static QString readoutText(const CurvePoint& point, double minRPM, double maxRPM);
    // "Max 92°" / "熔断 92°".
    static QString failsafeLabel(double limit, AppLanguage language);

    explicit CurveChartCanvas(UpdateHandler onUpdatePoints, QWidget* parent = nullptr);

    void setInput(const Input& input);
    const Input& input() const { return input_; }
    const std::optional<Uuid>& draggingPointID() const { return dragging_; }

    Geometry chartGeometry() const { return {QSizeF(size())}; }
    // The centre of the operating-point marker; none without points or
    // without a current temperature that is a number.
    std::optional<QPointF> operatingPoint() const;
    // Where the failsafe label stands, or none without a line: at the top
    // left of the line unless a handle or the operating point's halo lies
    // there, else the first clear place of the line's bottom left, top right
    // and bottom right. Each place keeps the label's measured box off the line.
    std::optional<QRectF> failsafeLabelRect() const;
    // Where the drag readout stands; empty when none is shown.
    QRectF readoutRect() const;
    QString shownReadout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A change of the gesture at `pointer`, and its end.
    void dragChanged(QPointF pointer);
    void dragEnded();
    const CurvePoint* draggedPoint() const;
    // The grid, its labels and the failsafe line, drawn once for each look.
    QPixmap backdrop(qreal ratio) const;
    void paintBackdrop(QPainter& painter) const;
    bool hasFailsafeLine() const { return input_.failsafeTempC >= kMinT && input_.failsafeTempC <= kMaxT; }
    // The area's fill at height `y`.
    QColor areaFillAt(double y) const;
    void paintFailsafeLabel(QPainter& painter) const;

    UpdateHandler onUpdatePoints_;
    Input input_;
    std::optional<Uuid> dragging_;
    bool held_ = false;
};

}  // namespace kelvane
