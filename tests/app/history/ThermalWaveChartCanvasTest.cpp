// The wave chart: its scale, gap runs, the nearest-point hover and its badge,
// and what it draws where, fed through its source.
#include <limits>

#include <QTest>

#include "HistoryTestSupport.hpp"
#include "history/HistoryDrawing.hpp"
#include "history/HistoryTime.hpp"
#include "history/ThermalWaveChartCanvas.hpp"
#include "support/Readings.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane::test {
namespace {

using Wave = ThermalWaveChartCanvas;

ThermalChartPoint point(double timestamp, double average, double highest, double lowest, double rpm = 2000,
                        bool breaks = false) {
    ThermalChartPoint p;
    p.timestamp = timestamp;
    p.endTimestamp = timestamp + 60;
    p.avgTemp = average;
    p.maxTemp = highest;
    p.minTemp = lowest;
    p.avgRPM = rpm;
    p.breaksFromPrevious = breaks;
    return p;
}

TEST(WaveLayout, TemperatureScaleFromTheExtremes) {
    struct Case {
        double lowest, highest, yMin, yMax;
    };
    const Case cases[] = {
        {41.2, 72.3, 35, 80},
        {12, 99, 20, 100},
        {50, 52, 40, 70},   // at least 30 wide
        {30, 40, 25, 65},   // at least up to 65
        {60, 130, 40, 100}, // never above 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lowest << " to " << c.highest);
        const auto layout = Wave::makeWaveLayout({point(0, c.lowest, c.highest, c.lowest)},
                                                 ThermalHistoryRange::oneHour, 6200, kNow);
        EXPECT_DOUBLE_EQ(layout.yMin, c.yMin);
        EXPECT_DOUBLE_EQ(layout.yMax, c.yMax);
    }
    const auto empty = Wave::makeWaveLayout({}, ThermalHistoryRange::oneHour, 6200, kNow);
    EXPECT_DOUBLE_EQ(empty.yMin, 30);
    EXPECT_DOUBLE_EQ(empty.yMax, 90);
    EXPECT_DOUBLE_EQ(empty.maxRPMObserved, 0);
    // Values that are not finite set no scale.
    const auto broken = Wave::makeWaveLayout({point(0, 50, nan, -std::numeric_limits<double>::infinity(), nan)},
                                             ThermalHistoryRange::oneHour, nan, kNow);
    EXPECT_DOUBLE_EQ(broken.yMin, 30);
    EXPECT_DOUBLE_EQ(broken.yMax, 90);
    EXPECT_DOUBLE_EQ(broken.rpmCeiling, 5000);
}

TEST(WaveLayout, SpeedCeilingAndTheWindow) {
    EXPECT_DOUBLE_EQ(Wave::makeWaveLayout({point(0, 50, 51, 49, 7000)}, ThermalHistoryRange::oneHour, 6200, kNow).rpmCeiling,
                     7000);
    EXPECT_DOUBLE_EQ(Wave::makeWaveLayout({point(0, 50, 51, 49, 3000)}, ThermalHistoryRange::oneHour, 4000, kNow).rpmCeiling,
                     5000);
    // 12:00:30 shows the hour from 11:01:00 to 12:01:00; a time on a minute still ends 60 s later.
    const double noon = 1'800'000'000 - 1'800'000'000 % 3600 + 43200;
    const auto halfPast = std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(noon) + 30));
    EXPECT_DOUBLE_EQ(Wave::makeWaveLayout({}, ThermalHistoryRange::oneHour, 6200, halfPast).windowStart, noon - 3540);
    const auto onTheMinute = std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(noon)));
    EXPECT_DOUBLE_EQ(Wave::makeWaveLayout({}, ThermalHistoryRange::sevenDays, 6200, onTheMinute).windowStart,
                     noon + 60 - 604800);
}

