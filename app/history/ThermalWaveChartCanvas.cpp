/*
 * Draws a temperature history as a wave chart and maps the pointer to a sample. Each paint asks
 * the source for an Input, derives a WaveLayout (the scale) and a Plot (the area inside the
 * paddings), then draws three layers. The grid and time labels go into staticLayer_. A copy of
 * that layer, plus the speed dashes, shaded areas, lines and dots, goes into backdrop_. On top,
 * straight onto the widget, comes the hover marker and badge or the placeholder note. Each cached
 * layer is redrawn only when its key changes. The last paint's points and layout are kept so
 * mouseMoveEvent hit-tests against what is on screen.
 */
#include "history/ThermalWaveChartCanvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>

#include "history/HistoryDrawing.hpp"
#include "text/L10n.hpp"
#include "text/NumberFormat.hpp"
#include "theme/CachedShape.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

// Keeps a ratio inside [0, 1], so times and values outside the scale land on the plot's edge
// rather than beyond it.
double clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// A point is drawn, hovered or counted only when both its time and its mean temperature are
// finite; minTemp, maxTemp and avgRPM are checked separately where they are used.
bool drawable(const ThermalChartPoint& point) {
    return std::isfinite(point.timestamp) && std::isfinite(point.avgTemp);
}

// A temperature with one decimal and a degree sign, or "--".
void drawCircle(QPainter& painter, QPointF centre, qreal diameter, const QColor& fill, const QColor& ring,
                qreal ringWidth) {
    // Fills a circle of `diameter` centred on `centre`, and strokes its outline only when
    // ringWidth is positive; the hover halo passes 0 to get a fill alone.
    const QRectF box(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    QPainterPath circle;
    circle.addEllipse(box);
    painter.fillPath(circle, fill);
    if (ringWidth > 0) painter.strokePath(circle, QPen(ring, ringWidth));
}

// Text styles for the axis labels, the hover badge and the placeholder note; the first two are
// monospaced so digits keep one width.
const TextStyle kAxisStyle{8.8, QFont::Normal, KelvFont::Design::monospaced};
const TextStyle kBadgeStyle{9.5, QFont::DemiBold, KelvFont::Design::monospaced};
const TextStyle kPlaceholderStyle{10.5};
// Size of the clock symbol in the placeholder; it counts in both the content width and the content
// height of the capsule.
constexpr qreal kPlaceholderSymbolPoints = 10;

}  // namespace

// Spreads the window from windowStart to windowStart + duration across the plot width, starting at
// padL. With windowStart 0, duration 86400 and width 400, a timestamp of 43200 lands at 32 + 200 =
// 232.
qreal ThermalWaveChartCanvas::Plot::x(double timestamp, const WaveLayout& layout) const {
    return padL + width * clamp01((timestamp - layout.windowStart) / layout.duration);
}

// Maps yMin to the plot's bottom and yMax to padT, inverted because screen y grows downward. With
// yMin 40, yMax 80 and height 100, 60 °C lands at 14 + 100 × 0.5 = 64. makeWaveLayout keeps yMax
// at least 30 above yMin, so the division never meets zero.
qreal ThermalWaveChartCanvas::Plot::y(double celsius, const WaveLayout& layout) const {
    return padT + height * (1 - clamp01((celsius - layout.yMin) / (layout.yMax - layout.yMin)));
}

// Speed runs from 0 at the bottom to rpmCeiling at the top; makeWaveLayout keeps the ceiling at
// 5000 or more, and anything faster is clamped to padT.
qreal ThermalWaveChartCanvas::Plot::yRPM(double rpm, const WaveLayout& layout) const {
    return padT + height * (1 - clamp01(rpm / layout.rpmCeiling));
}

ThermalWaveChartCanvas::ThermalWaveChartCanvas(Source source, QWidget* parent)
    : HistoryCanvas(parent), source_(std::move(source)) {}

