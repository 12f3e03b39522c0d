/*
 * Draws and edits a fan curve, with temperature across and speed fraction upward. Geometry
 * converts between chart values and pixels inside fixed paddings, and its drag methods snap
 * pointer positions back to whole degrees and 0.02 steps. A press picks the nearest handle. Each
 * move reports the edited points through onUpdatePoints_ with false, and the release reports them
 * sorted with true. The canvas itself changes only through setInput. Painting lays a cached
 * backdrop of the grid and failsafe line, then the shaded area, the failsafe label, the curve, the
 * operating point, the handles and the drag readout.
 */
#include "manager/CurveChartCanvas.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include "curves/FanCurveEngine.hpp"
#include "text/L10n.hpp"
#include "text/NumberFormat.hpp"
#include "theme/AppearanceSurface.hpp"
#include "theme/CachedShape.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

// A dragged fraction snaps to multiples of 1/50.
constexpr double kFractionSteps = 50;  // steps of 0.02
constexpr qreal kGridLabelPoints = 8.5;
constexpr qreal kLimitLabelPoints = 8;
// Between the failsafe label's box and the line's centre (the line is 1 pt
// wide); a line at the plot's right edge has its label this far further in.
constexpr qreal kLimitLabelGap = 2;
constexpr qreal kLimitLabelRightInset = 2;
constexpr qreal kReadoutPoints = 10;
constexpr qreal kReadoutPadH = 8;
constexpr qreal kReadoutPadV = 3.5;
// The area under the curve: the accent at these opacities at the plot's top and bottom.
constexpr double kAreaTopOpacity = 0.28;
constexpr double kAreaBottomOpacity = 0.02;

// The platform's gray.
QColor gray() {
    return srgb(0.557, 0.557, 0.576);
}

// The grid's opacities: the light ones all but vanish on a dark surface.
struct GridOpacity {
    qreal horizontal;
    qreal vertical;
};

GridOpacity gridOpacity(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? GridOpacity{0.42, 0.28} : GridOpacity{0.22, 0.12};
}

// What the failsafe label keeps clear of: a handle with its ring, the
// operating point's halo, each with a little air around it.
struct Disc {
    QPointF centre;
    qreal radius;
};

constexpr qreal kLabelClearance = 1.5;
constexpr qreal kHandleRadius = 4.5;
constexpr qreal kHandleRing = 2;
constexpr qreal kDraggedHandleRadius = 6;
constexpr qreal kDraggedHandleRing = 2.6;
constexpr qreal kHaloRadius = 8;

bool covers(const Disc& disc, const QRectF& rect) {
    const qreal dx = std::max({rect.left() - disc.centre.x(), 0.0, disc.centre.x() - rect.right()});
    const qreal dy = std::max({rect.top() - disc.centre.y(), 0.0, disc.centre.y() - rect.bottom()});
    // dx and dy are the distances from the centre to the rectangle's nearest point, both 0 inside
    // it. A handle at (10, 10) with a box starting at x = 14 is 4 away, under 4.5 + 2 + 1.5 = 8,
    // so it counts as covered.
    return std::hypot(dx, dy) < disc.radius + kLabelClearance;
}

int coveredBy(const std::vector<Disc>& discs, const QRectF& rect) {
    return static_cast<int>(std::count_if(discs.begin(), discs.end(), [&](const Disc& disc) { return covers(disc, rect); }));
}

QSizeF textSize(const QString& text, qreal points, QFont::Weight weight) {
    return {KelvFont::advance(text, points, weight, KelvFont::Design::monospaced) + 2, KelvFont::lineHeight(points)};
}