TEST(WaveSegments, GapFlagsAndMissingValuesSplitTheLine) {
    EXPECT_TRUE(Wave::splitSegments({}).empty());
    // Two gap flags: three runs; a flag on the first point starts no empty run.
    const auto runs = Wave::splitSegments({point(0, 50, 51, 49, 0, true), point(60, 50, 51, 49), point(120, 50, 51, 49, 0, true),
                                           point(180, 50, 51, 49), point(240, 50, 51, 49, 0, true)});
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[1].size(), 2u);
    EXPECT_EQ(runs[2].size(), 1u);
    // A point whose mean is not a number is no data: left out, and the line breaks there.
    const auto broken = Wave::splitSegments({point(0, 50, 51, 49), point(60, nan, 51, 49), point(120, 50, 51, 49)});
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[0].front().timestamp, 0);
    EXPECT_EQ(broken[1].front().timestamp, 120);
}

TEST(WaveHover, NearestPointWithinReach) {
    // A 400 × 158 view of the last hour: points two minutes apart are 358/30 pt apart.
    const Wave::Plot plot = Wave::plotFor(QSizeF(400, 158));
    const auto layout = Wave::makeWaveLayout({}, ThermalHistoryRange::oneHour, 6200, kNow);
    const double start = layout.windowStart;
    const std::vector<ThermalChartPoint> points = {point(start + 600, 50, 51, 49), point(start + 720, 50, 51, 49)};
    const qreal first = plot.x(start + 600, layout);
    const qreal second = plot.x(start + 720, layout);
    struct Case {
        qreal x;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {first, 0},
        {first - 23.9, 0},
        {first - 24, std::nullopt},  // the reach is exclusive
        {first - 30, std::nullopt},
        {(first + second) / 2, 0},   // a tie goes to the earlier point
        {(first + second) / 2 + 0.01, 1},
        {second + 23.9, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Wave::nearestPointIndex(points, c.x, layout, plot), c.expected) << c.x;
    EXPECT_EQ(Wave::nearestPointIndex({}, first, layout, plot), std::nullopt);
    // A point without a temperature is never hovered.
    EXPECT_EQ(Wave::nearestPointIndex({point(start + 600, nan, 51, 49)}, first, layout, plot), std::nullopt);
}

TEST(WaveHover, BadgeTextInBothLanguages) {
    const double at = localTime(2026, 3, 14, 14, 5) + 30;
    const auto p = point(at, 63.4, 71.0, 60, 2350);
    EXPECT_EQ(Wave::hoverBadgeText(p, ThermalHistoryRange::twentyFourHours, AppLanguage::en),
              QStringLiteral("14:05 · 63.4° (Pk71.0°) · 2350 RPM"));
    EXPECT_EQ(Wave::hoverBadgeText(p, ThermalHistoryRange::twentyFourHours, AppLanguage::zhHans),
              QStringLiteral("14:05 · 63.4° (峰71.0°) · 2350 RPM"));
    EXPECT_EQ(Wave::hoverBadgeText(p, ThermalHistoryRange::sevenDays, AppLanguage::en),
              QStringLiteral("3/14 14:05 · 63.4° (Pk71.0°) · 2350 RPM"));
    // Halves away from zero; no speed part at 10 RPM or less, or without a finite speed.
    EXPECT_EQ(Wave::hoverBadgeText(point(at, 46.25, 46.35, 40, 2349.5), ThermalHistoryRange::oneHour, AppLanguage::en),
              QStringLiteral("14:05 · 46.3° (Pk46.4°) · 2350 RPM"));
    EXPECT_EQ(Wave::hoverBadgeText(point(at, 50, 51, 49, 10), ThermalHistoryRange::oneHour, AppLanguage::en),
              QStringLiteral("14:05 · 50.0° (Pk51.0°)"));
    EXPECT_EQ(Wave::hoverBadgeText(point(at, 50, nan, 49, std::numeric_limits<double>::infinity()),
                                   ThermalHistoryRange::oneHour, AppLanguage::en),
              QStringLiteral("14:05 · 50.0° (Pk--)"));
}

TEST(WaveHover, BadgeStaysInsideTheView) {
    EXPECT_DOUBLE_EQ(Wave::hoverBadgeCentre(Wave::padL, 400).x(), 147);
    EXPECT_DOUBLE_EQ(Wave::hoverBadgeCentre(390, 400).x(), 400 - 10 - 115);
    EXPECT_DOUBLE_EQ(Wave::hoverBadgeCentre(200, 400).x(), 200);
    EXPECT_DOUBLE_EQ(Wave::hoverBadgeCentre(200, 400).y(), 10);
}

// A chart 400 × 158 on a white stage, fed `points` through its source.
struct WaveFixture : ::testing::Test {
    std::vector<ThermalChartPoint> points;
    bool overlay = true;
    Wave* wave = nullptr;
    std::unique_ptr<Stage> stage;
    int queries = 0;

    void show() {
        wave = new Wave([this] {
            ++queries;
            Wave::Input in;
            in.points = points;
            in.range = ThermalHistoryRange::oneHour;
            in.showRPMOverlay = overlay;
            in.accent = QColor(217, 87, 128);
            in.surface = AppearanceSurface::pureLight;
            in.now = kNow;
            return in;
        });
        stage = std::make_unique<Stage>(wave, QSize(400, Wave::kHeight), QPoint(20, 20));
    }
    double start() const { return history::windowStart(ThermalHistoryRange::oneHour, kNow); }
    Wave::WaveLayout layout() const { return Wave::makeWaveLayout(points, ThermalHistoryRange::oneHour, 6200, kNow); }
    Wave::Plot plot() const { return Wave::plotFor(QSizeF(400, Wave::kHeight)); }
    QPointF at(const ThermalChartPoint& p) const {
        return QPointF(plot().x(p.timestamp, layout()), plot().y(p.avgTemp, layout()));
    }
};

TEST_F(WaveFixture, RunsAreShadedApartAcrossGaps) {
    // Minutes 10 to 20 and 40 to 50, the second run flagged as after a gap.
    for (int minute = 10; minute <= 20; ++minute) points.push_back(point(start() + 60 * minute, 60, 62, 58, 2400));
    for (int minute = 40; minute <= 50; ++minute)
        points.push_back(point(start() + 60 * minute, 60, 62, 58, 2400, minute == 40));
    show();
    const QImage image = stage->grab();
    const qreal low = 20 + plot().bottom() - 3;
    const auto shadeAt = [&](int minute) {
        return image.pixelColor(qFloor(20 + plot().x(start() + 60 * minute, layout())), qFloor(low));
    };
    // Under each run lies the accent's shade; under the gap nothing.
    EXPECT_NE(shadeAt(15), QColor(Qt::white));
    EXPECT_NE(shadeAt(45), QColor(Qt::white));
    EXPECT_EQ(shadeAt(30), QColor(Qt::white));
    // Every point has a dot in its band colour.
    const QPointF dot = at(points[5]) + QPointF(20, 20);
    expectPixel(image, dot.toPoint(), temperatureColor(60), 30);
}

TEST_F(WaveFixture, HoverFollowsThePointerAndShowsTheBadge) {
    for (int minute = 10; minute <= 50; minute += 10) points.push_back(point(start() + 60 * minute, 55, 58, 52, 2500));
    show();
    const QPointF third = at(points[2]);
    QTest::mouseMove(wave, QPoint(qRound(third.x()) + 5, 60));
    EXPECT_EQ(wave->hoverPointIndex(), 2);
    // The badge sits at y = 10 on the elevated fill (white on pure white) with its coloured outline.
    const QImage image = stage->grab();
    EXPECT_GT(countPixels(image, QRect(20, 20, 400, 20), temperatureColor(55), 60), 5);
    // Far from every point: no hover.
    QTest::mouseMove(wave, QPoint(qRound(plot().x(start() + 60 * 55, layout())) + 40, 60));
    EXPECT_EQ(wave->hoverPointIndex(), std::nullopt);
    QTest::mouseMove(wave, QPoint(qRound(third.x()), 60));
    EXPECT_EQ(wave->hoverPointIndex(), 2);
    QTest::mouseMove(&stage->window(), QPoint(3, 3));
    EXPECT_EQ(wave->hoverPointIndex(), std::nullopt);
}

TEST_F(WaveFixture, OnePointShowsThePlaceholderUntilItIsHovered) {
    points.push_back(point(start() + 600, 50, 52, 48));
    show();
    const QPointF centre(20 + Wave::padL + plot().width / 2, 20 + Wave::padT + plot().height / 2);
    // The placeholder's capsule outline crosses the centre column above and below its text.
    const QImage before = stage->grab();
    const int outlined = inkHeight(before, qFloor(centre.x()), qFloor(centre.y()) - 16, qFloor(centre.y()) + 16, Qt::white, 6);
    EXPECT_GT(outlined, 0);
    QTest::mouseMove(wave, at(points[0]).toPoint());
    EXPECT_EQ(wave->hoverPointIndex(), 0);
    const QImage after = stage->grab();
    EXPECT_LT(inkHeight(after, qFloor(centre.x()), qFloor(centre.y()) - 16, qFloor(centre.y()) + 16, Qt::white, 6),
              outlined);
}

TEST_F(WaveFixture, SpeedLineOnlyWithTheOverlayAndARealSpeed) {
    // Temperatures low in the plot, speeds high: the dashed speed line runs alone near the top.
    for (int minute = 0; minute <= 58; minute += 2) points.push_back(point(start() + 60 * minute, 31, 32, 30, 4800));
    show();
    const qreal speedY = 20 + plot().yRPM(4800, layout());
    const auto inkNearSpeed = [&](const QImage& image) {
        return countPixels(image, QRect(20 + 40, qFloor(speedY) - 1, 330, 3), Qt::white, 20);
    };
    const int blankWithLine = inkNearSpeed(stage->grab());
    overlay = false;
    wave->update();
    const int blankWithout = inkNearSpeed(stage->grab());
    EXPECT_LT(blankWithLine, blankWithout - 100);
    // Speeds of at most 10 RPM draw nothing even with the overlay on.
    overlay = true;
    for (auto& p : points) p.avgRPM = 10;
    wave->update();
    EXPECT_EQ(inkNearSpeed(stage->grab()), blankWithout);
}

TEST_F(WaveFixture, PointsWithoutValuesDrawAndHoverAsNoData) {
    for (int minute = 10; minute <= 50; minute += 10) points.push_back(point(start() + 60 * minute, 55, 58, 52, 2500));
    points[2].avgTemp = nan;
    points[3].avgRPM = std::numeric_limits<double>::infinity();
    points[3].maxTemp = nan;
    show();
    const QImage image = stage->grab();
    // No dot where the mean is missing.
    const qreal x = 20 + plot().x(points[2].timestamp, layout());
    EXPECT_EQ(countPixels(image, QRect(qFloor(x) - 2, 20 + 14, 5, 100), temperatureColor(55), 40), 0);
    QTest::mouseMove(wave, QPoint(qRound(x - 20), 60));
    EXPECT_NE(wave->hoverPointIndex(), std::optional<int>(2));
    QTest::mouseMove(wave, at(points[3]).toPoint());
    EXPECT_EQ(wave->hoverPointIndex(), 3);
    stage->grab();  // draws the badge of a point with no peak and no speed without failing
}

TEST_F(WaveFixture, QueriesOnEveryPaintAndRepaintsOnlyWhenTheHoverChanges) {
    for (int minute = 10; minute <= 50; minute += 10) points.push_back(point(start() + 60 * minute, 55, 58, 52, 2500));
    show();
    PaintCounter paints(*wave);
    const int before = queries;
    QTest::mouseMove(wave, at(points[1]).toPoint());
    settle();
    EXPECT_EQ(paints.count(), 1);
    EXPECT_EQ(queries, before + 1);
    QTest::mouseMove(wave, (at(points[1]) + QPointF(2, 10)).toPoint());
    settle();
    EXPECT_EQ(paints.count(), 1);
}

}  // namespace
}  // namespace kelvane::test
