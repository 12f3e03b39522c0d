#include "history/ThermalWaveChartCanvas.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "history/HistoryDrawing.hpp"
#include "state/L10n.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/NumberFormat.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

double clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

bool drawable(const ThermalChartPoint& point) {
    return std::isfinite(point.timestamp) && std::isfinite(point.avgTemp);
}

// A temperature with one decimal and a degree sign, or "--".
QString degrees(double celsius) {
    return std::isfinite(celsius) ? NumberFormat::oneDecimal(celsius) + QStringLiteral("°") : NumberFormat::kNoValue;
}

// Lines drawn one by one with flat caps take the painter's fast path.
QPen segmentPen(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

void drawCircle(QPainter& painter, QPointF centre, qreal diameter, const QColor& fill, const QColor& ring,
                qreal ringWidth) {
    const QRectF box(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    QPainterPath circle;
    circle.addEllipse(box);
    painter.fillPath(circle, fill);
    if (ringWidth > 0) painter.strokePath(circle, QPen(ring, ringWidth));
}

// A point's dot with its ring, as two discs: the ring's, then the fill's
// inside it. Filling two discs costs half of filling and stroking a circle,
// and a chart has up to 84 dots.
void drawDot(QPainter& painter, QPointF centre, const QColor& fill, const QColor& ring) {
    constexpr qreal radius = 4.3 / 2;
    constexpr qreal ringWidth = 0.8;
    painter.setBrush(ring);
    painter.drawEllipse(centre, radius + ringWidth / 2, radius + ringWidth / 2);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius - ringWidth / 2, radius - ringWidth / 2);
}

const history::TextStyle kAxisStyle{8.8, QFont::Normal, KelvFont::Design::monospaced};
const history::TextStyle kBadgeStyle{9.5, QFont::DemiBold, KelvFont::Design::monospaced};
const history::TextStyle kPlaceholderStyle{10.5};
constexpr qreal kPlaceholderSymbolPoints = 10;

}  // namespace

qreal ThermalWaveChartCanvas::Plot::x(double timestamp, const WaveLayout& layout) const {
    return padL + width * clamp01((timestamp - layout.windowStart) / layout.duration);
}

qreal ThermalWaveChartCanvas::Plot::y(double celsius, const WaveLayout& layout) const {
    return padT + height * (1 - clamp01((celsius - layout.yMin) / (layout.yMax - layout.yMin)));
}

qreal ThermalWaveChartCanvas::Plot::yRPM(double rpm, const WaveLayout& layout) const {
    return padT + height * (1 - clamp01(rpm / layout.rpmCeiling));
}

ThermalWaveChartCanvas::ThermalWaveChartCanvas(Source source, QWidget* parent)
    : HistoryCanvas(parent), source_(std::move(source)) {}

ThermalWaveChartCanvas::WaveLayout ThermalWaveChartCanvas::makeWaveLayout(
    const std::vector<ThermalChartPoint>& points, ThermalHistoryRange range, double maxReferenceRPM, TimePoint now) {
    WaveLayout layout;
    layout.duration = durationSeconds(range);
    layout.windowStart = history::windowStart(range, now);

    // Values that are not finite are no data and set no scale.
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    double fastest = -std::numeric_limits<double>::infinity();
    for (const auto& point : points) {
        if (std::isfinite(point.minTemp)) lowest = std::min(lowest, point.minTemp);
        if (std::isfinite(point.maxTemp)) highest = std::max(highest, point.maxTemp);
        if (std::isfinite(point.avgRPM)) fastest = std::max(fastest, point.avgRPM);
    }
    if (!std::isfinite(lowest)) lowest = 35;
    layout.yMin = std::max(std::min(std::floor((lowest - 4) / 5) * 5, 40.0), 20.0);
    double yMax = std::isfinite(highest) ? std::ceil((highest + 5) / 5) * 5 : 90;
    yMax = std::max(yMax, layout.yMin + 30);
    yMax = std::max(yMax, 65.0);
    layout.yMax = std::min(yMax, 100.0);
    layout.maxRPMObserved = std::isfinite(fastest) ? fastest : 0;
    const double reference = std::isfinite(maxReferenceRPM) ? maxReferenceRPM : 0;
    layout.rpmCeiling = std::max({reference, layout.maxRPMObserved, 5000.0});
    return layout;
}

ThermalWaveChartCanvas::Plot ThermalWaveChartCanvas::plotFor(QSizeF size) {
    return Plot{std::max<qreal>(size.width() - padL - padR, 1), std::max<qreal>(size.height() - padT - padB, 1)};
}