// Derives the scale from the points' extremes, rounded to multiples of 5 with a margin. A lowest
// minTemp of 47.3 gives floor(43.3 / 5) × 5 = 40, inside [20, 40], so yMin = 40. A highest maxTemp
// of 72.1 gives ceil(77.1 / 5) × 5 = 80. That clears yMin + 30 = 70 and 65 and stays under 100, so
// yMax = 80. With no finite values, the defaults 35 and 90 give yMin 30 and yMax 90.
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
    // yMin is capped at 40, so yMin + 30 is at most 70, and the cap of 100 on yMax still leaves a
    // range at least 30 wide.
    layout.yMin = std::max(std::min(std::floor((lowest - 4) / 5) * 5, 40.0), 20.0);
    double yMax = std::isfinite(highest) ? std::ceil((highest + 5) / 5) * 5 : 90;
    yMax = std::max(yMax, layout.yMin + 30);
    yMax = std::max(yMax, 65.0);
    layout.yMax = std::min(yMax, 100.0);
    layout.maxRPMObserved = std::isfinite(fastest) ? fastest : 0;
    const double reference = std::isfinite(maxReferenceRPM) ? maxReferenceRPM : 0;
    // The speed scale tops out at the largest of the reference, the fastest observed speed and
    // 5000, so the observed line never runs off the top; a non-finite reference counts as 0.
    layout.rpmCeiling = std::max({reference, layout.maxRPMObserved, 5000.0});
    return layout;
}

// Subtracts the paddings and keeps at least 1 in each direction, so a view smaller than its
// paddings still gives a positive plot for the mappings above.
ThermalWaveChartCanvas::Plot ThermalWaveChartCanvas::plotFor(QSizeF size) {
    return Plot{std::max<qreal>(size.width() - padL - padR, 1), std::max<qreal>(size.height() - padT - padB, 1)};
}

// Example: A; then B, whose temperature is NaN; then C; then D, which breaks from the previous
// point, gives [A], [C], [D]. A run is pushed only when it is non-empty, so leading or repeated
// non-drawable points make no empty run.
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

// Returns an index into `points` itself, non-drawable points included, so drawOverlay can index
// the same vector; the distance is measured along x only.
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
    // The seven-day range shows the day as well as the time, since its points span several days;
    // the other ranges show hour and minute only.
    const QString time =
        range == ThermalHistoryRange::sevenDays ? history::dayTime(point.timestamp) : history::hourMinute(point.timestamp);
    QString text = time + QStringLiteral(" · ") + history::degrees(point.avgTemp) + QStringLiteral(" (") +
                   l10n.t(QStringLiteral("峰"), QStringLiteral("Pk")) + history::degrees(point.maxTemp) +
                   QStringLiteral(")");
    // Speed is added only when it is finite and above 10, the same threshold Look uses to show the
    // speed line.
    if (std::isfinite(point.avgRPM) && point.avgRPM > 10)
        text += QStringLiteral(" · ") + NumberFormat::whole(point.avgRPM) + QStringLiteral(" RPM");
    return text;
}

// Keeps the badge centre at least 115 right of padL and 115 left of width − padR, so a badge up to
// 230 wide stays inside. In a 520-wide view, a pointer at x 40 gives 147 and one at 500 gives 395;
// y 10 puts it in the top padding.
QPointF ThermalWaveChartCanvas::hoverBadgeCentre(qreal pointX, qreal width) {
    return QPointF(std::min(std::max(pointX, padL + 115), width - padR - 115), 10);
}

QString ThermalWaveChartCanvas::placeholderText(AppLanguage language) {
    return L10n(language).t(QStringLiteral("正在持续记录本机温度历史（每分钟自动聚合）"),
                            QStringLiteral("Recording thermal history every minute…"));
}

// The colours of one drawing.
struct ThermalWaveChartCanvas::Look {
    ColorScheme systemScheme;
    QColor secondary;
    // Outline of the dots: near-black on the pure black surface, near-opaque white otherwise.
    QColor ring;
    bool pureBlack;
    // The speed line and the hover speed dot are drawn only when the overlay is on and some speed
    // exceeded 10.
    bool speedShown;

    Look(const Input& in, const WaveLayout& layout, ColorScheme system)
        : systemScheme(system),
          secondary(secondaryColor(in.surface.effectiveScheme(system))),
          ring(in.surface == AppearanceSurface::pureBlack ? srgb(0.08, 0.08, 0.1) : atOpacity(Qt::white, 0.92)),
          pureBlack(in.surface == AppearanceSurface::pureBlack),
          speedShown(in.showRPMOverlay && layout.maxRPMObserved > 10) {}
};

