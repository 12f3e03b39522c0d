// The manager window's frame against a real AppState: the tab pills and the
// one tab view that exists, the live status pill, the pills' titles, and the
// brand's fan.
#include <limits>

#include <QPointer>

#include "ManagerTestSupport.hpp"
#include "manager/AllSensorsTabView.hpp"
#include "manager/CurveEditorView.hpp"
#include "manager/ManagerStatusPill.hpp"
#include "manager/ManagerTopBar.hpp"
#include "manager/ManagerWindowView.hpp"
#include "support/Pixels.hpp"
#include "support/Readings.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/SpinningFanIcon.hpp"

namespace kelvane::test {
namespace {

using Tab = AppState::SettingsTab;
TEST(ManagerWindowView, ThePillsChooseTheTabAndOnlyItsViewExists) {
    ManagerRig rig;
    auto* view = new ManagerWindowView(*rig.state);
    Stage shown(view, ManagerWindowView::kSize);
    EXPECT_EQ(view->size(), QSize(680, 600));
    EXPECT_EQ(view->topBar()->height(), 48);
    // The window's frame holds its buttons: the brand stands as far in from
    // the left edge as the status pill from the right, with no room for them.
    const ManagerTopBar& bar = *view->topBar();
    EXPECT_EQ(bar.brandBadge()->x(), 14);
    EXPECT_EQ(bar.width() - 1 - bar.statusPill()->geometry().right(), 14);
    auto* curves = qobject_cast<CurveEditorView*>(view->tabView());
    ASSERT_NE(curves, nullptr);
    EXPECT_TRUE(view->topBar()->tabPill(Tab::curves)->isSelected());
    curves->select(FanPreset::defaultPerformanceID());

    QPointer<QWidget> old = curves;
    click(*view->topBar()->tabPill(Tab::sensors));
    settle();
    EXPECT_EQ(rig.state->selectedWindowTab(), Tab::sensors);
    EXPECT_NE(qobject_cast<AllSensorsTabView*>(view->tabView()), nullptr);
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(view->topBar()->tabPill(Tab::sensors)->isSelected());
    EXPECT_FALSE(view->topBar()->tabPill(Tab::curves)->isSelected());

    // Back on the curves tab the editor starts afresh: on the active preset.
    click(*view->topBar()->tabPill(Tab::curves));
    settle();
    auto* fresh = qobject_cast<CurveEditorView*>(view->tabView());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->selectedPresetID(), FanPreset::defaultAutoID());
}

TEST(ManagerWindowView, AssigningTheShownTabAgainKeepsItsView) {
    ManagerRig rig;
    auto* view = new ManagerWindowView(*rig.state);
    Stage shown(view, ManagerWindowView::kSize);
    auto* curves = qobject_cast<CurveEditorView*>(view->tabView());
    ASSERT_NE(curves, nullptr);
    curves->select(FanPreset::defaultPerformanceID());
    rig.state->setSelectedWindowTab(Tab::curves);
    settle();
    EXPECT_EQ(view->tabView(), curves);
    EXPECT_EQ(curves->selectedPresetID(), FanPreset::defaultPerformanceID());
}

TEST(ManagerWindowView, ATabChosenBeforeOpeningIsShownAndTheSettingsSlotFillsTheArea) {
    ManagerRig rig;
    rig.state->setSelectedWindowTab(Tab::settings);
    auto* view = new ManagerWindowView(*rig.state);
    Stage shown(view, ManagerWindowView::kSize);
    EXPECT_TRUE(view->topBar()->tabPill(Tab::settings)->isSelected());
    EXPECT_EQ(view->shownTab(), Tab::settings);
    EXPECT_EQ(QRect(view->tabView()->mapTo(view, QPoint(0, 0)), view->tabView()->size()), QRect(0, 49, 680, 551));
}

TEST(ManagerWindowView, ThePillTitlesFollowTheLanguage) {
    ManagerRig rig;
    auto* view = new ManagerWindowView(*rig.state);
    Stage shown(view, ManagerWindowView::kSize);
    const QStringList en = {"Curves", "Sensors", "Settings"}, zh = {"预设与曲线", "全部传感器", "设置"};
    const Tab tabs[] = {Tab::curves, Tab::sensors, Tab::settings};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view->topBar()->tabPill(tabs[i])->label(), en[i]);
    rig.state->setLanguage(AppLanguage::zhHans);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view->topBar()->tabPill(tabs[i])->label(), zh[i]);
}

