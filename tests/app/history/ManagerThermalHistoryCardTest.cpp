// The manager window's history card: its texts and key figures, its controls
// and what they write (and save), the mode switch, and which parts repaint.
#include <limits>
#include <optional>

#include <QTest>
#include <QVariantAnimation>

#include "HistoryTestSupport.hpp"
#include "history/ManagerThermalHistoryCard.hpp"
#include "history/ThermalProbeMatrixCanvas.hpp"
#include "history/ThermalWaveChartCanvas.hpp"
#include "state/SettingsKeys.hpp"
#include "support/Readings.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane::test {
namespace {

using HistoryCard = ManagerThermalHistoryCard;
// Below 60 minutes the span shows whole minutes, with a negative count clamped to 0m. From 60 to
// 2159 it shows hours to one decimal, and from 2160 (36 h) on it shows days. For example, 2159 is
// 35.98 h, shown 36.0h, while 2160 is 1440 × 1.5, shown 1.5d. Only the day unit differs in
// Chinese.
TEST(HistoryCardTexts, CoveredSpan) {
    struct Case {
        int minutes;
        const char* en;
        const char* zh;
    };
    const Case cases[] = {
        {-5, "0m", "0m"},      {0, "0m", "0m"},           {1, "1m", "1m"},
        {45, "45m", "45m"},    {59, "59m", "59m"},        {60, "1.0h", "1.0h"},
        {90, "1.5h", "1.5h"},  {2159, "36.0h", "36.0h"},  {2160, "1.5d", "1.5天"},
        {10080, "7.0d", "7.0天"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryCard::formattedCoveredSpan(c.minutes, AppLanguage::en), QString::fromUtf8(c.en)) << c.minutes;
        EXPECT_EQ(HistoryCard::formattedCoveredSpan(c.minutes, AppLanguage::zhHans), QString::fromUtf8(c.zh))
            << c.minutes;
    }
}

// Only the seven-day pill has its own Chinese label. The speed reference is the fans' maximum but
// never below 6200: 5800 and NaN both give 6200, and 7200 gives 7200.
TEST(HistoryCardTexts, RangePillsAndSpeedReference) {
    const QStringList en = {"1h", "6h", "24h", "7d"}, zh = {"1h", "6h", "24h", "7天"};
    for (std::size_t i = 0; i < kAllThermalHistoryRanges.size(); ++i) {
        EXPECT_EQ(HistoryCard::rangeLabel(kAllThermalHistoryRanges[i], AppLanguage::en), en[static_cast<int>(i)]);
        EXPECT_EQ(HistoryCard::rangeLabel(kAllThermalHistoryRanges[i], AppLanguage::zhHans), zh[static_cast<int>(i)]);
    }
    EXPECT_DOUBLE_EQ(HistoryCard::maxReferenceRPM(5800), 6200);
    EXPECT_DOUBLE_EQ(HistoryCard::maxReferenceRPM(7200), 7200);
    EXPECT_DOUBLE_EQ(HistoryCard::maxReferenceRPM(nan), 6200);
}

// The figures come in the order Now, Avg, Peak, Span, each temperature rounded to one decimal with
// a degree sign.
TEST(HistoryCardTexts, KeyFigures) {
    const QColor primary(Qt::black), secondary(0, 0, 0, 127);
    // Without history: three dashes and no span, in the secondary colour (the mean in primary).
    const auto empty = HistoryCard::keyFigures(ThermalRangeSummary::empty(), AppLanguage::en, primary, secondary);
    const QStringList emptyValues = {"--", "--", "--", "0m"};
    const QStringList labels = {"Now", "Avg", "Peak", "Span"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(empty[static_cast<std::size_t>(i)].label, labels[i]);
        EXPECT_EQ(empty[static_cast<std::size_t>(i)].value, emptyValues[i]);
    }
    EXPECT_EQ(empty[0].color, secondary);
    EXPECT_EQ(empty[1].color, primary);
    EXPECT_EQ(empty[2].color, secondary);
    EXPECT_EQ(empty[3].color, secondary);

    ThermalRangeSummary summary;
    summary.currentTemp = 46.25;  // halves away from zero
    summary.avgTemp = 52.05;
    summary.peakTemp = 81.95;     // shows 82.0 but stays orange
    summary.coveredMinutes = 2160;
    // In Chinese the labels change and the span uses the day unit, so 2160 minutes gives 1.5天, as
    // in CoveredSpan.
    const auto figures = HistoryCard::keyFigures(summary, AppLanguage::zhHans, primary, secondary);
    EXPECT_EQ(figures[0].label, QStringLiteral("当前"));
    EXPECT_EQ(figures[0].value, QStringLiteral("46.3°"));
    EXPECT_EQ(figures[0].color, temperatureColor(46.25));
    EXPECT_EQ(figures[1].label, QStringLiteral("均值"));
    EXPECT_EQ(figures[1].value, QStringLiteral("52.1°"));
    EXPECT_EQ(figures[2].label, QStringLiteral("峰值"));
    EXPECT_EQ(figures[2].value, QStringLiteral("82.0°"));
    // The colour is compared with that of 81, not 82, so it has to follow the value before
    // rounding rather than the shown text.
    EXPECT_EQ(figures[2].color, temperatureColor(81));
    EXPECT_EQ(figures[3].label, QStringLiteral("覆盖"));
    EXPECT_EQ(figures[3].value, QStringLiteral("1.5天"));

    // A value that is not finite reads as absent.
    summary.currentTemp = nan;
    summary.peakTemp = std::numeric_limits<double>::infinity();
    const auto broken = HistoryCard::keyFigures(summary, AppLanguage::en, primary, secondary);
    EXPECT_EQ(broken[0].value, QStringLiteral("--"));
    EXPECT_EQ(broken[0].color, secondary);
    EXPECT_EQ(broken[2].value, QStringLiteral("--"));
    EXPECT_EQ(broken[2].color, secondary);
}

// A card 648 pt wide on a white stage over a real AppState whose history
// holds the last hour of CPU and GPU readings.
struct HistoryCardFixture : ::testing::Test {
    // Besides the two summary readings, Tp09 is a raw sensor. It has a name among the readings but
    // no buckets, which later tests use as a sensor the history does not keep.
    HistoryRig history{{makeReading("cpu_peak", 61.2), makeReading("gpu_avg", 50),
                        TemperatureReading{"Tp09", "Performance Core 9", SensorCategory::cpu, 66, 1}}};
    HistoryCard* card = nullptr;
    std::unique_ptr<Stage> stage;

