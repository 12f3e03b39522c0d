// The probe matrix: bar geometry with its gap rule, bar heights, the column
// hover and the read-out, and what it draws where.
#include <functional>
#include <limits>
#include <optional>

#include <QMouseEvent>
#include <QTest>

#include "HistoryTestSupport.hpp"
#include "history/HistoryDrawing.hpp"
#include "history/ThermalProbeMatrixCanvas.hpp"
#include "support/Readings.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane::test {
namespace {

using Matrix = ThermalProbeMatrixCanvas;

TEST(MatrixGeometry, GapNarrowsFrom45Slots) {
    struct Case {
        qreal plotWidth;
        int count;
        qreal gap, barWidth, totalWidth, radius;
    };
    const Case cases[] = {
        // 48 slots (the 24-hour default) take the narrow gap.
        {500, 48, 2.4, (500 - 2.4 * 47) / 48, 500, 3.5},
        // 56 slots in 150 pt: 3-pt bars, a 300-pt row from padH, past the right edge.
        {150, 56, 2.4, 3, 300, 1.35},
        // The boundary: 44 slots keep 3.2, 45 take 2.4.
        {500, 44, 3.2, (500 - 3.2 * 43) / 44, 500, 3.5},
        {500, 45, 2.4, (500 - 2.4 * 44) / 45, 500, 3.5},
        // 30 slots (the hour) in a narrow plot: radius 0.45 × the width.
        {200, 30, 3.2, (200 - 3.2 * 29) / 30, 200, (200 - 3.2 * 29) / 30 * 0.45},
        // No slots: one bar as wide as the plot, for the baseline.
        {300, 0, 3.2, 300, 300, 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " slots in " << c.plotWidth);
        const auto bars = Matrix::barGeometry(c.plotWidth, c.count);
        EXPECT_DOUBLE_EQ(bars.gap, c.gap);
        EXPECT_NEAR(bars.barWidth, c.barWidth, 1e-9);
        EXPECT_NEAR(bars.totalWidth, c.totalWidth, 1e-9);
        EXPECT_NEAR(bars.radius, c.radius, 1e-9);
        EXPECT_NEAR(bars.x0, Matrix::padH, 1e-9);
    }
    EXPECT_NEAR(Matrix::barGeometry(500, 48).barX(47) + Matrix::barGeometry(500, 48).barWidth, Matrix::padH + 500, 1e-9);
}

TEST(MatrixGeometry, BarHeights) {
    ThermalProbeSlot slot;
    EXPECT_DOUBLE_EQ(Matrix::barHeight(slot, 94, false), 8);
    EXPECT_DOUBLE_EQ(Matrix::barHeight(slot, 94, true), 14);
    slot.avgTemp = 25;  // progress clamped to 0.06
    EXPECT_NEAR(Matrix::barHeight(slot, 94, false), 94 * 0.3232, 1e-9);
    slot.avgTemp = 95;
    EXPECT_DOUBLE_EQ(Matrix::barHeight(slot, 94, false), 94);
    slot.avgTemp = 120;
    EXPECT_DOUBLE_EQ(Matrix::barHeight(slot, 94, true), 94);
    slot.avgTemp = 30;
    EXPECT_DOUBLE_EQ(Matrix::barHeight(slot, 40, false), 18);
    slot.avgTemp = nan;  // no data
    EXPECT_DOUBLE_EQ(Matrix::barHeight(slot, 94, false), 8);
}

TEST(MatrixGeometry, PointerColumnsFollowThePlotWidth) {
    const qreal width = 512;  // a 500-pt plot
    struct Case {
        qreal x;
        int count, expected;
    };
    const Case cases[] = {
        {0, 48, 0},                   // left of padH
        {Matrix::padH, 48, 0},
        {Matrix::padH + 500, 48, 47}, // the plot's right edge: 0.9999 × 48 rounds down
        {width, 48, 47},
        {Matrix::padH + 500.0 * 10 / 48 + 0.01, 48, 10},
        {Matrix::padH + 500.0 * 10.75 / 48, 48, 10},  // the right half of a column is still that column
        {Matrix::padH + 250, 0, 0},   // no slots: index 0, which names none
        {nan, 48, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Matrix::slotIndexAt(c.x, width, c.count), c.expected) << c.x;
}

TEST(MatrixTexts, ReadOutInBothLanguages) {
    const double nine = localTime(2026, 3, 14, 9, 0);
    ThermalProbeSlot slot;
    slot.startTimestamp = nine;
    slot.endTimestamp = nine + 1800;
    slot.avgTemp = 56.3;
    slot.maxTemp = 61.2;
    slot.avgRPM = 2450;
    EXPECT_EQ(Matrix::pillText(slot, ThermalHistoryRange::twentyFourHours, AppLanguage::en),
              QStringLiteral("09:00–09:30 · Avg 56.3° · Pk 61.2° · 2450 RPM"));
    EXPECT_EQ(Matrix::pillText(slot, ThermalHistoryRange::twentyFourHours, AppLanguage::zhHans),
              QStringLiteral("09:00–09:30 · 均值 56.3° · 峰 61.2° · 2450 RPM"));
    // Halves away from zero, the peak falls back to the mean, no speed at 8 RPM.
    slot.avgTemp = 56.25;
    slot.maxTemp.reset();
    slot.avgRPM = 8;
    EXPECT_EQ(Matrix::pillText(slot, ThermalHistoryRange::twentyFourHours, AppLanguage::en),
              QStringLiteral("09:00–09:30 · Avg 56.3° · Pk 56.3°"));
    slot.avgRPM = 2449.5;
    EXPECT_EQ(Matrix::pillText(slot, ThermalHistoryRange::oneHour, AppLanguage::en),
              QStringLiteral("09:00–09:30 · Avg 56.3° · Pk 56.3° · 2450 RPM"));
    // An empty seven-day slot: the start with its date, the end without.
    ThermalProbeSlot empty;
    empty.startTimestamp = nine;
    empty.endTimestamp = nine + 10800;
    EXPECT_EQ(Matrix::pillText(empty, ThermalHistoryRange::sevenDays, AppLanguage::en),
              QStringLiteral("3/14 09:00–12:00 · Sleep / Idle"));
    EXPECT_EQ(Matrix::pillText(empty, ThermalHistoryRange::sevenDays, AppLanguage::zhHans),
              QStringLiteral("3/14 09:00–12:00 · 休眠 / 未运行"));
    // A mean that is not finite is no data; a speed that is not finite is no speed.
    slot.avgTemp = nan;
    EXPECT_EQ(Matrix::pillText(slot, ThermalHistoryRange::oneHour, AppLanguage::en),
              QStringLiteral("09:00–09:30 · Sleep / Idle"));
    slot.avgTemp = 50;
    slot.avgRPM = std::numeric_limits<double>::infinity();
    slot.maxTemp = nan;
    EXPECT_EQ(Matrix::pillText(slot, ThermalHistoryRange::oneHour, AppLanguage::en),
              QStringLiteral("09:00–09:30 · Avg 50.0° · Pk --"));
}

TEST(HistoryLabels, DateFormats) {
    const double at = localTime(2026, 3, 4, 7, 5) + 59.9;
    EXPECT_EQ(history::hourMinute(at), QStringLiteral("07:05"));
    EXPECT_EQ(history::dayTime(at), QStringLiteral("3/4 07:05"));
    EXPECT_EQ(history::day(at), QStringLiteral("3/4"));
    EXPECT_EQ(history::hourMinute(nan), QStringLiteral("--"));
    EXPECT_EQ(history::day(std::numeric_limits<double>::infinity()), QStringLiteral("--"));
    EXPECT_EQ(history::dayTime(1e300), QStringLiteral("--"));
}

// What the matrices here show: `probeSlots` over the last day on the light surface.
Matrix::Input input(const std::vector<ThermalProbeSlot>& probeSlots) {
    Matrix::Input in;
    in.probeSlots = probeSlots;
    in.range = ThermalHistoryRange::twentyFourHours;
    in.surface = AppearanceSurface::pureLight;
    in.now = kNow;
    return in;
}

// A matrix 512 × 136 (a 500 × 94 plot) on a white stage, fed `slots` through its source.
struct MatrixFixture : ::testing::Test {
    std::vector<ThermalProbeSlot> probeSlots;
    Matrix* matrix = nullptr;
    std::unique_ptr<Stage> stage;

    // 44 slots of the day: slot i at 30 + i °C, every fifth one empty.
    void SetUp() override {
        const double start = history::windowStart(ThermalHistoryRange::twentyFourHours, kNow);
        for (int i = 0; i < 44; ++i) {
            ThermalProbeSlot slot;
            slot.id = i;
            slot.startTimestamp = start + 86400.0 / 44 * i;
            slot.endTimestamp = slot.startTimestamp + 86400.0 / 44;
            if (i % 5 != 2) {
                slot.avgTemp = 30 + i;
                slot.maxTemp = 33 + i;
                slot.avgRPM = 2000;
            }
            probeSlots.push_back(slot);
        }
        matrix = new Matrix([this] { return input(probeSlots); });
        stage = std::make_unique<Stage>(matrix, QSize(512, Matrix::kHeight), QPoint(20, 20));
    }
    Matrix::BarGeometry bars() const { return Matrix::barGeometry(500, 44); }
    qreal bottom() const { return 20 + Matrix::padT + 94; }
    int column(int index) const { return qFloor(20 + bars().barX(index) + bars().barWidth / 2); }
};

TEST_F(MatrixFixture, BarsGapsAndStubsAtKnownPixels) {
    const QImage image = stage->grab();
    // Bar 40 (70 °C): its height from the temperature, its foot 2 pt above the baseline.
    ThermalProbeSlot hot;
    hot.avgTemp = 70;
    const qreal height = Matrix::barHeight(hot, 94, false);
    EXPECT_NEAR(inkHeight(image, column(40), 20, qFloor(bottom()) - 1, Qt::white), height, 1);
    // The gradient runs from the colour at 0.94 at the top to 0.72 at the foot.
    const QColor orange = temperatureColor(70);
    expectPixel(image, QPoint(column(40), qFloor(bottom() - 2 - height + 1.5)), over(atOpacity(orange, 0.94)), 6);
    expectPixel(image, QPoint(column(40), qFloor(bottom() - 2 - 1.5)), over(atOpacity(orange, 0.72)), 6);
    // The colour follows the mean: bar 36 (mean 66 °C, maximum 69 °C) is blue, not orange.
    ThermalProbeSlot warm;
    warm.avgTemp = 66;
    expectPixel(image, QPoint(column(36), qFloor(bottom() - 2 - Matrix::barHeight(warm, 94, false) + 1.5)),
                over(atOpacity(temperatureColor(66), 0.94)), 6);
    // The 3.2-pt gap after bar 40 and the 2 pt under every bar are empty.
    expectPixel(image, QPoint(qFloor(20 + bars().barX(40) + bars().barWidth + 1.6), qFloor(bottom() - 20)), Qt::white,
                3);
    expectPixel(image, QPoint(column(40), qFloor(bottom() - 1.5)), Qt::white, 3);
    // Slot 2 is empty: an 8-pt stub in the track colour.
    const QColor track = AppearanceSurface(AppearanceSurface::pureLight).trackFill(ColorScheme::light);
    EXPECT_NEAR(inkHeight(image, column(2), 20, qFloor(bottom()) - 1, Qt::white, 10), 8, 1);
    expectPixel(image, QPoint(column(2), qFloor(bottom() - 6)), over(atOpacity(track, 0.88)), 3);
}

TEST_F(MatrixFixture, HoverShowsTheReadOutAndGrowsAnEmptyStub) {
    QTest::mouseMove(matrix, QPoint(qRound(Matrix::padH + 500.0 * 2.5 / 44), 80));
    EXPECT_EQ(matrix->hoveredSlotIndex(), 2);
    const QImage image = stage->grab();
    // The stub is 14 pt now, outlined; the read-out's capsule outline crosses the middle column at the top.
    EXPECT_GE(inkHeight(image, column(2), 20, qFloor(bottom()) - 1, Qt::white, 10), 14);
    EXPECT_GT(inkHeight(image, 20 + 256, 20, 20 + 20, Qt::white, 10), 0);
    QTest::mouseMove(matrix, QPoint(511, 80));
    EXPECT_EQ(matrix->hoveredSlotIndex(), 43);
    QTest::mouseMove(matrix, QPoint(1, 80));
    EXPECT_EQ(matrix->hoveredSlotIndex(), 0);
    QTest::mouseMove(&stage->window(), QPoint(3, 3));
    EXPECT_EQ(matrix->hoveredSlotIndex(), std::nullopt);
    EXPECT_EQ(inkHeight(stage->grab(), 20 + 256, 20, 20 + 14, Qt::white, 10), 0);
}

TEST_F(MatrixFixture, NoSlotsDrawTheBaselineAndNoReadOut) {
    probeSlots.clear();
    matrix->update();
    QTest::mouseMove(matrix, QPoint(256, 80));
    EXPECT_EQ(matrix->hoveredSlotIndex(), 0);  // names no slot
    const QImage image = stage->grab();
    EXPECT_EQ(inkHeight(image, 20 + 256, 20, 20 + 20, Qt::white, 10), 0);
    // The baseline spans the whole plot.
    EXPECT_GT(inkHeight(image, 20 + 8, qFloor(bottom()) - 1, qFloor(bottom()) + 1, Qt::white, 6), 0);
    EXPECT_GT(inkHeight(image, 20 + 504, qFloor(bottom()) - 1, qFloor(bottom()) + 1, Qt::white, 6), 0);
}

// Renders `matrix` at `ratio` over white.
QImage rendered(Matrix& matrix, qreal ratio) {
    QImage image(matrix.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    matrix.render(&image);
    return image;
}

// The matrix keeps its bars from paint to paint and redraws only those that
// changed: after each change it draws what a matrix made afresh draws, at
// both ratios.
TEST_F(MatrixFixture, KeptBarsDrawWhatANewMatrixDraws) {
    using Slots = std::vector<ThermalProbeSlot>;
    struct Case {
        const char* what;
        std::function<void(Slots&)> change;
        std::optional<int> pointerX;  // where the pointer moves; -1 leaves the matrix
    };
    const auto more = [](Slots& list) {
        const std::size_t from = list.size();
        list.resize(60);
        for (std::size_t i = from; i < list.size(); ++i) list[i].avgTemp = 40 + static_cast<double>(i % 9);
    };
    const Case cases[] = {
        {"a warmer last slot", [](Slots& list) { list.back().avgTemp = 88; }, std::nullopt},
        {"a slot that lost its data", [](Slots& list) { list[10].avgTemp.reset(); }, std::nullopt},
        {"an empty slot that got data", [](Slots& list) { list[2].avgTemp = 55; }, std::nullopt},
        {"the pointer on a bar", nullptr, 100},
        {"the pointer on the next bar", nullptr, 112},
        {"the pointer on a stub", nullptr, column(7) - 20},
        {"the hovered stub got data", [](Slots& list) { list[7].avgTemp = 61; }, std::nullopt},
        {"the pointer gone", nullptr, -1},
        {"fewer slots", [](Slots& list) { list.resize(30); }, std::nullopt},
        {"more slots, narrower bars", more, std::nullopt},
        {"the pointer on a narrower bar", nullptr, 300},
        {"every slot empty", [](Slots& list) { for (auto& slot : list) slot.avgTemp.reset(); }, std::nullopt},
    };
    // A second kept matrix paints at ratio 2.
    auto* doubled = new Matrix([this] { return input(probeSlots); });
    Stage doubledStage(doubled, QSize(512, Matrix::kHeight), QPoint(20, 20));
    rendered(*matrix, 1);
    rendered(*doubled, 2);
    std::optional<int> pointerX;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.change) c.change(probeSlots);
        if (c.pointerX) pointerX = c.pointerX;
        // Straight to each matrix, as the window passes the pointer on.
        const auto point = [&](Matrix& each) {
            if (!pointerX) return;
            if (*pointerX < 0) {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(&each, &leave);
                return;
            }
            const QPointF at(*pointerX, 80);
            QMouseEvent move(QEvent::MouseMove, at, each.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&each, &move);
        };
        point(*matrix);
        point(*doubled);
        const Slots shown = probeSlots;
        auto* fresh = new Matrix([shown] { return input(shown); });
        Stage freshStage(fresh, QSize(512, Matrix::kHeight), QPoint(20, 20));
        point(*fresh);
        EXPECT_EQ(matrix->hoveredSlotIndex(), fresh->hoveredSlotIndex());
        EXPECT_TRUE(rendered(*matrix, 1) == rendered(*fresh, 1));
        const QImage kept = rendered(*doubled, 2);
        EXPECT_TRUE(kept == rendered(*fresh, 2));
    }
}

}  // namespace
}  // namespace kelvane::test