TEST(ManagerWindowView, TheStatusPillShowsTheTemperatureAndTheAverageSpeed) {
    ManagerRig rig;  // fans at 2300 and 2500
    ManagerStatusPill pill(*rig.state);
    struct Case {
        double celsius;
        const char* temperature;
    };
    const Case cases[] = {{61.2, "61°C"}, {47.5, "48°C"}, {-0.4, "0°C"}, {-2.5, "-3°C"}, {nan, ""},
                          {std::numeric_limits<double>::infinity(), ""}};
    for (const Case& c : cases) {
        rig.publish({makeReading("cpu_peak", c.celsius)});
        EXPECT_EQ(pill.temperatureText(), QString::fromUtf8(c.temperature)) << c.celsius;
        EXPECT_EQ(pill.shownTemperature().has_value(), std::isfinite(c.celsius));
        // The speed shows as long as there are fans, also without a temperature.
        EXPECT_EQ(pill.speedText(), QStringLiteral("· 2400"));
    }
    // No readings and no fans: an empty capsule, padding only.
    rig.publishFans({});
    rig.publish({});
    EXPECT_TRUE(pill.temperatureText().isEmpty());
    EXPECT_TRUE(pill.speedText().isEmpty());
    EXPECT_EQ(pill.sizeHint(), QSize(18, 9));
}

// Nothing to show because the SMC is out of reach is said, in the
// interface's language, beside an orange dot; a Mac whose SMC answers with
// no fans and no readings keeps the empty capsule.
TEST(ManagerWindowView, TheStatusPillSaysTheSMCIsOutOfReachRatherThanStayEmpty) {
    ManagerRig rig({}, {});
    auto* view = new ManagerWindowView(*rig.state);
    Stage shown(view, ManagerWindowView::kSize);
    const ManagerTopBar& bar = *view->topBar();
    ManagerStatusPill& pill = *bar.statusPill();
    EXPECT_TRUE(pill.outOfReachText().isEmpty());
    EXPECT_EQ(pill.sizeHint(), QSize(18, 9));

    rig.rig.hardware->smc = false;
    rig.rig.poll(*rig.state);
    settle();
    for (const auto& [language, text] : {std::pair{AppLanguage::en, QStringLiteral("SMC out of reach")},
                                         std::pair{AppLanguage::zhHans, QStringLiteral("无法访问 SMC")}}) {
        SCOPED_TRACE(text.toStdString());
        rig.state->setLanguage(language);
        settle();
        EXPECT_EQ(pill.outOfReachText(), text);
        EXPECT_TRUE(pill.temperatureText().isEmpty());
        EXPECT_TRUE(pill.speedText().isEmpty());
        // Wide enough for its words, still 14 pt in from the edge and clear
        // of the tab pills.
        EXPECT_EQ(pill.size(), pill.sizeHint());
        EXPECT_GT(pill.width(), 60);
        EXPECT_EQ(bar.width() - 1 - pill.geometry().right(), 14);
        EXPECT_GT(pill.x(), bar.tabPill(Tab::settings)->mapTo(&bar, QPoint(0, 0)).x() +
                                bar.tabPill(Tab::settings)->width());
        const QImage drawn = pill.grab().toImage();
        EXPECT_GT(countPixels(drawn, QRect(QPoint(0, 0), drawn.size()), systemOrange(colorSchemeOf(pill)), 8), 8);
    }

    rig.rig.hardware->smc = true;
    rig.rig.poll(*rig.state);
    EXPECT_TRUE(pill.outOfReachText().isEmpty());
    EXPECT_EQ(pill.sizeHint(), QSize(18, 9));
}

TEST(ManagerWindowView, TheBrandFanSpinsWhileTheWindowIsShownOutsideSnapshots) {
    EXPECT_DOUBLE_EQ(ManagerTopBar::brandRPM(0), 1400);
    EXPECT_DOUBLE_EQ(ManagerTopBar::brandRPM(nan), 1400);
    EXPECT_DOUBLE_EQ(ManagerTopBar::brandRPM(2480), 2480);

    ManagerRig rig;  // the rig counts the window as shown
    ManagerTopBar bar(*rig.state);
    EXPECT_TRUE(bar.brandIcon()->isAnimating());
    EXPECT_DOUBLE_EQ(bar.brandIcon()->rpm(), 2400);
    rig.state->setManagerWindowVisible(false);
    EXPECT_FALSE(bar.brandIcon()->isAnimating());

    StateRig snapshotRig;
    auto snapshot = snapshotRig.makeSnapshot();
    snapshot->setManagerWindowVisible(true);
    ManagerTopBar still(*snapshot);
    EXPECT_FALSE(still.brandIcon()->isAnimating());
    EXPECT_DOUBLE_EQ(still.brandIcon()->rpm(), 1400);
}

}  // namespace
}  // namespace kelvane::test
