// The popover's 24-hour probe card: strip geometry, hover and clicks, the
// header's pill and read-out, in both languages, against a real AppState.
#include <limits>

#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include "HistoryTestSupport.hpp"
#include "history/MenuBarThermalProbeCard.hpp"
#include "support/Readings.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane::test {
namespace {

using ProbeCard = MenuBarThermalProbeCard;
TEST(ProbeCardGeometry, StripBarsFillOrOverflowTheStrip) {
    struct Case {
        qreal width;
        int count;
        bool embedded;
        qreal gap, barWidth, x0, radius;
    };
    const Case cases[] = {
        // 48 slots in 300 pt: bar 47 ends exactly at the right edge.
        {300, 48, true, 1.8, 4.4875, 0, 2.2},
        // Exactly 48 × 2.2 + 47 × 1.8: the bars just fit.
        {190.2, 48, true, 1.8, 2.2, 0, 1.1},
        // Narrower: the bars keep 2.2 and run past the right edge.
        {150, 48, true, 1.8, 2.2, 0, 1.1},
        // Free-standing: 2-pt gaps; 30 slots in 400 leave no room to centre.
        {400, 30, false, 2.0, (400 - 58) / 30.0, 0, 2.2},
        // Fewer slots than 2.2-pt bars could fill are still stretched, not centred.
        {100, 8, true, 1.8, (100 - 12.6) / 8, 0, 2.2},
        // No slots: one bar's worth of geometry, nothing drawn.
        {120, 0, true, 1.8, 120, 0, 2.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " pt, " << c.count << " slots");
        const auto strip = ProbeCard::stripGeometry(c.width, c.count, c.embedded);
        EXPECT_DOUBLE_EQ(strip.gap, c.gap);
        EXPECT_NEAR(strip.barWidth, c.barWidth, 1e-9);
        EXPECT_NEAR(strip.x0, c.x0, 1e-9);
        EXPECT_NEAR(strip.radius, c.radius, 1e-9);
    }
    const auto fitted = ProbeCard::stripGeometry(300, 48, true);
    EXPECT_NEAR(fitted.barX(47) + fitted.barWidth, 300, 1e-9);
    const auto overflowing = ProbeCard::stripGeometry(150, 48, true);
    EXPECT_NEAR(overflowing.barX(47) + overflowing.barWidth, 190.2, 1e-9);
}

TEST(ProbeCardGeometry, PointerPicksTheSlotUnderIt) {
    struct Case {
        qreal x, width;
        int count, expected;
    };
    const Case cases[] = {
        {0, 300, 48, 0},
        {300, 300, 48, 47},           // the right edge is the last slot
        {300.0 / 48 * 10 + 0.01, 300, 48, 10},
        {300.0 / 48 * 10 - 0.01, 300, 48, 9},
        {-40, 300, 48, 0},
        {1e12, 300, 48, 47},          // far outside: clamped before any conversion
        {0.5, 0.5, 48, 24},           // a strip of 1 pt or less counts as 1 pt
        {150, 300, 0, 0},
        {nan, 300, 48, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProbeCard::stripIndexAt(c.x, c.width, c.count), c.expected) << "x " << c.x << " of " << c.width;
}

TEST(ProbeCardTexts, HoverSummaryInBothLanguages) {
    const double eight = localTime(2026, 12, 11, 8, 0);
    ThermalProbeSlot slot;
    slot.startTimestamp = eight;
    slot.endTimestamp = eight + 1800;
    const L10n en(AppLanguage::en), zh(AppLanguage::zhHans);
    EXPECT_EQ(ProbeCard::hoverSummaryText(slot, en), QStringLiteral("08:00-08:30 · Sleep/Idle"));
    EXPECT_EQ(ProbeCard::hoverSummaryText(slot, zh), QStringLiteral("08:00-08:30 · 休眠/未记录"));
    slot.avgTemp = 70;
    EXPECT_EQ(ProbeCard::hoverSummaryText(slot, en), QStringLiteral("08:00-08:30 · 70° (Pk70°)"));
    slot.avgTemp = 61.5;  // halves away from zero, not to even
    slot.maxTemp = 70.5;
    EXPECT_EQ(ProbeCard::hoverSummaryText(slot, en), QStringLiteral("08:00-08:30 · 62° (Pk71°)"));
    EXPECT_EQ(ProbeCard::hoverSummaryText(slot, zh), QStringLiteral("08:00-08:30 · 62° (峰71°)"));
    // Values that are not finite are no data: never an integer conversion.
    slot.maxTemp = nan;
    EXPECT_EQ(ProbeCard::hoverSummaryText(slot, en), QStringLiteral("08:00-08:30 · 62° (Pk62°)"));
    slot.avgTemp = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ProbeCard::hoverSummaryText(slot, en), QStringLiteral("08:00-08:30 · Sleep/Idle"));
}

// Pixels of the rose accent's text in `area`, its smoothed edges included: a
// pink's blue stands above its green, which no orange's or grey's does.
int roseInk(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.blue() - p.green() > 15 && p.red() - p.green() > 40) ++count;
        }
    return count;
}