// What the backdrop was drawn from: the same again draws the same pixels.
struct ThermalWaveChartCanvas::BackdropKey {
    // The whole point list is part of the key, so any changed point redraws the backdrop, while
    // hovering over unchanged points reuses it.
    std::vector<ThermalChartPoint> points;
    ThermalHistoryRange range;
    bool showRPMOverlay;
    double maxReferenceRPM;
    QRgb accent;
    int surface;
    AppLanguage language;
    double windowStart;
    QSize size;
    qreal ratio;
    ColorScheme systemScheme;
    bool operator==(const BackdropKey&) const = default;
};

// What the grid and labels were drawn from.
struct ThermalWaveChartCanvas::StaticKey {
    // Only what the grid and labels depend on: new samples that keep the scale and the window
    // start leave this layer as it is.
    double yMin;
    double yMax;
    double windowStart;
    ThermalHistoryRange range;
    AppLanguage language;
    // The secondary colour is kept resolved, so a surface or system-scheme change that alters it
    // redraws the grid.
    QRgb secondary;
    QSize size;
    qreal ratio;
    bool operator==(const StaticKey&) const = default;
};

// Defined here, where BackdropKey and StaticKey are complete types, so the unique_ptr members can
// destroy them.
ThermalWaveChartCanvas::~ThermalWaveChartCanvas() = default;

void ThermalWaveChartCanvas::paintEvent(QPaintEvent*) {
    // Without a source, the chart draws a default Input: no points, so the placeholder shows.
    Input in = source_ ? source_() : Input{};
    const WaveLayout layout = makeWaveLayout(in.points, in.range, in.maxReferenceRPM, in.now);
    const Plot plot = plotFor(size());
    const Look look(in, layout, colorSchemeOf(*this));

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(contentOpacity());
    // The grid, labels, lines and dots change with the history, not with the
    // pointer: while the query gives the same points they are drawn once and
    // copied, and a hover paints only its marker and badge.
    const qreal ratio = paintingRatio(painter);
    // The pixel ratio is part of both keys, so moving to a screen with another ratio redraws at
    // that resolution.
    BackdropKey key{in.points,          in.range,  in.showRPMOverlay, in.maxReferenceRPM, in.accent.rgba(),
                    in.surface.caseNumber(), in.language, layout.windowStart, size(), ratio, look.systemScheme};
    if (!backdropKey_ || !(*backdropKey_ == key)) {
        // The grid and labels change with the scale and the minute, not with
        // every sample: kept apart, they are the backdrop's first pixels.
        const StaticKey staticKey{layout.yMin, layout.yMax, layout.windowStart, in.range,
                                  in.language, look.secondary.rgba(), size(), ratio};
        if (!staticKey_ || !(*staticKey_ == staticKey)) {
            // The layer is sized in device pixels and tagged with the ratio, so it draws at the
            // widget's logical size at full resolution.
            staticLayer_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            staticLayer_.setDevicePixelRatio(ratio);
            staticLayer_.fill(Qt::transparent);
            QPainter staticPainter(&staticLayer_);
            staticPainter.setRenderHint(QPainter::Antialiasing);
            drawGrid(staticPainter, in, layout, plot, look);
            staticKey_ = std::make_unique<StaticKey>(staticKey);
        }
        // The same buffer from paint to paint: a new one of this size costs more than its drawing.
        if (backdrop_.size() != staticLayer_.size() || backdrop_.devicePixelRatio() != ratio) {
            backdrop_ = QImage(staticLayer_.size(), QImage::Format_ARGB32_Premultiplied);
            backdrop_.setDevicePixelRatio(ratio);
        }
        // The raw copy relies on backdrop_ having staticLayer_'s size and format, which the
        // reallocation above ensures; it overwrites the whole previous backdrop, so no fill is
        // needed.
        std::memcpy(backdrop_.bits(), staticLayer_.constBits(), static_cast<std::size_t>(staticLayer_.sizeInBytes()));
        QPainter backdropPainter(&backdrop_);
        backdropPainter.setRenderHint(QPainter::Antialiasing);
        drawBackdrop(backdropPainter, in, layout, plot, look);
        // Stored only after drawing; the image is reused until a paint brings a different key.
        backdropKey_ = std::make_unique<BackdropKey>(std::move(key));
    }
    painter.drawImage(QPointF(0, 0), backdrop_);
    // The overlay is drawn on every paint, directly on the widget, so a hover change costs one
    // image copy plus the marker.
    drawOverlay(painter, in, layout, plot, look);
    // Kept after drawing so the next mouse move tests the positions just painted; `in` is not read
    // after this.
    drawnPoints_ = std::move(in.points);
    drawnLayout_ = layout;
}

