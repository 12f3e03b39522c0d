// The panel and the manager's status pill on the virtual device: with the
// device stopped the two fans it has were told as a fanless Mac ("No
// internal fans detected"), the readings as "All 0" over an empty band and
// the pill as an empty capsule, and the banner gave the daemon's English
// words alone in the Chinese interface.
#include <optional>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "manager/ManagerStatusPill.hpp"
#include "popover/FanSpeedSection.hpp"
#include "popover/MenuBarView.hpp"
#include "popover/SensorStripBox.hpp"
#include "popover/SensorsQuickStrip.hpp"
#include "popover/TempChipRow.hpp"
#include "state/StateMessages.hpp"
#include "state/WindowRouter.hpp"
#include "support/Daemon.hpp"
#include "support/VirtualDevice.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane::test {
namespace {

// What one language shows; an empty text where nothing is shown.
struct Shown {
    QString fans;
    QString toggle;
    QString chips;
    QString pill;
    QString banner;
};

Shown shownIn(AppLanguage language, AppState& state, MenuBarView& view, const ManagerStatusPill& pill) {
    state.setLanguage(language);
    SensorsQuickStrip& strip = *view.sensorsStrip();
    return {view.fanSpeeds()->showsEmptyNotice() ? view.fanSpeeds()->emptyText() : QString(),
            strip.toggle()->label(), strip.box()->chipRow()->noticeText(), pill.outOfReachText(),
            state.lastError().value_or(QString())};
}

void expectShown(const Shown& shown, const Shown& expected) {
    EXPECT_EQ(shown.fans, expected.fans);
    EXPECT_EQ(shown.toggle, expected.toggle);
    EXPECT_EQ(shown.chips, expected.chips);
    EXPECT_EQ(shown.pill, expected.pill);
    EXPECT_EQ(shown.banner, expected.banner);
}

TEST(SMCOutOfReachOnDevice, ThePanelAndThePillSayWhatCannotBeReadAndAFanlessMacStaysFanless) {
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
         {fansUnreadableEn, QStringLiteral("All --"), chipsUnreadableEn, QStringLiteral("SMC out of reach"),
          QStringLiteral("The fan service reports: ") + unreachable},
         {fansUnreadableZh, QStringLiteral("全部 -- 项"), chipsUnreadableZh, QStringLiteral("无法访问 SMC"),
          QStringLiteral("本地风扇服务报告：") + unreachable}},
        {"device stopped, no daemon",
         "mode-keys",
         false,
         true,
         {fansUnreadableEn, QStringLiteral("All --"), chipsUnreadableEn, QStringLiteral("SMC out of reach"),
          StateMessages::smcUnavailable(AppLanguage::en)},
         {fansUnreadableZh, QStringLiteral("全部 -- 项"), chipsUnreadableZh, QStringLiteral("无法访问 SMC"),
          StateMessages::smcUnavailable(AppLanguage::zhHans)}},
        // The SMC answers and has no fans: the readings it has are counted.
        {"a fanless Mac",
         "fanless",
         true,
         false,
         {QStringLiteral("No internal fans detected on this Mac."), {}, {}, {}, {}},
         {QStringLiteral("未检测到内置风扇（如无风扇 MacBook Air）"), {}, {}, {}, {}}},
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
            expectShown(shownIn(AppLanguage::en, *state, view, pill), c.en);
        }
        {
            SCOPED_TRACE("Chinese");
            expectShown(shownIn(AppLanguage::zhHans, *state, view, pill), c.zh);
        }
    }
}

}  // namespace
}  // namespace kelvane::test