// A card 321 pt wide (a 300-pt strip) on a white stage, over a history with
// data in slots 10 (70 °C), 20 (40 °C) and 47 (50 °C, peak 81.5 °C).
struct ProbeCardFixture : ::testing::Test {
    HistoryRig history;
    int opened = 0;
    ProbeCard* card = nullptr;
    std::unique_ptr<Stage> stage;

    void SetUp() override {
        const double start = history.windowStart(ThermalHistoryRange::twentyFourHours);
        history.setHistory({
            bucket(start + 1800 * 10 + 60, 70, 72, 68, 3000),
            bucket(start + 1800 * 20, 40, 41, 39, 1800),
            bucket(start + 1800 * 47 + 120, 50, 81.5, 49, 2100),
        });
        card = new ProbeCard(*history.state, true, [this] { ++opened; });
        stage = std::make_unique<Stage>(card, QSize(321, card->sizeHint().height()), QPoint(20, 20));
    }

    QRectF strip() const { return card->stripRect().translated(20, 20); }
    // The centre of bar `index` on the stage.
    QPointF barCentre(int index) const {
        const auto bars = ProbeCard::stripGeometry(300, 48, true);
        return QPointF(strip().left() + bars.barX(index) + bars.barWidth / 2, strip().center().y());
    }
    QPoint onCard(QPointF stagePoint) const { return (stagePoint - QPointF(20, 20)).toPoint(); }
    // The hover's fade moved to its end: until then its frames repaint the card.
    void finishHover() {
        for (QVariantAnimation* animation : card->findChildren<QVariantAnimation*>())
            animation->setCurrentTime(animation->totalDuration());
        settle();
    }
};

TEST_F(ProbeCardFixture, BarsAndGapsAtKnownPixels) {
    ASSERT_DOUBLE_EQ(card->stripRect().width(), 300);
    const QImage image = stage->grab();
    const QColor track = AppearanceSurface(AppearanceSurface::system).trackFill(colorSchemeOf(*card));
    for (auto [index, celsius] : {std::pair{10, 70.0}, {20, 40.0}, {47, 50.0}})
        expectPixel(image, barCentre(index).toPoint(), over(atOpacity(temperatureColor(celsius), 0.9)), 3);
    // An empty slot is a 4-pt stub in the track colour; above it lies nothing.
    expectPixel(image, barCentre(5).toPoint(), over(atOpacity(track, 0.88)), 3);
    expectPixel(image, (barCentre(5) - QPointF(0, 3.5)).toPoint(), Qt::white, 3);
    // A data bar is 9.5 pt of the 12.5 high, a stub 4.
    const auto column = [&](int index) {
        return inkHeight(image, qFloor(barCentre(index).x()), qFloor(strip().top()) - 2, qCeil(strip().bottom()) + 2,
                         Qt::white);
    };
    EXPECT_NEAR(column(10), 9.5, 1);
    EXPECT_NEAR(column(5), 4, 1);
    // The 1.8-pt gap after bar 0 is empty.
    const int gap = qCeil(strip().left() + 4.4875);
    expectPixel(image, QPoint(gap, qFloor(strip().center().y())), Qt::white, 3);
    // Bar 47 ends on the strip's right edge.
    expectPixel(image, QPoint(qFloor(strip().right()) - 1, qFloor(strip().center().y())),
                over(atOpacity(temperatureColor(50), 0.9)), 3);
}

TEST_F(ProbeCardFixture, PeakPillFollowsTheExactPeakAndShowsItRounded) {
    // The largest maximum, not the largest mean (70 °C in slot 10).
    EXPECT_EQ(card->peakPillText(), QStringLiteral("Pk 82°"));
    const QImage image = stage->grab();
    const QRect header = QRect(20, 20, 321, qFloor(strip().top()) - 20);
    // 81.5 shows as 82 but stays orange: the colour follows the exact value.
    EXPECT_GE(longestRun(image, header, over(atOpacity(temperatureColor(81.5), 0.12))), 4);
    EXPECT_LT(longestRun(image, header, over(atOpacity(temperatureColor(82), 0.12))), 3);
    // The chart button in the accent colour.
    EXPECT_GT(roseInk(image, card->chartButtonRect().translated(20, 20).toAlignedRect()), 3);
}