std::vector<std::vector<ThermalChartPoint>> ThermalWaveChartCanvas::splitSegments(
    const std::vector<ThermalChartPoint>& points) {
    std::vector<std::vector<ThermalChartPoint>> runs;
    std::vector<ThermalChartPoint> current;
    bool gapBefore = false;
    for (const auto& point : points) {
        if (!drawable(point)) {
            gapBefore = true;
            continue;
        }
        if ((point.breaksFromPrevious || gapBefore) && !current.empty()) {
            runs.push_back(std::move(current));
            current.clear();
        }
        current.push_back(point);
        gapBefore = false;
    }
    if (!current.empty()) runs.push_back(std::move(current));
    return runs;
}

std::optional<int> ThermalWaveChartCanvas::nearestPointIndex(const std::vector<ThermalChartPoint>& points, qreal x,
                                                             const WaveLayout& layout, const Plot& plot) {
    std::optional<int> nearest;
    qreal nearestDistance = kHoverReach;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!drawable(points[i])) continue;
        const qreal distance = std::fabs(plot.x(points[i].timestamp, layout) - x);
        // Strictly nearer: the earlier point keeps a tie, and kHoverReach itself is too far.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

QString ThermalWaveChartCanvas::hoverBadgeText(const ThermalChartPoint& point, ThermalHistoryRange range,
                                               AppLanguage language) {
    const L10n l10n(language);
    const QString time =
        range == ThermalHistoryRange::sevenDays ? history::dayTime(point.timestamp) : history::hourMinute(point.timestamp);
    QString text = time + QStringLiteral(" · ") + degrees(point.avgTemp) + QStringLiteral(" (") +
                   l10n.t(QStringLiteral("峰"), QStringLiteral("Pk")) + degrees(point.maxTemp) + QStringLiteral(")");
    if (std::isfinite(point.avgRPM) && point.avgRPM > 10)
        text += QStringLiteral(" · ") + NumberFormat::whole(point.avgRPM) + QStringLiteral(" RPM");
    return text;
}

QPointF ThermalWaveChartCanvas::hoverBadgeCentre(qreal pointX, qreal width) {
    return QPointF(std::min(std::max(pointX, padL + 115), width - padR - 115), 10);
}

QString ThermalWaveChartCanvas::placeholderText(AppLanguage language) {
    return L10n(language).t(QStringLiteral("正在持续记录本机温度历史（每分钟自动聚合）"),
                            QStringLiteral("Recording thermal history every minute…"));
}