// The grid (the lowest, middle and highest temperature) and the time labels.
void ThermalWaveChartCanvas::drawGrid(QPainter& painter, const Input& in, const WaveLayout& layout, const Plot& plot,
                                      const Look& look) {
    // 1. Grid: the lowest, middle and highest temperature.
    const double middle = NumberFormat::roundedHalfAway((layout.yMin + layout.yMax) / 2);
    for (double value : {layout.yMin, middle, layout.yMax}) {
        const qreal y = plot.y(value, layout);
        painter.setPen(QPen(atOpacity(look.secondary, 0.16), 0.7, Qt::SolidLine, Qt::FlatCap));
        // Each grid line is dashed 3 on, 3 off across the plot width; its label ends 5 left of
        // padL, inside the left padding.
        painter.drawLines(history::dashSegments(QPolygonF({QPointF(padL, y), QPointF(padL + plot.width, y)}), 3, 3));
        history::drawAnchored(painter, kAxisStyle, NumberFormat::whole(value) + QStringLiteral("°"),
                              QPointF(padL - 5, y), history::Anchor::trailing, look.secondary);
    }

    // 2. Time labels.
    history::drawTimeLabels(painter, padL, plot.width, plot.bottom() + 11, layout.windowStart, in.range,
                            L10n(in.language), look.secondary);
}