QRectF centredRect(QPointF centre, QSizeF size) {
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

// A pen whose dashes are given in points (Qt counts them in pen widths).
QPen dashedPen(const QColor& color, qreal width, qreal on, qreal off) {
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // A 0.7-wide pen with 3 on and 3 off gets a pattern of about 4.29 pen widths each, which is 3
    // pt each.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

QPen solidPen(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// Text centred on `centre`.
void drawCentred(QPainter& painter, QPointF centre, const QString& text, qreal points, QFont::Weight weight) {
    KelvFont::drawText(painter, centredRect(centre, textSize(text, points, weight)), Qt::AlignCenter, text, points,
                       weight, KelvFont::Design::monospaced);
}

}  // namespace

// MARK: Geometry

double CurveChartCanvas::clampUnit(double value) {
    // Written as !(value > 0) so that NaN as well as negatives and zero give 0.
    if (!(value > 0)) return 0;
    return value > 1 ? 1 : value;
}

double CurveChartCanvas::Geometry::plotWidth() const {
    const double width = size.width() - kPadL - kPadR;
    // At least 1, so the divisions in dragTemperature and dragFraction never divide by zero or a
    // negative width on a tiny widget.
    return width <= 1 ? 1 : width;
}

double CurveChartCanvas::Geometry::plotHeight() const {
    const double height = size.height() - kPadT - kPadB;
    return height <= 1 ? 1 : height;
}

double CurveChartCanvas::Geometry::x(double temperature) const {
    // Temperatures outside kMinT...kMaxT are pinned to the plot's left or right edge.
    return kPadL + plotWidth() * clampUnit((temperature - kMinT) / (kMaxT - kMinT));
}

double CurveChartCanvas::Geometry::y(double fraction) const {
    return kPadT + plotHeight() * (1 - clampUnit(fraction));
}

double CurveChartCanvas::Geometry::dragTemperature(double pointerX) const {
    // The pointer is first confined to the plot, then rounded to a whole degree and capped at
    // kMaxDragT. A handle therefore cannot be dragged beyond kMaxDragT even where the axis runs
    // further.
    const double raw = kMinT + clampUnit((pointerX - kPadL) / plotWidth()) * (kMaxT - kMinT);
    const double whole = NumberFormat::roundedHalfAway(raw);
    if (whole <= kMinT) return kMinT;
    return whole > kMaxDragT ? kMaxDragT : whole;
}

double CurveChartCanvas::Geometry::dragFraction(double pointerY) const {
    // The inverse of y(): the plot's top gives 1 and its bottom 0. Below the bottom, and NaN, give
    // 0; above the top, v is capped at 1.
    const double v = 1 - (pointerY - kPadT) / plotHeight();
    if (!(v > 0)) return 0;
    // v = 0.537 gives 26.85 steps, rounded to 27, giving 0.54.
    return NumberFormat::roundedHalfAway(std::min(v, 1.0) * kFractionSteps) / kFractionSteps;
}

std::optional<Uuid> CurveChartCanvas::pick(const std::vector<CurvePoint>& points, const Geometry& geometry,
                                           QPointF pointer) {
    std::optional<Uuid> choice;
    // Starting at kPickDistance means only a point at most that far from the pointer can be
    // chosen; otherwise nothing is.
    double best = kPickDistance;
    for (const CurvePoint& point : points) {
        const QPointF at = geometry.at(point);
        const double distance = std::hypot(pointer.x() - at.x(), pointer.y() - at.y());
        // "<=": of two points at the same distance the later one wins.
        if (distance <= best) {
            best = distance;
            choice = point.id;
        }
    }
    return choice;
}

std::vector<CurvePoint> CurveChartCanvas::sortedByTemperature(std::vector<CurvePoint> points) {
    // Stable sorting keeps points of equal temperature in their given order.
    std::stable_sort(points.begin(), points.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a.temperature < b.temperature; });
    return points;
}

QString CurveChartCanvas::readoutText(const CurvePoint& point, double minRPM, double maxRPM) {
    // speedPercent is a fraction mapped linearly onto minRPM...maxRPM. At 60° and 0.5, with
    // 1000...5000 RPM, the text is "60°C · 50% · 3000 RPM".
    const double rpm = minRPM + (maxRPM - minRPM) * point.speedPercent;
    return NumberFormat::whole(point.temperature) + QStringLiteral("°C · ") +
           NumberFormat::whole(point.speedPercent * 100) + QStringLiteral("% · ") + NumberFormat::whole(rpm) +
           QStringLiteral(" RPM");
}

QString CurveChartCanvas::failsafeLabel(double limit, AppLanguage language) {
    const std::optional<int> whole = NumberFormat::truncatedInt(limit);
    const QString number = whole ? QString::number(*whole) : NumberFormat::kNoValue;
    return L10n(language).t(QStringLiteral("熔断 "), QStringLiteral("Max ")) + number + QStringLiteral("°");
}

// MARK: The view

CurveChartCanvas::CurveChartCanvas(UpdateHandler onUpdatePoints, QWidget* parent)
    : QWidget(parent), onUpdatePoints_(std::move(onUpdatePoints)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the width follows the layout; the height is always kHeight.
    setFixedHeight(kHeight);
    // Black until the first setInput brings the real accent.
    input_.accent = Qt::black;
}

void CurveChartCanvas::setInput(const Input& input) {
    // An equal input causes no repaint.
    if (input == input_) return;
    input_ = input;
    update();
}

QSize CurveChartCanvas::sizeHint() const {
    return {440, kHeight};
}

QSize CurveChartCanvas::minimumSizeHint() const {
    return {120, kHeight};
}

const CurvePoint* CurveChartCanvas::draggedPoint() const {
    if (!dragging_) return nullptr;
    const auto it = std::find_if(input_.points.begin(), input_.points.end(),
                                 [&](const CurvePoint& point) { return point.id == *dragging_; });
    // The held id may be gone from a newer input; then there is no dragged point and no readout.
    return it == input_.points.end() ? nullptr : &*it;
}

std::optional<QPointF> CurveChartCanvas::operatingPoint() const {
    // A temperature that is no number has no place on the curve: nothing is evaluated.
    if (input_.points.empty() || std::isnan(input_.currentTemp)) return std::nullopt;
    const Geometry g = chartGeometry();
    const double fraction =
        FanCurveEngine::evaluateSpeedPercent(sortedByTemperature(input_.points), input_.currentTemp);
    return QPointF(g.x(input_.currentTemp), g.y(fraction));
}

std::optional<QRectF> CurveChartCanvas::failsafeLabelRect() const {
    if (!hasFailsafeLine()) return std::nullopt;
    const double limit = input_.failsafeTempC;
    const Geometry g = chartGeometry();
    std::vector<Disc> discs;
    for (const CurvePoint& point : input_.points) {
        const bool dragged = dragging_ && point.id == *dragging_;
        // The dragged handle is drawn larger, so its disc is wider: 6 + 2.6 against 4.5 + 2.
        discs.push_back({g.at(point), dragged ? kDraggedHandleRadius + kDraggedHandleRing : kHandleRadius + kHandleRing});
    }
    if (const std::optional<QPointF> marker = operatingPoint()) discs.push_back({*marker, kHaloRadius});

    // Placed by the label's measured width, which differs with the language
    // ("熔断 92°" is wider than "Max 92°"): its box stays off the dashed line.
    const QSizeF size = textSize(failsafeLabel(limit, input_.language), kLimitLabelPoints, QFont::DemiBold);
    const double x = g.x(limit);
    // For the left-hand places, the line is first held 2 pt in from the plot's right edge. The
    // label's centre then sits a gap plus half its width to the left. With width 40 and the line
    // at 300, the centre is at 278 and the box spans 258...298.
    const double left = std::min(x, g.plotRight() - kLimitLabelRightInset) - kLimitLabelGap - size.width() / 2;
    const double right = x + kLimitLabelGap + size.width() / 2;
    const double top = kPadT + 6;
    const double bottom = g.plotBottom() - 6;
    std::vector<QPointF> places = {{left, top}, {left, bottom}};
    // Right of the line only where the label stays on the plot.
    if (right + size.width() / 2 <= g.plotRight()) {
        places.emplace_back(right, top);
        places.emplace_back(right, bottom);
    }
    QRectF best;
    // The places are tried in order: top-left, bottom-left, then top-right and bottom-right. Ties
    // keep the earlier place, and the first place covering nothing ends the search.
    int fewest = std::numeric_limits<int>::max();
    for (const QPointF& place : places) {
        const QRectF rect = centredRect(place, size);
        const int covered = coveredBy(discs, rect);
        if (covered < fewest) {
            best = rect;
            fewest = covered;
        }
        if (covered == 0) break;
    }
    return best;
}

QString CurveChartCanvas::shownReadout() const {
    const CurvePoint* point = draggedPoint();
    return point ? readoutText(*point, input_.minRPM, input_.maxRPM) : QString();
}

QRectF CurveChartCanvas::readoutRect() const {
    const QString text = shownReadout();
    // With no point held, the rectangle is empty and paintEvent draws no readout.
    if (text.isEmpty()) return {};
    const qreal width =
        KelvFont::advance(text, kReadoutPoints, QFont::Bold, KelvFont::Design::monospaced) + 2 * kReadoutPadH;
    const qreal height = KelvFont::lineHeight(kReadoutPoints) + 2 * kReadoutPadV;
    // The readout sits in the plot's top-left corner, 6 pt in and 4 pt down.
    return {kPadL + 6, kPadT + 4, width, height};
}

// MARK: Dragging

void CurveChartCanvas::dragChanged(QPointF pointer) {
    const Geometry g = chartGeometry();
    // Picking runs on every change while nothing is held, so a drag that
    // starts beside the points picks one up on the way.
    if (!dragging_) {
        dragging_ = pick(input_.points, g, pointer);
        // Repaints at once so the picked handle grows even before the owner sends new input.
        if (dragging_) update();
    }
    if (!dragging_) return;
    // A copy of the points is edited and sent out; input_ stays as it is until the owner calls
    // setInput.
    std::vector<CurvePoint> moved = input_.points;
    const auto it =
        std::find_if(moved.begin(), moved.end(), [&](const CurvePoint& point) { return point.id == *dragging_; });
    if (it == moved.end()) return;
    it->temperature = g.dragTemperature(pointer.x());
    it->speedPercent = clampUnit(g.dragFraction(pointer.y()));
    // false marks an unfinished drag. The points go out unsorted, so the held point can pass a
    // neighbour without the list reordering under the pointer.
    onUpdatePoints_(moved, false);
}

void CurveChartCanvas::dragEnded() {
    if (!dragging_) return;
    dragging_.reset();
    update();
    // The final report is sorted and marked true. It is built from input_, meaning the points as
    // last set by the owner.
    onUpdatePoints_(sortedByTemperature(input_.points), true);
}

void CurveChartCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Every press starts a gesture of its own.
    held_ = true;
    // Clearing the pick makes dragChanged pick afresh for this press.
    dragging_.reset();
    dragChanged(event->position());
}

void CurveChartCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (held_) dragChanged(event->position());
}

void CurveChartCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // Releases of other buttons, or ones with no press of this widget's before them, are ignored.
    if (event->button() != Qt::LeftButton || !held_) return;
    held_ = false;
    dragEnded();
}

void CurveChartCanvas::hideEvent(QHideEvent* event) {
    // Hidden mid-drag, the release never comes: the drag ends here.
    if (held_) {
        held_ = false;
        dragEnded();
    }
    QWidget::hideEvent(event);
}

void CurveChartCanvas::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can change the colour scheme; the backdrop key holds the scheme's colours,
    // so the next paint builds a fresh picture.
    if (event->type() == QEvent::PaletteChange) update();
}

// MARK: Drawing

QPixmap CurveChartCanvas::backdrop(qreal ratio) const {
    const ColorScheme scheme = colorSchemeOf(*this);
    // Kept with the other pictures, so each screen's ratio keeps its own.
    const QString key = QStringLiteral("kelvane.curveChartBackdrop/%1x%2@%3/%4/%5/%6")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(input_.failsafeTempC)
                            .arg(secondaryColor(scheme).rgba(), 0, 16)
                            .arg(systemRed(scheme).rgba(), 0, 16);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        // The picture has device pixels (440 × 220 at ratio 2 gives 880 × 440), and the ratio set
        // on it lets paintBackdrop draw in widget coordinates.
        picture = QPixmap(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paintBackdrop(painter);
        painter.end();
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

void CurveChartCanvas::paintBackdrop(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry g = chartGeometry();
    const ColorScheme scheme = colorSchemeOf(*this);
    const QColor labels = secondaryColor(scheme);
    const GridOpacity grid = gridOpacity(scheme);

    // Dashed lines at 0, 50 and 100 %, each labelled 15 pt left of the plot.
    for (double fraction : {0.0, 0.5, 1.0}) {
        const double y = g.y(fraction);
        painter.setPen(dashedPen(atOpacity(gray(), grid.horizontal), 0.7, 3, 3));
        painter.drawLine(QPointF(kPadL, y), QPointF(g.plotRight(), y));
        painter.setPen(labels);
        drawCentred(painter, QPointF(kPadL - 15, y), NumberFormat::whole(fraction * 100) + QStringLiteral("%"),
                    kGridLabelPoints, QFont::Normal);
    }
    // Solid lines at 40, 60, 80 and 100°, labelled 7 pt above the widget's bottom edge.
    for (double temperature : {40.0, 60.0, 80.0, 100.0}) {
        const double x = g.x(temperature);
        painter.setPen(solidPen(atOpacity(gray(), grid.vertical), 0.6));
        painter.drawLine(QPointF(x, kPadT), QPointF(x, g.plotBottom()));
        painter.setPen(labels);
        drawCentred(painter, QPointF(x, height() - 7), NumberFormat::whole(temperature) + QStringLiteral("°"),
                    kGridLabelPoints, QFont::Normal);
    }

    if (hasFailsafeLine()) {
        const double x = g.x(input_.failsafeTempC);
        painter.setPen(dashedPen(atOpacity(systemRed(scheme), 0.5), 1, 4, 3));
        painter.drawLine(QPointF(x, kPadT), QPointF(x, g.plotBottom()));
    }
}

QColor CurveChartCanvas::areaFillAt(double y) const {
    const Geometry g = chartGeometry();
    // down runs from 0 at the plot's top to 1 at its bottom, so opacity falls linearly from 0.28
    // to 0.02; halfway down it is 0.15.
    const double down = clampUnit((y - kPadT) / (g.plotBottom() - kPadT));
    return atOpacity(input_.accent, kAreaTopOpacity + (kAreaBottomOpacity - kAreaTopOpacity) * down);
}

void CurveChartCanvas::paintFailsafeLabel(QPainter& painter) const {
    const std::optional<QRectF> label = failsafeLabelRect();
    if (!label) return;
    const ColorScheme scheme = colorSchemeOf(*this);
    // Read against what lies under it: the area's fill where there is a
    // curve (at its strongest, the label's top), over the surface's cards.
    const QColor under = input_.points.empty() ? QColor() : areaFillAt(label->top());
    painter.setPen(input_.surface.textColor(atOpacity(systemRed(scheme), 0.85), scheme, under));
    KelvFont::drawText(painter, *label, Qt::AlignCenter, failsafeLabel(input_.failsafeTempC, input_.language),
                       kLimitLabelPoints, QFont::DemiBold, KelvFont::Design::monospaced);
}

void CurveChartCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The backdrop goes first, so everything drawn after lies over the grid and the failsafe line.
    painter.drawPixmap(QPointF(0, 0), backdrop(paintingRatio(painter)));
    // With no points there is no curve to draw, only the failsafe label over the backdrop.
    if (input_.points.empty()) {
        paintFailsafeLabel(painter);
        return;
    }

    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry g = chartGeometry();
    const QColor accent = input_.accent;
    const std::vector<CurvePoint> sorted = sortedByTemperature(input_.points);

    // The curve runs flat from the plot's left edge to the first point and
    // from the last point to the right edge.
    QPainterPath curve;
    // The curve starts at the plot's left edge at the height of the coolest point.
    curve.moveTo(kPadL, g.y(sorted.front().speedPercent));
    for (const CurvePoint& point : sorted) curve.lineTo(g.at(point));
    curve.lineTo(g.plotRight(), g.y(sorted.back().speedPercent));

    QPainterPath area = curve;
    area.lineTo(g.plotRight(), g.plotBottom());
    area.lineTo(kPadL, g.plotBottom());
    area.closeSubpath();
    // A vertical gradient, with stops taken from areaFillAt at the plot's top and bottom.
    QLinearGradient shade(QPointF(0, kPadT), QPointF(0, g.plotBottom()));
    shade.setColorAt(0, areaFillAt(kPadT));
    shade.setColorAt(1, areaFillAt(g.plotBottom()));
    // The curve is stroked over the area's slanted edge: the area needs no antialiasing of its own.
    fillPathBanded(painter, area, shade);
    // On the fill, not under it: a fill laid over the label would wash it out.
    paintFailsafeLabel(painter);

    painter.strokePath(curve, QPen(accent, 2.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    if (const std::optional<QPointF> marker = operatingPoint()) {
        const QColor tint = temperatureColor(input_.currentTemp);
        // A dashed drop line from the operating point to the plot's bottom marks the current
        // temperature.
        painter.setPen(dashedPen(atOpacity(tint, 0.35), 1, 2, 2));
        painter.drawLine(*marker, QPointF(marker->x(), g.plotBottom()));
        paintCachedCircle(painter, *marker, kHaloRadius, atOpacity(tint, 0.26));
        paintCachedCircle(painter, *marker, 4, tint);
    }

    // Handles are drawn last of the curve's parts, so they lie over the curve and the operating
    // point. The held one also gets a dashed crosshair across the plot.
    for (const CurvePoint& point : sorted) {
        const QPointF at = g.at(point);
        const bool dragged = dragging_ && point.id == *dragging_;
        if (dragged) {
            painter.setPen(dashedPen(atOpacity(accent, 0.35), 0.8, 2, 2));
            painter.drawLine(QPointF(kPadL, at.y()), QPointF(g.plotRight(), at.y()));
            painter.drawLine(QPointF(at.x(), kPadT), QPointF(at.x(), g.plotBottom()));
        }
        paintCachedCircle(painter, at, dragged ? kDraggedHandleRadius : kHandleRadius, Qt::white, accent,
                          dragged ? kDraggedHandleRing : kHandleRing);
    }

    const QRectF readout = readoutRect();
    if (!readout.isEmpty()) {
        // The readout is drawn last, over the handles, as white text on an accent capsule.
        painter.fillPath(capsule(readout), accent);
        painter.setPen(Qt::white);
        KelvFont::drawText(painter, readout, Qt::AlignCenter, shownReadout(), kReadoutPoints, QFont::Bold,
                           KelvFont::Design::monospaced);
    }
}

}  // namespace kelvane
