// The sensors tab against a real AppState: the fan cards' names, badges and
// figures, the tiles (their selection driving the history card, their peaks
// and the Reset Peaks button, readings that are no number), and the grid.
#include <cmath>
#include <limits>

#include "ManagerTestSupport.hpp"
#include "history/ManagerThermalHistoryCard.hpp"
#include "manager/AllSensorsTabView.hpp"
#include "manager/ManagerFanCard.hpp"
#include "manager/SensorTile.hpp"
#include "manager/SensorsHeaderRow.hpp"
#include "support/Readings.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvLabel.hpp"

namespace kelvane::test {
namespace {

// Scans the view's tiles in order and returns the first whose reading id matches, or nullptr when
// none does.
SensorTile* tileFor(const AllSensorsTabView& view, const std::string& id) {
    for (SensorTile* tile : view.tiles())
        if (tile->readingID() == id) return tile;
    return nullptr;
}

// Exactly two fans get left and right names; the other counts tried here (one and three) are
// numbered from 1, in either language.
TEST(SensorsTabFans, NamesFollowTheFanCountAndLanguage) {
    struct Case {
        int fans;
        AppLanguage language;
        QStringList names;
    };
    const Case cases[] = {
        {2, AppLanguage::en, {"Left Fan", "Right Fan"}},
        {2, AppLanguage::zhHans, {"左风扇", "右风扇"}},
        {3, AppLanguage::en, {"Fan 1", "Fan 2", "Fan 3"}},
        {3, AppLanguage::zhHans, {"风扇 1", "风扇 2", "风扇 3"}},
        {1, AppLanguage::en, {"Fan 1"}},
    };
    for (const Case& c : cases) {
        std::vector<FanSnapshot> fans;
        // Every fan gets the same range, so the cases differ only in how many fans there are and
        // which language is set.
        for (int i = 0; i < c.fans; ++i) fans.push_back(makeFan(i, 1200, 5800));
        ManagerRig rig(fans);
        // The language is set before the view is built, so this checks the names as first built,
        // not a relabel after a switch.
        rig.state->setLanguage(c.language);
        auto* view = new AllSensorsTabView(*rig.state);
        Stage shown(view, kTabSize);
        // ASSERT rather than EXPECT: the loop below indexes fanCards up to c.fans, so a shorter
        // list must stop the case here.
        ASSERT_EQ(view->fanCards().size(), static_cast<std::size_t>(c.fans));
        for (int i = 0; i < c.fans; ++i)
            EXPECT_EQ(view->fanCards()[static_cast<std::size_t>(i)]->nameText(), c.names[i]) << c.fans;
    }
}

// modeLabel is static, so no rig or view is needed; legacyForced shares the Manual label in both
// languages.
TEST(SensorsTabFans, ModeBadges) {
    struct Case {
        FanMode mode;
        const char* en;
        const char* zh;
    };
    const Case cases[] = {
        {FanMode::auto_, "Auto", "自动"},       {FanMode::manual, "Manual", "手动"},
        {FanMode::legacyForced, "Manual", "手动"}, {FanMode::systemLocked, "Locked", "系统锁定"},
        {FanMode::unknown, "Unknown", "未知"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ManagerFanCard::modeLabel(c.mode, AppLanguage::en), QString::fromUtf8(c.en));
        EXPECT_EQ(ManagerFanCard::modeLabel(c.mode, AppLanguage::zhHans), QString::fromUtf8(c.zh));
    }
}

TEST(SensorsTabFans, TheRangeDropsFractionsAndTheSpeedRounds) {
    struct Case {
        double min, max, actual;
        const char* range;
        const char* speed;
    };
    // Fractions in the range are dropped (999.9 gives 999, 5800.7 gives 5800); a negative or NaN
    // minimum shows as 1200, and a NaN maximum as 6000. The speed rounds halves up (999.5 gives
    // 1000, 2400.5 gives 2401), and NaN or infinity shows as dashes.
    const Case cases[] = {
        {999.9, 5800.7, 999.5, "999–5800 RPM · F0Md", "1000"},
        {-5, 6000, 2400.4, "1200–6000 RPM · F0Md", "2400"},
        {nan, nan, 2400.5, "1200–6000 RPM · F0Md", "2401"},
        {1200, 5800, nan, "1200–5800 RPM · F0Md", "--"},
        {1200, 5800, std::numeric_limits<double>::infinity(), "1200–5800 RPM · F0Md", "--"},
    };
    for (const Case& c : cases) {
        const FanSnapshot fan = makeFan(0, c.min, c.max, FanMode::auto_, c.actual);
        // The streamed min and actual values tell which case failed.
        EXPECT_EQ(ManagerFanCard::rangeLine(fan), QString::fromUtf8(c.range)) << c.min;
        EXPECT_EQ(ManagerFanCard::speedText(fan), QString::fromUtf8(c.speed)) << c.actual;
    }
}

TEST(SensorsTabFans, NoFansNoSection) {
    ManagerRig rig(std::vector<FanSnapshot>{});
    auto* view = new AllSensorsTabView(*rig.state);
    Stage shown(view, kTabSize);
    EXPECT_FALSE(view->fansSection()->isVisible());
    EXPECT_TRUE(view->fanCards().empty());
    // The three readings still make tiles when there are no fans: the tile grid does not depend on
    // the fan section.
    EXPECT_EQ(view->tiles().size(), 3u);
    // Fans appearing bring the section back.
    rig.publishFans(ManagerRig::defaultFans());
    EXPECT_TRUE(view->fansSection()->isVisible());
    EXPECT_EQ(view->fanCards().size(), 2u);
}

TEST(SensorsTabTiles, ATileChoosesTheReadingTheHistoryCardPlots) {
    ManagerRig rig;
    auto* view = new AllSensorsTabView(*rig.state);
    Stage shown(view, kTabSize);
    ASSERT_EQ(view->tiles().size(), 3u);
    const auto lit = [&] {
        std::vector<std::string> ids;
        for (SensorTile* tile : view->tiles())
            if (tile->isSelectedTile()) ids.push_back(tile->readingID());
        return ids;
    };
    // Before any click, the state's default selection lights only the CPU peak tile.
    EXPECT_EQ(lit(), std::vector<std::string>{"cpu_peak"});

    SensorTile* gpu = tileFor(*view, "gpu_avg");
    // The tile is scrolled into the viewport and layout is settled first, so the synthetic click
    // lands on it.
    view->ensureWidgetVisible(gpu);
    settle();
    click(*gpu);
    // The click writes the selection into AppState; the lit tile and the history card then follow
    // from the state, not from the click.
    EXPECT_EQ(rig.state->selectedHistorySensorID(), "gpu_avg");
    EXPECT_EQ(lit(), std::vector<std::string>{"gpu_avg"});
    // The card's name is the localized sensor name, with an empty fallback string.
    EXPECT_EQ(view->historyCard()->sensorName(), rig.state->l10n().sensorName("gpu_avg", QString()));

    // The card's own control goes back to the CPU peak: so does the lit tile.
    rig.state->setSelectedHistorySensorID("cpu_peak");
    EXPECT_EQ(lit(), std::vector<std::string>{"cpu_peak"});
    // An id no reading has lights no tile.
    rig.state->setSelectedHistorySensorID("TC9X");
    EXPECT_TRUE(lit().empty());
}

TEST(SensorsTabTiles, ResetPeaksBringsEveryPeakToTheCurrentValue) {
    ManagerRig rig;
    rig.publish({makeReading("cpu_peak", 72.4), makeReading("gpu_avg", 48.4), makeReading("ssd_temp", 37.0)});
    // The second publish lowers the CPU value, so the stored peak (72.4) and the current value
    // (58.1) differ.
    rig.publish({makeReading("cpu_peak", 58.1), makeReading("gpu_avg", 48.4), makeReading("ssd_temp", 37.0)});
    auto* view = new AllSensorsTabView(*rig.state);
    Stage shown(view, kTabSize);
    SensorTile* cpu = tileFor(*view, "cpu_peak");
    // The peak seen before the view existed is shown, so peaks are kept in the state rather than
    // in the view.
    EXPECT_EQ(cpu->detailText(), QStringLiteral("1 probe · Peak 72.4°"));
    KelvCapsulePill* reset = view->sensorsHeader()->resetButton();
    view->ensureWidgetVisible(reset);
    settle();
    click(*reset);
    // After the reset, the peak equals the current value, 58.1.
    EXPECT_EQ(cpu->detailText(), QStringLiteral("1 probe · Peak 58.1°"));
    TemperatureReading fourProbes = makeReading("cpu_peak", 58.1);
    // sampleCount drives the probe count and its plural form in the detail line.
    fourProbes.sampleCount = 4;
    rig.publish({fourProbes, makeReading("gpu_avg", 48.4), makeReading("ssd_temp", 37.0)});
    EXPECT_EQ(cpu->detailText(), QStringLiteral("4 probes · Peak 58.1°"));
    rig.state->setLanguage(AppLanguage::zhHans);
    // Switching the language reformats the detail text at once, with no new reading.
    EXPECT_EQ(cpu->detailText(), QStringLiteral("4 个底层探针 · 峰值 58.1°"));
}

TEST(SensorsTabTiles, AReadingThatIsNoNumberShowsDashesAndTheSmallBar) {
    ManagerRig rig(ManagerRig::defaultFans(), {makeReading("cpu_peak", nan), makeReading("ssd_temp", 29.0),
                                               makeReading("gpu_avg", 97.0)});
    auto* view = new AllSensorsTabView(*rig.state);
    Stage shown(view, kTabSize);
    SensorTile* cpu = tileFor(*view, "cpu_peak");
    EXPECT_EQ(SensorTile::valueText(cpu->reading()->celsius), QStringLiteral("--°C"));
    // Never finite: no stored peak, so the peak is the value, shown the same way.
    EXPECT_EQ(cpu->detailText(), QStringLiteral("1 probe · Peak --°"));
    const QRectF bar = cpu->barRect();
    // A reading that is no number fills 10 % of the bar, but never less than 6 points.
    EXPECT_NEAR(cpu->filledBarRect().width(), std::max(bar.width() * 0.1, 6.0), 1e-9);
    // 29 °C draws the smallest bar (6 % of the width, never under 6 points); 97 °C a full one.
    SensorTile* ssd = tileFor(*view, "ssd_temp");
    EXPECT_NEAR(ssd->filledBarRect().width(), std::max(ssd->barRect().width() * 0.06, 6.0), 1e-9);
    SensorTile* gpu = tileFor(*view, "gpu_avg");
    // At 97 °C the filled part spans the whole bar.
    EXPECT_NEAR(gpu->filledBarRect().width(), gpu->barRect().width(), 1e-9);
}

TEST(SensorsTabTiles, TheHeaderCountsAndTheGridKeepsTheOrderTwoByTwo) {
    ManagerRig rig;
    auto* view = new AllSensorsTabView(*rig.state);
    Stage shown(view, kTabSize);
    // The header counts the tiles: three readings, three groups.
    EXPECT_EQ(view->sensorsHeader()->count()->text(), QStringLiteral("Click to plot · 3 groups"));
    const auto& tiles = view->tiles();
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0]->readingID(), "cpu_peak");
    EXPECT_EQ(tiles[1]->readingID(), "gpu_avg");
    EXPECT_EQ(tiles[2]->readingID(), "ssd_temp");
    // Row by row: the odd last tile stands alone under the first column.
    EXPECT_EQ(tiles[0]->y(), tiles[1]->y());
    EXPECT_LT(tiles[0]->x(), tiles[1]->x());
    EXPECT_EQ(tiles[2]->x(), tiles[0]->x());
    EXPECT_GT(tiles[2]->y(), tiles[0]->y());
    EXPECT_EQ(tiles[0]->width(), tiles[1]->width());

    // Publishing no readings removes every tile, and the header count follows, down to 0.
    rig.publish({});
    EXPECT_TRUE(view->tiles().empty());
    EXPECT_EQ(view->sensorsHeader()->count()->text(), QStringLiteral("Click to plot · 0 groups"));
    rig.state->setLanguage(AppLanguage::zhHans);
    // The count line is rebuilt in the new language even with no tiles.
    EXPECT_EQ(view->sensorsHeader()->count()->text(), QStringLiteral("点击切换历史 · 0 组"));
}

}  // namespace
}  // namespace kelvane::test
