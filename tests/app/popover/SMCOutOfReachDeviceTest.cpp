// The panel, the manager's status pill and sensors tab and the tour's
// replica on the virtual device: with the device stopped the two fans it has
// were told as a fanless Mac ("No internal fans detected"), the readings as
// "All 0" over an empty band and the pill as an empty capsule, the banner gave
// the daemon's English words alone in the Chinese interface, the sensors tab
// and the replica's fans box were simply empty, and full blast claimed a
// maximum never read ("Max 6250 RPM"), as it did on a Mac without fans.
#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "manager/AllSensorsTabView.hpp"
#include "manager/ManagerStatusPill.hpp"
#include "onboarding/ReplicaFansBox.hpp"
#include "onboarding/ReplicaSensorChips.hpp"
#include "popover/CoolingModeSection.hpp"
#include "popover/FanSpeedSection.hpp"
#include "popover/MenuBarView.hpp"
#include "popover/PresetButton.hpp"
#include "popover/SensorStripBox.hpp"
#include "popover/SensorsQuickStrip.hpp"
#include "popover/TempChipRow.hpp"
#include "state/StateMessages.hpp"
#include "state/WindowRouter.hpp"
#include "support/Daemon.hpp"
#include "support/VirtualDevice.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvLabel.hpp"

namespace kelvane::test {
namespace {

// What one language shows; an empty text where nothing is shown.
struct Shown {
    QString fans;
    QString toggle;
    QString chips;
    QString fullBlast;  // the full-blast preset's subtitle in the panel
    QString pill;
    QString tabFans;
    QString tabTemperatures;
    QString tourFans;
    QString tourTemperatures;
    QString banner;
};

// The views that show what the SMC gives, on one state.
struct Views {
    MenuBarView& panel;
    const ManagerStatusPill& pill;
    const AllSensorsTabView& sensorsTab;
    const ReplicaFansBox& tourFans;
    const ReplicaSensorChips& tourChips;
};

QString shownText(const KelvLabel& label) {
    return label.isVisibleTo(label.parentWidget()) ? label.text() : QString();
}

Shown shownIn(AppLanguage language, AppState& state, const Views& views) {
    state.setLanguage(language);
    SensorsQuickStrip& strip = *views.panel.sensorsStrip();
    const FanSpeedSection& fans = *views.panel.fanSpeeds();
    const auto& presets = state.presets();
    const auto fullBlast = std::find_if(presets.begin(), presets.end(), [](const FanPreset& preset) {
        return preset.mode.is<PresetMode::FullBlast>();
    });
    const auto index = static_cast<std::size_t>(fullBlast - presets.begin());
    return {fans.showsEmptyNotice() ? fans.emptyText() : QString(),
            strip.toggle()->label(),
            strip.box()->chipRow()->noticeText(),
            views.panel.coolingModes()->items().at(index)->content().subtitle,
            views.pill.outOfReachText(),
            views.sensorsTab.fansSection()->isVisibleTo(&views.sensorsTab) ? shownText(*views.sensorsTab.fansNotice())
                                                                            : QStringLiteral("(no fans section)"),
            shownText(*views.sensorsTab.sensorsNotice()),
            views.tourFans.noticeText(),
            views.tourChips.noticeText(),
            state.lastError().value_or(QString())};
}

void expectShown(const Shown& shown, const Shown& expected) {
    EXPECT_EQ(shown.fans, expected.fans);
    EXPECT_EQ(shown.toggle, expected.toggle);
    EXPECT_EQ(shown.chips, expected.chips);
    EXPECT_EQ(shown.fullBlast, expected.fullBlast);
    EXPECT_EQ(shown.pill, expected.pill);
    EXPECT_EQ(shown.tabFans, expected.tabFans);
    EXPECT_EQ(shown.tabTemperatures, expected.tabTemperatures);
    EXPECT_EQ(shown.tourFans, expected.tourFans);
    EXPECT_EQ(shown.tourTemperatures, expected.tourTemperatures);
    EXPECT_EQ(shown.banner, expected.banner);
}

TEST(SMCOutOfReachOnDevice, EveryViewSaysWhatCannotBeReadAndAFanlessMacStaysFanless) {
    const QString unreachable = QStringLiteral("Unable to open AppleSMC IOKit service.");
    const QString fansUnreadableEn = QStringLiteral("The fans cannot be read: AppleSMC is out of reach.");
    const QString fansUnreadableZh = QStringLiteral("无法读取风扇：无法访问 AppleSMC。");
    const QString chipsUnreadableEn = QStringLiteral("The temperatures cannot be read.");
    const QString chipsUnreadableZh = QStringLiteral("无法读取温度。");
    struct Case {
        const char* name;
        const char* profile;
        bool daemon;
        bool stopDevice;
        Shown en;
        Shown zh;
    } cases[] = {
        {"device stopped, the daemon runs on",
         "mode-keys",
         true,
         true,
         {fansUnreadableEn, QStringLiteral("All --"), chipsUnreadableEn, QStringLiteral("Max -- RPM"),
          QStringLiteral("SMC out of reach"), fansUnreadableEn, chipsUnreadableEn, fansUnreadableEn, chipsUnreadableEn,
          QStringLiteral("The fan service reports: ") + unreachable},
         {fansUnreadableZh, QStringLiteral("全部 -- 项"), chipsUnreadableZh, QStringLiteral("最高 -- RPM"),
          QStringLiteral("无法访问 SMC"), fansUnreadableZh, chipsUnreadableZh, fansUnreadableZh, chipsUnreadableZh,
          QStringLiteral("本地风扇服务报告：") + unreachable}},
        {"device stopped, no daemon",
         "mode-keys",
         false,
         true,
         {fansUnreadableEn, QStringLiteral("All --"), chipsUnreadableEn, QStringLiteral("Max -- RPM"),
          QStringLiteral("SMC out of reach"), fansUnreadableEn, chipsUnreadableEn, fansUnreadableEn, chipsUnreadableEn,
          StateMessages::smcUnavailable(AppLanguage::en)},
         {fansUnreadableZh, QStringLiteral("全部 -- 项"), chipsUnreadableZh, QStringLiteral("最高 -- RPM"),
          QStringLiteral("无法访问 SMC"), fansUnreadableZh, chipsUnreadableZh, fansUnreadableZh, chipsUnreadableZh,
          StateMessages::smcUnavailable(AppLanguage::zhHans)}},
        // The SMC answers and has no fans: the readings it has are counted,
        // and full blast quotes no maximum but says there are no fans.
        {"a fanless Mac",
         "fanless",
         true,
         false,
         {QStringLiteral("No internal fans detected on this Mac."), {}, {}, QStringLiteral("No fans"), {},
          QStringLiteral("(no fans section)"), {}, {}, {}, {}},
         {QStringLiteral("未检测到内置风扇（如无风扇 MacBook Air）"), {}, {}, QStringLiteral("无风扇"), {},
          QStringLiteral("(no fans section)"), {}, {}, {}, {}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        ScopedEnv rootEnv("KELVANE_ROOT", root.path().string());
        VirtualDevice device(root.path(), c.profile);
        std::optional<Daemon> daemon;
        if (c.daemon) daemon.emplace(root.path());
        TempDir home;
        auto state = makeRealState(home);
        WindowRouter router;
        MenuBarView view(*state, router);
        ManagerStatusPill pill(*state);
        AllSensorsTabView sensorsTab(*state);
        ReplicaFansBox tourFans(*state);
        ReplicaSensorChips tourChips(*state);
        const Views views{view, pill, sensorsTab, tourFans, tourChips};
        state->setPopoverVisible(true);
        ASSERT_TRUE(pollBetweenPollsUntil(
            *state, [&] { return state->helperRunning() == c.daemon && !state->sensors().empty(); }));
        if (c.stopDevice) {
            ASSERT_EQ(state->fans().size(), 2u);
            device.stop();
            ASSERT_TRUE(pollBetweenPollsUntil(*state, [&] { return state->smcOutOfReach() && state->fans().empty(); }));
            // The fans and readings the device would give are not there.
            EXPECT_TRUE(state->sensors().empty());
            EXPECT_EQ(state->helperRunning(), c.daemon);
        } else {
            EXPECT_TRUE(state->fans().empty());
            EXPECT_FALSE(state->smcOutOfReach());
            const QString count = QString::number(state->sensors().size());
            c.en.toggle = QStringLiteral("All ") + count;
            c.zh.toggle = QStringLiteral("全部 ") + count + QStringLiteral(" 项");
        }
        {
            SCOPED_TRACE("English");
            expectShown(shownIn(AppLanguage::en, *state, views), c.en);
        }
        {
            SCOPED_TRACE("Chinese");
            expectShown(shownIn(AppLanguage::zhHans, *state, views), c.zh);
        }
    }
}

}  // namespace
}  // namespace kelvane::test
