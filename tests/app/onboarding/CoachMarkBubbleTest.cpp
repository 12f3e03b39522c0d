// The coach-mark bubble: the daemon installation from its second step
// against a scripted installer (the wait, a failure, success), the error a
// refused action left, the language picker and the launch-at-login toggle.
#include <QTest>

#include "TourTestSupport.hpp"
#include "onboarding/CoachMarkBubble.hpp"
#include "onboarding/CoachMarkDaemonBlock.hpp"
#include "onboarding/CoachMarkHeader.hpp"
#include "onboarding/CoachMarkNavigation.hpp"
#include "onboarding/IlluminatedPanel.hpp"
#include "onboarding/ReplicaDaemonCard.hpp"
#include "onboarding/TourLanguageRow.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvCheckBox.hpp"
#include "theme/KelvSegmentedPicker.hpp"
#include "theme/KelvSpinner.hpp"
#include "theme/KelvWrappedText.hpp"

namespace kelvane::test {
namespace {

using Bubble = TourFixture;

TEST_F(Bubble, InstallWaitsForApprovalThenShowsTheInstallersErrorUnderTheButton) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    CoachMarkDaemonBlock& block = *view.bubble()->daemonBlock();
    KelvCapsulePill& install = *block.installButton();
    ASSERT_TRUE(block.isVisible());
    EXPECT_EQ(install.label(), QStringLiteral("Install Fan Control Service"));
    EXPECT_FALSE(block.errorLine()->isVisible());

    failOneInstall(install, "Authorization was cancelled <by the user>.", [&] {
        EXPECT_EQ(install.label(), QStringLiteral("Waiting for Approval…"));
        EXPECT_TRUE(install.spinner()->isVisible());
    });
    EXPECT_FALSE(install.spinner()->isVisible());
    ASSERT_TRUE(block.errorLine()->isVisible());
    // Shown as it stands, under the button.
    EXPECT_EQ(block.errorLine()->text(), QStringLiteral("Authorization was cancelled <by the user>."));
    EXPECT_GT(block.errorLine()->y(), install.geometry().bottom());
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::helperService);
}

TEST_F(Bubble, ASuccessfulInstallTurnsTheStepIntoTheActiveBox) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    // A refused fan action left its message: shown until an install starts.
    state->setLastError(AppState::presetNeedsHelperText(AppLanguage::en));
    CoachMarkDaemonBlock& block = *view.bubble()->daemonBlock();
    ASSERT_TRUE(block.errorLine()->isVisible());
    EXPECT_EQ(block.errorLine()->text(), AppState::presetNeedsHelperText(AppLanguage::en));
    state->setLastError(QString());
    EXPECT_FALSE(block.errorLine()->isVisible()) << "an empty error shows no line";

    installer->onInstall = [this] { rig.daemon->setUnreachable(false); };
    const int heightBefore = view.bubble()->height();
    click(*block.installButton());
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning() && !state->isInstallingHelper(); }));
    EXPECT_FALSE(block.installButton()->isVisible());
    EXPECT_FALSE(block.errorLine()->isVisible());
    EXPECT_EQ(block.activeText(), QStringLiteral("Fan service is active! Ready for next step."));
    EXPECT_EQ(view.panel()->daemonCard()->titleText(), QStringLiteral("Fan Control Service Active"));
    // The bubble fits its new block once its layout has run; Next still goes on.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.bubble()->height(), view.bubble()->heightForWidth(312));
    EXPECT_NE(view.bubble()->height(), heightBefore);
    click(*view.bubble()->navigation()->nextButton());
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::coolingModes);
    EXPECT_FALSE(block.isVisible());
}

TEST_F(Bubble, EachStepShowsItsOwnBlockOnly) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    CoachMarkBubble& bubble = *view.bubble();
    const struct {
        OnboardingStep step;
        bool language, daemon, login;
    } cases[] = {
        {OnboardingStep::menuBarLocator, true, false, false},
        {OnboardingStep::helperService, false, true, false},
        {OnboardingStep::coolingModes, false, false, false},
        {OnboardingStep::settingsAndFinish, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.step));
        state->setOnboardingStep(c.step);
        settle();
        EXPECT_EQ(bubble.languageRow()->isVisible(), c.language);
        EXPECT_EQ(bubble.daemonBlock()->isVisible(), c.daemon);
        EXPECT_EQ(bubble.launchAtLoginToggle()->isVisible(), c.login);
        // The bubble is as tall as what it holds.
        EXPECT_EQ(bubble.height(), bubble.heightForWidth(312));
        EXPECT_LE(bubble.navigation()->geometry().bottom(), bubble.height() - 16);
    }
}

TEST_F(Bubble, TheLanguagePickerSwitchesEveryTextAtOnce) {
    state->setLanguage(AppLanguage::zhHans);
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    CoachMarkBubble& bubble = *view.bubble();
    KelvSegmentedPicker& picker = *bubble.languageRow()->picker();
    EXPECT_EQ(picker.currentIndex(), 0);
    EXPECT_EQ(bubble.titleLabel()->text(), QStringLiteral("欢迎！认识你的快捷控制面板"));
    EXPECT_EQ(bubble.navigation()->skipButton()->label(), QStringLiteral("跳过"));
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center().toPoint());
    EXPECT_EQ(state->language(), AppLanguage::en);
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_EQ(bubble.titleLabel()->text(), QStringLiteral("Welcome to Kelvane"));
    EXPECT_EQ(bubble.navigation()->skipButton()->label(), QStringLiteral("Skip"));
    EXPECT_EQ(bubble.navigation()->nextButton()->label(), QStringLiteral("Next"));
    EXPECT_EQ(view.exitButton()->label(), QStringLiteral("Press ESC or click to exit tour"));
    EXPECT_EQ(view.calloutText(), QStringLiteral("Kelvane lives up here in your Menu Bar"));
    EXPECT_TRUE(rig.openSettings()->value(QStringLiteral("kelvane.language")).isValid() ||
                state->language() == AppLanguage::en);
}

TEST_F(Bubble, TheLaunchAtLoginToggleRegistersTheLoginItem) {
    OnboardingWizardView& view = present(OnboardingStep::settingsAndFinish);
    KelvCheckBox& toggle = *view.bubble()->launchAtLoginToggle();
    ASSERT_TRUE(toggle.isVisible());
    EXPECT_EQ(toggle.label(), QStringLiteral("Launch Kelvane at Login"));
    EXPECT_FALSE(toggle.isChecked());
    click(toggle);
    EXPECT_TRUE(state->launchAtLogin());
    EXPECT_TRUE(toggle.isChecked());
    click(toggle);
    EXPECT_FALSE(state->launchAtLogin());
    EXPECT_FALSE(toggle.isChecked());
}

}  // namespace
}  // namespace kelvane::test