TEST_F(ProbeCardFixture, HoverPicksSlotsAndRedrawsOnlyAtSlotBoundaries) {
    PaintCounter paints(*card);
    QTest::mouseMove(card, onCard(barCentre(10)));
    finishHover();
    EXPECT_EQ(card->hoveredIndex(), 10);
    EXPECT_TRUE(card->isHoveringCard());
    const int afterEntering = paints.count();
    EXPECT_GT(afterEntering, 0);
    // Within the same slot: no new paint.
    QTest::mouseMove(card, onCard(barCentre(10) + QPointF(1, 1)));
    settle();
    EXPECT_EQ(card->hoveredIndex(), 10);
    EXPECT_EQ(paints.count(), afterEntering);

    // The strip's own edges.
    const int middle = qFloor(card->stripRect().center().y());
    QTest::mouseMove(card, QPoint(qCeil(card->stripRect().left()), middle));
    EXPECT_EQ(card->hoveredIndex(), 0);
    QTest::mouseMove(card, QPoint(qFloor(card->stripRect().right()), middle));
    EXPECT_EQ(card->hoveredIndex(), 47);
    // Over the header the strip has no hover; leaving the card clears it too.
    QTest::mouseMove(card, onCard(QPointF(strip().center().x(), 24)));
    EXPECT_EQ(card->hoveredIndex(), std::nullopt);
    QTest::mouseMove(card, onCard(barCentre(20)));
    EXPECT_EQ(card->hoveredIndex(), 20);
    QTest::mouseMove(&stage->window(), QPoint(5, 5));
    EXPECT_EQ(card->hoveredIndex(), std::nullopt);
    EXPECT_FALSE(card->isHoveringCard());
}

TEST_F(ProbeCardFixture, HoveredBarGrowsAndTheSummaryReplacesPillAndButton) {
    const QRect button = card->chartButtonRect().translated(20, 20).toAlignedRect();
    QTest::mouseMove(card, onCard(barCentre(10)));
    finishHover();
    const QImage image = stage->grab();
    // The hovered bar spans the strip but half a point, at full opacity, outlined.
    const QColor hoverFill = AppearanceSurface(AppearanceSurface::system).cardHoverFill(colorSchemeOf(*card));
    expectPixel(image, barCentre(10).toPoint(), temperatureColor(70), 3);
    EXPECT_NEAR(inkHeight(image, qFloor(barCentre(10).x()), qFloor(strip().top()) - 2, qCeil(strip().bottom()) + 2,
                          over(hoverFill)),
                13, 1);  // 12 pt and the 1-pt outline around it
    EXPECT_EQ(roseInk(image, button), 0);
    EXPECT_LT(longestRun(image, QRect(20, 20, 321, qFloor(strip().top()) - 20),
                         over(atOpacity(temperatureColor(81.5), 0.12), over(hoverFill))),
              3);
    // The embedded card's own hover fill lies behind everything.
    expectPixel(image, QPoint(22, qFloor(strip().bottom()) + 3), over(hoverFill), 3);
}

TEST_F(ProbeCardFixture, ClicksOnTheStripAndTheChartButtonOpenTheSensors) {
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, onCard(barCentre(3)));
    EXPECT_EQ(opened, 1);
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, card->chartButtonRect().center().toPoint());
    EXPECT_EQ(opened, 2);
    // The title and the margins do nothing.
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(30, 12));
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() - 3, card->height() - 2));
    EXPECT_EQ(opened, 2);
    // A press on the strip released elsewhere is no click.
    QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, onCard(barCentre(3)));
    QTest::mouseRelease(card, Qt::LeftButton, Qt::NoModifier, QPoint(30, 12));
    EXPECT_EQ(opened, 2);
}

TEST_F(ProbeCardFixture, RepaintsOnNewHistoryAndOnReadingsThatChangeWhatItShows) {
    PaintCounter paints(*card);
    history.state->setHistoryRevision(history.state->historyRevision() + 1);
    settle();
    EXPECT_GT(paints.count(), 0);
    // A new reading in the same band changes nothing shown: the history holds the peak.
    paints.reset();
    history.rig.hardware->setReadings({makeReading("cpu_peak", 62.4)});
    history.state->refreshHardwareOnce();
    ASSERT_TRUE(waitUntil([&] { return history.state->primaryTemperature() == 62.4; }));
    settle();
    EXPECT_EQ(paints.count(), 0);
    // A reading in another band changes the dot.
    history.rig.hardware->setReadings({makeReading("cpu_peak", 71)});
    history.state->refreshHardwareOnce();
    ASSERT_TRUE(waitUntil([&] { return history.state->primaryTemperature() == 71; }));
    settle();
    EXPECT_GT(paints.count(), 0);
}

