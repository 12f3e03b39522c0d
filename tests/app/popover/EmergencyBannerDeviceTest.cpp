// The emergency strip on the virtual device and the real daemon: on the
// machine whose mode keys never take writes it said the fans were boosted to
// max while they sat at their minimum.
#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "popover/EmergencyBanner.hpp"
#include "support/Daemon.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

struct Case {
    const char* profile;
    QString en;
    QString zh;
    std::string logged;
};

TEST(EmergencyBannerOnDevice, SaysWhatTheFailsafeDoesWithTheFans) {
    const QString why = QStringLiteral("Failed to write SMC key 'F0md' (rc=-2, smc=0x86).");
    const Case cases[] = {
        {"locked-no-ftst", QStringLiteral("Thermal failsafe active — could not force fans to max: ") + why,
         QStringLiteral("触发高温熔断保护，但无法将风扇设为全速：") + why,
         "[Kelvane] The daemon's thermal failsafe is active but could not force the fans to full speed: " +
             why.toStdString()},
        // A working unlock: the hold takes.
        {"ftst-unlock", QStringLiteral("Thermal failsafe active — fans boosted to max"),
         QStringLiteral("触发高温熔断保护，风扇已自动全速降温"),
         "[Kelvane] The daemon's thermal failsafe holds every fan at full speed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        TempDir root;
        ScopedEnv rootEnv("KELVANE_ROOT", root.path().string());
        VirtualDevice device(root.path(), c.profile);
        Daemon daemon(root.path());
        TempDir home;
        LogRecorder log;
        auto state = makeRealState(home, [&](AppStateServices& services) { services.log = log.log(); });
        EmergencyBanner banner(*state);
        ASSERT_TRUE(device.ctl({"pin", "TC0P", "99"}).value("ok", false));

        // Polled as the timer would, until the strip says what it will keep saying.
        ASSERT_TRUE(waitUntil([&] {
            if (!state->isPollInFlight()) state->pollTick(false);
            return state->emergencyActive() && banner.text() == c.en;
        })) << banner.text().toStdString();
        const auto fans = device.ctl("status").at("fans");
        for (const auto& fan : fans) {
            // At their minimum where the strip says it could not force them,
            // at their maximum where it says so.
            EXPECT_EQ(fan.at("target"), c.en.contains(QStringLiteral("boosted")) ? fan.at("max") : fan.at("min"));
        }
        EXPECT_EQ(log.messages().back(), c.logged);
        state->setLanguage(AppLanguage::zhHans);
        EXPECT_EQ(banner.text(), c.zh);
    }
}

}  // namespace
}  // namespace kelvane::test