// Over the grid: the speed line under the temperature, and the temperature.
void ThermalWaveChartCanvas::drawBackdrop(QPainter& painter, const Input& in, const WaveLayout& layout,
                                          const Plot& plot, const Look& look) {
    // The speed and temperature lines share these runs, so both break at the same gaps.
    const auto runs = splitSegments(in.points);

    // 3. Fan speed, under the temperature.
    history::LineLayer layer(lineBuffer_, painter, size());
    if (look.speedShown) {
        QVector<QLineF> dashes;
        for (const auto& run : runs) {
            // A run of one point has no segment to dash.
            if (run.size() < 2) continue;
            // A speed that is not finite is no data: the dashes stop there.
            QPolygonF line;
            const auto flush = [&] {
                dashes += history::dashSegments(line, 3.5, 3);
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
        // All dashes go through one LineLayer call with one colour and width; the opacity is 0.55
        // on pure black and 0.44 otherwise.
        layer.drawLines(dashes, atOpacity(look.secondary, look.pureBlack ? 0.55 : 0.44), 1.25);
    }

    // 4. Temperature, run by run: area, line, dots.
    QLinearGradient shade(QPointF(0, padT), QPointF(0, plot.bottom()));
    // The gradient fades the accent from 0.18 (0.28 on pure black) at padT to 0.01 at the plot's
    // bottom, the same for every run.
    shade.setColorAt(0, atOpacity(in.accent, look.pureBlack ? 0.28 : 0.18));
    shade.setColorAt(1, atOpacity(in.accent, 0.01));
    // Runs never overlap, so all areas, then all lines, then all dots draw
    // what run after run would.
    std::vector<QPolygonF> lines;
    for (const auto& run : runs) {
        // A line is added for every run, one-point runs included, before the size check, so
        // lines[r] stays aligned with runs[r] for the dots below.
        QPolygonF& line = lines.emplace_back();
        for (const auto& point : run) line << QPointF(plot.x(point.timestamp, layout), plot.y(point.avgTemp, layout));
        // A single point has no area but still gets its dot.
        if (line.size() < 2) continue;
        QPainterPath area;
        area.addPolygon(line);
        // The area closes down to the plot's bottom under the last point and the first point.
        area.lineTo(line.back().x(), plot.bottom());
        area.lineTo(line.front().x(), plot.bottom());
        area.closeSubpath();
        painter.fillPath(area, shade);
    }
    // Segment by segment: every corner lies under its point's dot, so the
    // joins and caps never show.
    QVector<QLineF> segments;
    for (const QPolygonF& line : lines)
        for (qsizetype i = 1; i < line.size(); ++i) segments.append(QLineF(line[i - 1], line[i]));
    // One call draws every segment of every run at 0.92 opacity, width 1.85.
    layer.drawLines(segments, atOpacity(in.accent, 0.92), 1.85);
    // Each point gets a dot coloured by its own mean temperature, drawn after all lines so the
    // dots sit on top.
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (std::size_t i = 0; i < runs[r].size(); ++i)
            dots_.draw(painter, lines[r][static_cast<qsizetype>(i)], 4.3, temperatureColor(runs[r][i].avgTemp),
                       look.ring, 0.8);
}

// The hovered point's marker and badge, or the note while there is at most one point.
void ThermalWaveChartCanvas::drawOverlay(QPainter& painter, const Input& in, const WaveLayout& layout,
                                         const Plot& plot, const Look& look) {
    // 5. The hovered point; an index a newer series no longer has is no hover.
    const ThermalChartPoint* hovered = nullptr;
    // The hover index comes from an earlier paint's points, so it counts only while it is in range
    // and that point is drawable.
    if (const std::optional<int> index = hoverIndex();
        index && *index < static_cast<int>(in.points.size()) && drawable(in.points[static_cast<std::size_t>(*index)]))
        hovered = &in.points[static_cast<std::size_t>(*index)];
    if (hovered) {
        const qreal x = plot.x(hovered->timestamp, layout);
        const QColor color = temperatureColor(hovered->avgTemp);
        painter.setPen(QPen(atOpacity(in.accent, 0.45), 1));
        painter.drawLine(QPointF(x, padT), QPointF(x, plot.bottom()));
        // The speed dot appears only when the speed line is shown and this point has a finite
        // speed.
        if (look.speedShown && std::isfinite(hovered->avgRPM))
            drawCircle(painter, QPointF(x, plot.yRPM(hovered->avgRPM, layout)), 6, look.secondary, look.ring, 1);
        const QPointF at(x, plot.y(hovered->avgTemp, layout));
        // A translucent halo 13 across sits under a solid dot 7.6 across with a white ring.
        drawCircle(painter, at, 13, atOpacity(color, 0.24), QColor(), 0);
        drawCircle(painter, at, 7.6, color, Qt::white, 1.2);

        history::CapsuleLabel badge;
        badge.text = hoverBadgeText(*hovered, in.range, in.language);
        badge.style = kBadgeStyle;
        // The badge's text colour and outline follow the hovered point's temperature colour, the
        // text adjusted by the surface.
        badge.textColor = in.surface.textColor(color, look.systemScheme);
        badge.marginH = 8;
        badge.marginV = 3;
        badge.fill = in.surface.elevatedCardFill(look.systemScheme);
        badge.outline = atOpacity(color, 0.42);
        badge.outlineWidth = 0.8;
        badge.draw(painter, hoverBadgeCentre(x, width()));
        // While a point is hovered, the placeholder is never drawn.
        return;
    }

    // 6. With at most one point, a note that the history is being recorded.
    if (std::count_if(in.points.begin(), in.points.end(), drawable) > 1) return;
    const QString text = placeholderText(in.language);
    const qreal spacing = 5;
    const qreal contentWidth = kPlaceholderSymbolPoints + spacing + kPlaceholderStyle.width(text);
    const qreal contentHeight = std::max(kPlaceholderSymbolPoints, kPlaceholderStyle.lineHeight());
    const QPointF centre(padL + plot.width / 2, padT + plot.height / 2);
    // The capsule pads the symbol and text by 10 on each side and by 4 above and below, centred on
    // the plot.
    const QRectF shape(centre.x() - contentWidth / 2 - 10, centre.y() - contentHeight / 2 - 4, contentWidth + 20,
                       contentHeight + 8);
    const QPainterPath outline = capsule(shape);
    painter.fillPath(outline, in.surface.elevatedCardFill(look.systemScheme));
    painter.strokePath(outline, QPen(in.surface.cardBorder(look.systemScheme), 0.7));
    const qreal left = shape.left() + 10;
    Symbols::draw(painter, "clock", QPointF(left + kPlaceholderSymbolPoints / 2, centre.y()),
                  kPlaceholderSymbolPoints, look.secondary);
    painter.setPen(look.secondary);
    kPlaceholderStyle.draw(painter,
                           QRectF(left + kPlaceholderSymbolPoints + spacing, centre.y() - contentHeight / 2,
                                  kPlaceholderStyle.width(text), contentHeight),
                           text);
}

void ThermalWaveChartCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Uses the last paint's points and layout with the current size, so the hover follows what is
    // on screen until the next paint.
    setHoverIndex(nearestPointIndex(drawnPoints_, event->position().x(), drawnLayout_, plotFor(size())));
    QWidget::mouseMoveEvent(event);
}

}  // namespace kelvane