TEST_F(ProbeCardFixture, RepaintsOnEveryChangeOfTheLookAndOnlyThen) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> change;
        bool repaints;
    } cases[] = {
        {"theme", [](AppState& s) { s.setTheme(KelvTheme::mint); }, true},
        {"same theme", [](AppState& s) { s.setTheme(KelvTheme::mint); }, false},
        {"custom theme", [](AppState& s) { s.setTheme(KelvTheme::custom); }, true},
        {"accent colour", [](AppState& s) { s.setCustomAccentHex(QStringLiteral("#2060C0")); }, true},
        {"picked colour", [](AppState& s) { s.pickCustomAccent(QColor(0x40, 0x70, 0xD0)); }, true},
        {"surface", [](AppState& s) { s.setSurface(AppearanceSurface::pureBlack); }, true},
        {"same surface", [](AppState& s) { s.setSurface(AppearanceSurface::pureBlack); }, false},
    };
    PaintCounter paints(*card);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        paints.reset();
        c.change(*history.state);
        settle();
        EXPECT_EQ(paints.count() > 0, c.repaints);
    }
}

// Without history the pill shows the live reading, or nothing.
struct EmptyProbeCardCase {
    double primary;
    std::optional<QColor> pill;
};

class EmptyProbeCard : public ::testing::TestWithParam<EmptyProbeCardCase> {};

TEST_P(EmptyProbeCard, DotAndPillFollowTheLiveReading) {
    const EmptyProbeCardCase c = GetParam();
    HistoryRig history({makeReading("cpu_peak", c.primary)});
    auto* card = new ProbeCard(*history.state, false, [] {});
    Stage stage(card, QSize(320, card->sizeHint().height()), QPoint(20, 20));
    const QImage image = stage.grab();
    const AppearanceSurface surface(AppearanceSurface::system);
    const QColor cardFill = over(surface.cardFill(colorSchemeOf(*card)));
    // The dot: the reading's colour, or teal (45 °C) without a finite reading.
    const bool finite = std::isfinite(c.primary);
    const QRectF strip = card->stripRect();
    expectPixel(image, QPoint(20 + 11 + 2, qFloor(20 + (strip.top() - 6.5) / 2 + 0.5 * 8.5)),
                over(temperatureColor(finite ? c.primary : 45), cardFill), 40);
    const QRect header(20, 20, 320, qFloor(strip.top() - 6.5));
    for (double band : {40.0, 60.0, 75.0, 90.0}) {
        const int fill = longestRun(image, header, over(atOpacity(temperatureColor(band), 0.12), cardFill));
        if (c.pill && *c.pill == temperatureColor(band)) EXPECT_GE(fill, 4) << band;
        else EXPECT_LT(fill, 3) << band;
    }
    // 48 empty stubs in the track colour.
    const auto bars = ProbeCard::stripGeometry(strip.width(), 48, false);
    for (int i : {0, 24, 47})
        expectPixel(image,
                    QPoint(qFloor(20 + strip.left() + bars.barX(i) + bars.barWidth / 2), qFloor(20 + strip.center().y())),
                    over(atOpacity(surface.trackFill(colorSchemeOf(*card)), 0.88), cardFill), 3);
}

INSTANTIATE_TEST_SUITE_P(Readings, EmptyProbeCard,
                         ::testing::Values(EmptyProbeCardCase{70.2, temperatureColor(75)},
                                           EmptyProbeCardCase{nan, std::nullopt},
                                           EmptyProbeCardCase{std::numeric_limits<double>::infinity(), std::nullopt}));

TEST(ProbeCardWithoutReadings, TealDotAndNoPill) {
    HistoryRig history(std::vector<TemperatureReading>{});
    ASSERT_FALSE(history.state->primaryTemperature().has_value());
    auto* card = new ProbeCard(*history.state, true, [] {});
    Stage stage(card, QSize(324, card->sizeHint().height()), QPoint(20, 20));
    const QImage image = stage.grab();
    const QRectF strip = card->stripRect();
    const qreal headerCentre = 7.5 + (strip.top() - 7.5 - 5.5) / 2;
    expectPixel(image, QPoint(20 + 10 + 3, qFloor(20 + headerCentre)), temperatureColor(45), 40);
    for (double band : {40.0, 60.0, 75.0, 90.0})
        EXPECT_LT(longestRun(image, QRect(20, 20, 324, qFloor(strip.top())), over(atOpacity(temperatureColor(band), 0.12))),
                  3);
}

}  // namespace
}  // namespace kelvane::test