    void SetUp() override {
        std::vector<ThermalHistoryBucket> minutes;
        const double nowMinute = history.now();
        // Sixty minute buckets, oldest first, end at the rig's now. With i counting down, averages
        // cycle through 50..56 and highs through 53..59, lows stay 48, the fan reads 2400 rpm, and
        // gpu_avg reads 45 in every minute.
        for (int i = 59; i >= 0; --i)
            minutes.push_back(bucket(nowMinute - 60 * i, 50 + i % 7, 53 + i % 7, 48, 2400, 60, {{"gpu_avg", 45}}));
        history.setHistory(minutes);
        card = new HistoryCard(*history.state);
        stage = std::make_unique<Stage>(card, QSize(648, card->sizeHint().height()), QPoint(20, 20));
    }

    // A click where the window would send it: to the topmost widget under the point.
    void click(QRectF rect) { clickAt(rect.center().toPoint()); }
    // childAt finds the child under the point. A click over no child goes to the card, and the
    // point is mapped into the target's own coordinates.
    void clickAt(QPoint onCard) {
        QWidget* target = card->childAt(onCard);
        if (!target) target = card;
        test::click(*target, target->mapFrom(card, onCard));
    }
    // Jumping a running animation to its end avoids waiting out the 140 ms, and settle then lets
    // the card apply the final visibility.
    void finishModeSwitch() {
        if (card->modeAnimation()->state() == QAbstractAnimation::Running)
            card->modeAnimation()->setCurrentTime(card->modeAnimation()->totalDuration());
        settle();
    }
    // Reads through a newly opened settings object, so a value counts only once it has been
    // written, not merely held by the state.
    QVariant stored(const QString& key) { return history.rig.openSettings()->value(key); }
};

// The display mode serves as a witness: nothing has stored it yet, and range clicks must not make
// it appear.
TEST_F(HistoryCardFixture, RangePillsSelectWithoutSaving) {
    ASSERT_FALSE(stored(SettingsKeys::historyDisplayMode).isValid());
    click(card->rangePillRect(ThermalHistoryRange::sevenDays));
    EXPECT_EQ(history.state->selectedHistoryRange(), ThermalHistoryRange::sevenDays);
    click(card->rangePillRect(ThermalHistoryRange::oneHour));
    EXPECT_EQ(history.state->selectedHistoryRange(), ThermalHistoryRange::oneHour);
    EXPECT_FALSE(stored(SettingsKeys::historyDisplayMode).isValid()) << "a range is not a stored setting";
    // Between the pills nothing happens.
    const QRectF six = card->rangePillRect(ThermalHistoryRange::sixHours);
    // One pixel left of the six-hour pill lands in the gap before it.
    clickAt(QPoint(qFloor(six.left()) - 1, qFloor(six.center().y())));
    EXPECT_EQ(history.state->selectedHistoryRange(), ThermalHistoryRange::oneHour);
}

TEST_F(HistoryCardFixture, ModeSwitchAnimatesAndTheSetterSaves) {
    ASSERT_TRUE(card->waveChart()->isVisible());
    ASSERT_FALSE(card->probeMatrix()->isVisible());
    ASSERT_FALSE(card->overlayToggleRect().isEmpty());
    click(card->modePillRect(ThermalHistoryDisplayMode::probe));
    // Both the mode and its stored text change at the click, before the animation has finished.
    EXPECT_EQ(history.state->historyDisplayMode(), ThermalHistoryDisplayMode::probe);
    EXPECT_EQ(stored(SettingsKeys::historyDisplayMode).toString(), QStringLiteral("probe"));
    // Half way both bodies show, cross-fading, for 0.14 s.
    EXPECT_EQ(card->modeAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(card->modeAnimation()->duration(), 140);
    card->modeAnimation()->setCurrentTime(70);
    EXPECT_TRUE(card->waveChart()->isVisible());
    EXPECT_TRUE(card->probeMatrix()->isVisible());
    finishModeSwitch();
    EXPECT_FALSE(card->waveChart()->isVisible());
    EXPECT_TRUE(card->probeMatrix()->isVisible());
    // In probe mode the overlay toggle is absent; the range stays.
    EXPECT_TRUE(card->overlayToggleRect().isEmpty());
    // Nothing in this test chose a range, so this is the range the state started with, which the
    // mode switch leaves alone.
    EXPECT_EQ(history.state->selectedHistoryRange(), ThermalHistoryRange::twentyFourHours);
    click(card->modePillRect(ThermalHistoryDisplayMode::wave));
    finishModeSwitch();
    EXPECT_TRUE(card->waveChart()->isVisible());
    EXPECT_FALSE(card->probeMatrix()->isVisible());
    EXPECT_EQ(stored(SettingsKeys::historyDisplayMode).toString(), QStringLiteral("wave"));
}

// A mode set on the state, rather than through the card's pill, skips the animation and shows the
// new body at once.
TEST_F(HistoryCardFixture, ModeSetElsewhereSwitchesAtOnce) {
    history.state->setHistoryDisplayMode(ThermalHistoryDisplayMode::probe);
    EXPECT_NE(card->modeAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(card->waveChart()->isVisible());
    EXPECT_TRUE(card->probeMatrix()->isVisible());
}

TEST_F(HistoryCardFixture, OverlayToggleFlipsAndSaves) {
    // The RPM overlay starts on, and each click flips it and writes the new value.
    ASSERT_TRUE(history.state->showHistoryRPMOverlay());
    click(card->overlayToggleRect());
    EXPECT_FALSE(history.state->showHistoryRPMOverlay());
    EXPECT_EQ(stored(SettingsKeys::showHistoryRPMOverlay).toBool(), false);
    click(card->overlayToggleRect());
    EXPECT_TRUE(history.state->showHistoryRPMOverlay());
    EXPECT_EQ(stored(SettingsKeys::showHistoryRPMOverlay).toBool(), true);
}

// The reset button shows only while the selected sensor differs from cpu_peak. An unknown id such
// as Tx99 falls back to the CPU Peak name but still shows the button, because the id itself is not
// cpu_peak.
TEST_F(HistoryCardFixture, SensorChipNamesTheSensorAndResetsIt) {
    EXPECT_EQ(card->sensorName(), QStringLiteral("CPU Peak"));
    EXPECT_TRUE(card->resetButtonRect().isEmpty());
    history.state->setLanguage(AppLanguage::zhHans);
    EXPECT_NE(card->sensorName(), QStringLiteral("CPU Peak"));  // the localised name of cpu_peak
    history.state->setLanguage(AppLanguage::en);
    // A raw sensor among the readings shows its own name; an unknown id shows "CPU Peak".
    history.state->setSelectedHistorySensorID("Tp09");
    EXPECT_EQ(card->sensorName(), QStringLiteral("Performance Core 9"));
    history.state->setSelectedHistorySensorID("Tx99");
    EXPECT_EQ(card->sensorName(), QStringLiteral("CPU Peak"));
    ASSERT_FALSE(card->resetButtonRect().isEmpty());
    const QVariant before = stored(SettingsKeys::historyDisplayMode);
    click(card->resetButtonRect());
    EXPECT_EQ(history.state->selectedHistorySensorID(), "cpu_peak");
    EXPECT_TRUE(card->resetButtonRect().isEmpty());
    EXPECT_EQ(stored(SettingsKeys::historyDisplayMode), before) << "the sensor is not a stored setting";
}

TEST_F(HistoryCardFixture, ChartsPlotTheSelectedSensorAndRange) {
    // The wave chart's hover read-out comes from the card's query of the selected sensor.
    ThermalWaveChartCanvas* wave = card->waveChart();
    history.state->selectHistoryRange(ThermalHistoryRange::oneHour);
    history.state->setSelectedHistorySensorID("gpu_avg");
    settle();
    // A point 12 pixels from the right edge falls on the last of the 60 minutes, index 59, whose
    // gpu_avg value was set to 45 in SetUp.
    QTest::mouseMove(wave, QPoint(wave->width() - 12, 80));
    ASSERT_TRUE(wave->hoverPointIndex().has_value());
    // The store is queried directly with the same range and sensor to check the point the chart
    // hovers.
    const auto series = history.state->historyStore().chartSeries(ThermalHistoryRange::oneHour, "gpu_avg", std::nullopt,
                                                                   history.state->now());
    ASSERT_EQ(series.points.size(), 60u);
    EXPECT_EQ(series.points[static_cast<std::size_t>(*wave->hoverPointIndex())].avgTemp, 45);
    EXPECT_EQ(*wave->hoverPointIndex(), 59);
    // The probe matrix of the same range: 30 slots of two minutes, the pointer at the right edge on the last.
    click(card->modePillRect(ThermalHistoryDisplayMode::probe));
    finishModeSwitch();
    ThermalProbeMatrixCanvas* matrix = card->probeMatrix();
    QTest::mouseMove(matrix, QPoint(matrix->width() - 1, 80));
    EXPECT_EQ(matrix->hoveredSlotIndex(), 29);
    // A sensor the history does not keep plots as empty.
    history.state->setSelectedHistorySensorID("Tp09");
    EXPECT_TRUE(history.state->historyStore()
                    .chartSeries(ThermalHistoryRange::oneHour, "Tp09", std::nullopt, history.state->now())
                    .points.empty());
    // Painting the card with the empty Tp09 series runs the drawing code over no points.
    stage->grab();
}

TEST_F(HistoryCardFixture, HoverRepaintsTheChartNotTheFigures) {
    // The counters are installed before the hover so that every paint it causes is recorded.
    PaintCounter cardPaints(*card);
    PaintCounter wavePaints(*card->waveChart());
    QTest::mouseMove(card->waveChart(), QPoint(card->waveChart()->width() - 12, 80));
    settle();
    EXPECT_GT(wavePaints.count(), 0);
    // The card below repaints only the chart's area: never the figures' row (and its query).
    for (const QRegion& region : cardPaints.regions())
        EXPECT_FALSE(region.intersects(card->keyFiguresRect().toAlignedRect()));
    // New history for the shown sensor repaints the figures and the chart.
    cardPaints.reset();
    wavePaints.reset();
    // Recording cpu_peak alone changes the shown sensor's history, and the revision is then raised
    // so the card picks it up.
    history.state->historyStore().record({makeReading("cpu_peak", 74)}, history.state->fans(), history.state->now());
    history.state->setHistoryRevision(history.state->historyRevision() + 1);
    settle();
    EXPECT_GT(wavePaints.count(), 0);
    bool figures = false;
    for (const QRegion& region : cardPaints.regions())
        figures = figures || region.intersects(card->keyFiguresRect().toAlignedRect());
    EXPECT_TRUE(figures);
}

// A new history revision repaints the figures and the chart shown only where
// what they draw changed.
TEST_F(HistoryCardFixture, NewHistoryRepaintsOnlyWhatItChanges) {
    using Mode = ThermalHistoryDisplayMode;
    struct Case {
        const char* what;
        const char* sensor;
        Mode mode;
        std::optional<double> cpuSample;  // recorded before the revision
        bool repaints;
    };
    const Case cases[] = {
        {"the same history again", "cpu_peak", Mode::wave, std::nullopt, false},
        {"a new reading of the shown sensor", "cpu_peak", Mode::wave, 75, true},
        {"a reading of a sensor not shown", "Tp09", Mode::wave, 76, false},
        {"the same history again, probe", "cpu_peak", Mode::probe, std::nullopt, false},
        {"a new reading of the shown sensor, probe", "cpu_peak", Mode::probe, 77, true},
        {"a reading of a sensor not shown, probe", "Tp09", Mode::probe, 78, false},
    };
    // The cases run in turn on one card, so each case's sample stays in the store for the cases
    // after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        history.state->setSelectedHistorySensorID(c.sensor);
        history.state->setHistoryDisplayMode(c.mode);
        settle();
        // Grabbing paints everything still pending from the sensor and mode changes before the
        // counters exist, so they see only what the revision causes.
        stage->grab();
        QWidget& chart = c.mode == Mode::wave ? static_cast<QWidget&>(*card->waveChart()) : *card->probeMatrix();
        ASSERT_TRUE(chart.isVisible());
        PaintCounter cardPaints(*card);
        PaintCounter chartPaints(chart);
        // Samples are always of cpu_peak. With Tp09 shown they change nothing the card draws,
        // since Tp09 has no history.
        if (c.cpuSample)
            history.state->historyStore().record({makeReading("cpu_peak", *c.cpuSample)}, history.state->fans(),
                                                 history.state->now());
        history.state->setHistoryRevision(history.state->historyRevision() + 1);
        settle();
        EXPECT_EQ(chartPaints.count() > 0, c.repaints);
        bool figures = false;
        for (const QRegion& region : cardPaints.regions())
            figures = figures || region.intersects(card->keyFiguresRect().toAlignedRect());
        EXPECT_EQ(figures, c.repaints);
        // When nothing changed, no other part of the card may repaint either.
        if (!c.repaints) {
            EXPECT_EQ(cardPaints.count(), 0);
        }
    }
}

TEST_F(HistoryCardFixture, ReadingsAndFansRepaintOnlyWhenTheCardShowsADifference) {
    PaintCounter cardPaints(*card);
    PaintCounter wavePaints(*card->waveChart());
    // Same names, same fans' maximum: nothing to redraw.
    history.state->setSensors(history.state->sensors());
    history.state->setFans(history.state->fans());
    settle();
    EXPECT_EQ(cardPaints.count(), 0);
    EXPECT_EQ(wavePaints.count(), 0);
    // A faster fan raises the speed reference above 6200: the chart redraws.
    history.state->setFans({makeFan(0, 1200, 7200, FanMode::auto_, 2300)});
    settle();
    EXPECT_GT(wavePaints.count(), 0);
}

// While the readings cannot be had (the SMC out of reach) "Now" shows no
// value rather than the last recorded minute; the range's other figures and
// the history stay as recorded, and "Now" comes back with readings.
TEST_F(HistoryCardFixture, NowShowsNoValueWhileTheReadingsCannotBeHad) {
    // These are the figures as shown in the light scheme, which takes into account whether Now is
    // suppressed.
    const auto figures = [&] { return card->shownKeyFigures(ColorScheme::light); };
    const auto recorded = figures();
    ASSERT_NE(recorded[0].value, QStringLiteral("--"));
    const auto figuresRepainted = [&](const PaintCounter& paints) {
        bool repainted = false;
        for (const QRegion& region : paints.regions())
            repainted = repainted || region.intersects(card->keyFiguresRect().toAlignedRect());
        return repainted;
    };
    struct Step {
        const char* what;
        bool outOfReach;
        std::vector<TemperatureReading> readings;
        bool nowShown;
    };
    const Step steps[] = {
        {"the SMC goes out of reach", true, {}, false},
        {"readings from elsewhere come", true, {makeReading("cpu_peak", 61.2)}, true},
        {"and go", true, {}, false},
        {"the SMC is back", false, {}, true},
    };
    // Each step grabs first so earlier paints are flushed, and the figures must then repaint. Now
    // is hidden only while the SMC is out of reach and no readings arrive: readings from elsewhere
    // bring it back, and so does the SMC coming back, even with an empty list.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        stage->grab();
        PaintCounter paints(*card);
        history.state->setSmcOutOfReach(step.outOfReach);
        history.state->setSensors(step.readings);
        settle();
        EXPECT_TRUE(figuresRepainted(paints));
        const auto shown = figures();
        EXPECT_EQ(shown[0].value, step.nowShown ? recorded[0].value : QStringLiteral("--"));
        // A hidden Now takes Span's colour, which is the secondary colour.
        EXPECT_EQ(shown[0].color, step.nowShown ? recorded[0].color : recorded[3].color);
        for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i].value, recorded[i].value);
    }
}

}  // namespace
}  // namespace kelvane::test