void ThermalWaveChartCanvas::paintEvent(QPaintEvent*) {
    const Input in = source_ ? source_() : Input{};
    const WaveLayout layout = makeWaveLayout(in.points, in.range, in.maxReferenceRPM, in.now);
    const Plot plot = plotFor(size());
    drawnPoints_ = in.points;
    drawnLayout_ = layout;

    const ColorScheme systemScheme = colorSchemeOf(*this);
    const ColorScheme scheme = in.surface.effectiveScheme(systemScheme);
    const QColor secondary = secondaryColor(scheme);
    const bool pureBlack = in.surface == AppearanceSurface::pureBlack;
    const QColor ring = pureBlack ? srgb(0.08, 0.08, 0.1) : atOpacity(Qt::white, 0.92);
    const L10n l10n(in.language);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(contentOpacity());

    // 1. Grid: the lowest, middle and highest temperature.
    const double middle = NumberFormat::roundedHalfAway((layout.yMin + layout.yMax) / 2);
    for (double value : {layout.yMin, middle, layout.yMax}) {
        const qreal y = plot.y(value, layout);
        painter.setPen(segmentPen(atOpacity(secondary, 0.16), 0.7));
        painter.drawLines(history::dashSegments(QPolygonF({QPointF(padL, y), QPointF(padL + plot.width, y)}), 3, 3));
        history::drawAnchored(painter, kAxisStyle, NumberFormat::whole(value) + QStringLiteral("°"),
                              QPointF(padL - 5, y), history::Anchor::trailing, secondary);
    }

    // 2. Time labels.
    history::drawTimeLabels(painter, padL, plot.width, plot.bottom() + 11, layout.windowStart, in.range, l10n,
                            secondary);

    const auto runs = splitSegments(in.points);

    // 3. Fan speed, under the temperature.
    const bool speedShown = in.showRPMOverlay && layout.maxRPMObserved > 10;
    if (speedShown) {
        painter.setPen(segmentPen(atOpacity(secondary, pureBlack ? 0.55 : 0.44), 1.25));
        for (const auto& run : runs) {
            if (run.size() < 2) continue;
            // A speed that is not finite is no data: the dashes stop there.
            QPolygonF line;
            const auto flush = [&] {
                painter.drawLines(history::dashSegments(line, 3.5, 3));
                line.clear();
            };
            for (const auto& point : run) {
                if (!std::isfinite(point.avgRPM)) {
                    flush();
                    continue;
                }
                line << QPointF(plot.x(point.timestamp, layout), plot.yRPM(point.avgRPM, layout));
            }
            flush();
        }
    }

    // 4. Temperature, run by run: area, line, dots.
    QLinearGradient shade(QPointF(0, padT), QPointF(0, plot.bottom()));
    shade.setColorAt(0, atOpacity(in.accent, pureBlack ? 0.28 : 0.18));
    shade.setColorAt(1, atOpacity(in.accent, 0.01));
    for (const auto& run : runs) {
        QPolygonF line;
        for (const auto& point : run) line << QPointF(plot.x(point.timestamp, layout), plot.y(point.avgTemp, layout));
        if (run.size() >= 2) {
            QPainterPath area;
            area.addPolygon(line);
            area.lineTo(line.back().x(), plot.bottom());
            area.lineTo(line.front().x(), plot.bottom());
            area.closeSubpath();
            painter.fillPath(area, shade);
            // Segment by segment: every corner lies under its point's dot, so
            // the joins and caps never show, and a translucent line drawn as
            // one path costs many times more to fill.
            QVector<QLineF> segments;
            for (qsizetype i = 1; i < line.size(); ++i) segments.append(QLineF(line[i - 1], line[i]));
            painter.setPen(segmentPen(atOpacity(in.accent, 0.92), 1.85));
            painter.drawLines(segments);
        }
        painter.setPen(Qt::NoPen);
        for (std::size_t i = 0; i < run.size(); ++i)
            drawDot(painter, line[static_cast<qsizetype>(i)], temperatureColor(run[i].avgTemp), ring);
    }

    // 5. The hovered point; an index a newer series no longer has is no hover.
    const ThermalChartPoint* hovered = nullptr;
    if (const std::optional<int> index = hoverIndex();
        index && *index < static_cast<int>(in.points.size()) && drawable(in.points[static_cast<std::size_t>(*index)]))
        hovered = &in.points[static_cast<std::size_t>(*index)];
    if (hovered) {
        const qreal x = plot.x(hovered->timestamp, layout);
        const QColor color = temperatureColor(hovered->avgTemp);
        painter.setPen(QPen(atOpacity(in.accent, 0.45), 1));
        painter.drawLine(QPointF(x, padT), QPointF(x, plot.bottom()));
        if (speedShown && std::isfinite(hovered->avgRPM))
            drawCircle(painter, QPointF(x, plot.yRPM(hovered->avgRPM, layout)), 6, secondary, ring, 1);
        const QPointF at(x, plot.y(hovered->avgTemp, layout));
        drawCircle(painter, at, 13, atOpacity(color, 0.24), QColor(), 0);
        drawCircle(painter, at, 7.6, color, Qt::white, 1.2);

        history::CapsuleLabel badge;
        badge.text = hoverBadgeText(*hovered, in.range, in.language);
        badge.style = kBadgeStyle;
        badge.textColor = color;
        badge.marginH = 8;
        badge.marginV = 3;
        badge.fill = in.surface.elevatedCardFill(systemScheme);
        badge.outline = atOpacity(color, 0.42);
        badge.outlineWidth = 0.8;
        badge.draw(painter, hoverBadgeCentre(x, width()));
        return;
    }

    // 6. With at most one point, a note that the history is being recorded.
    std::size_t drawn = 0;
    for (const auto& run : runs) drawn += run.size();
    if (drawn > 1) return;
    const QString text = placeholderText(in.language);
    const qreal spacing = 5;
    const qreal contentWidth = kPlaceholderSymbolPoints + spacing + kPlaceholderStyle.width(text);
    const qreal contentHeight = std::max(kPlaceholderSymbolPoints, kPlaceholderStyle.lineHeight());
    const QPointF centre(padL + plot.width / 2, padT + plot.height / 2);
    const QRectF shape(centre.x() - contentWidth / 2 - 10, centre.y() - contentHeight / 2 - 4, contentWidth + 20,
                       contentHeight + 8);
    const QPainterPath outline = capsule(shape);
    painter.fillPath(outline, in.surface.elevatedCardFill(systemScheme));
    painter.strokePath(outline, QPen(in.surface.cardBorder(systemScheme), 0.7));
    const qreal left = shape.left() + 10;
    Symbols::draw(painter, "clock", QPointF(left + kPlaceholderSymbolPoints / 2, centre.y()),
                  kPlaceholderSymbolPoints, secondary);
    painter.setPen(secondary);
    kPlaceholderStyle.draw(painter,
                           QRectF(left + kPlaceholderSymbolPoints + spacing, centre.y() - contentHeight / 2,
                                  kPlaceholderStyle.width(text), contentHeight),
                           text);
}

void ThermalWaveChartCanvas::mouseMoveEvent(QMouseEvent* event) {
    setHoverIndex(nearestPointIndex(drawnPoints_, event->position().x(), drawnLayout_, plotFor(size())));
    QWidget::mouseMoveEvent(event);
}

}  // namespace kelvane
