// The coach-mark bubble: the daemon installation from its second step
// against a scripted installer (the wait, a failure, success), the error a
// refused action left, the language picker, the launch-at-login toggle, and
// its step change under the tour's spring (height and content).
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <QVariantAnimation>

#include "TourTestSupport.hpp"
#include "onboarding/CoachMarkBubble.hpp"
#include "onboarding/CoachMarkDaemonBlock.hpp"
#include "onboarding/CoachMarkHeader.hpp"
#include "onboarding/CoachMarkNavigation.hpp"
#include "onboarding/IlluminatedPanel.hpp"
#include "onboarding/ReplicaDaemonCard.hpp"
#include "onboarding/TourLanguageRow.hpp"
#include "shell/SpotlightOverlayWindow.hpp"
#include "theme/BlendAnimator.hpp"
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

// Moves the running step spring to `fraction` of its time.
void springTo(OnboardingWizardView& view, double fraction) {
    QVariantAnimation* spring = view.spring()->animation();
    spring->setCurrentTime(static_cast<int>(spring->duration() * fraction));
}

// The part of a picture of the bubble that lies in `area` (in points).
QImage part(const QImage& picture, const QRect& area) {
    const qreal ratio = picture.devicePixelRatio();
    return picture.copy(QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect());
}

// Where the navigation's bottom edge leaves the bubble's own bottom padding.
int paddingUnderNavigation(const CoachMarkBubble& bubble) {
    return bubble.height() - bubble.navigation()->geometry().bottom() - 1;
}

TEST_F(Bubble, DuringTheSpringTheHeightMovesAndTheStepsCrossFade) {
    const struct {
        const char* name;
        OnboardingStep from, to;
    } cases[] = {
        {"grows", OnboardingStep::coolingModes, OnboardingStep::settingsAndFinish},
        {"shrinks", OnboardingStep::helperService, OnboardingStep::coolingModes},
    };
    OnboardingWizardView& view = present(cases[0].from);
    CoachMarkBubble& bubble = *view.bubble();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->setOnboardingStep(c.from);
        settle();
        EXPECT_FALSE(bubble.isRasterized());
        const int fromHeight = bubble.height();
        const QImage before = bubble.grab().toImage();
        const int footerBefore = bubble.navigation()->y();
        state->setOnboardingStep(c.to);
        ASSERT_TRUE(bubble.isRasterized());
        // The first frame is the bubble as it was.
        EXPECT_EQ(bubble.height(), fromHeight);
        EXPECT_LE(largestDifference(bubble.grab().toImage(), before), 2);

        springTo(view, 1.0 / 16);
        springTo(view, 1.0 / 8);
        const int middleHeight = bubble.height();
        const QImage middle = bubble.grab().toImage();
        const int footerMiddle = bubble.navigation()->y();
        // The live footer rides on the moving bottom edge, where it is drawn.
        EXPECT_EQ(paddingUnderNavigation(bubble), 16);
        springTo(view, 0.999);
        ASSERT_TRUE(bubble.isRasterized());
        const QImage last = bubble.grab().toImage();

        settle();
        EXPECT_FALSE(bubble.isRasterized());
        const int toHeight = bubble.height();
        EXPECT_EQ(toHeight, bubble.heightForWidth(312));
        EXPECT_GT(std::abs(toHeight - fromHeight), 20) << "the steps differ in height";
        EXPECT_GT(middleHeight, std::min(fromHeight, toHeight));
        EXPECT_LT(middleHeight, std::max(fromHeight, toHeight));
        // The last frame of the pictures is the bubble itself at the new step
        // (the capsules a thousandth short of their widths).
        const QImage after = bubble.grab().toImage();
        ASSERT_EQ(last.size(), after.size());
        EXPECT_LE(largestDifference(last, after), 6);

        // Between the header (whose capsules move) and the footers, the
        // middle frame is a blend of the two steps.
        const int top = bubble.header()->geometry().bottom() + 1;
        const int bottom = std::min({footerBefore, footerMiddle, bubble.navigation()->y()}) - 20;
        const QRect blended(0, top, static_cast<int>(bubble.cardRect().width()), bottom - top);
        ASSERT_GT(blended.height(), 60);
        const QImage m = part(middle, blended), a = part(before, blended), b = part(after, blended);
        EXPECT_GT(largestDifference(a, b), 40) << "the step's content changed";
        EXPECT_GT(largestDifference(m, b), 10) << "the middle frame is on its way";
        EXPECT_GT(largestDifference(m, a), 10) << "the middle frame has left";
        EXPECT_TRUE(between(m, a, b, 3));
        // So is the footer, drawn where its live buttons are now.
        const QSize navigationSize = bubble.navigation()->size();
        const auto footer = [&](const QImage& image, int navigationTop) {
            return part(image, QRect(QPoint(bubble.navigation()->x(), navigationTop), navigationSize));
        };
        EXPECT_TRUE(between(footer(middle, footerMiddle), footer(before, footerBefore),
                            footer(after, bubble.navigation()->y()), 3));

        // The children stand where the new step's layout puts them.
        const QRect navigation = bubble.navigation()->geometry();
        const QRect body = bubble.bodyLabel()->geometry();
        bubble.layout()->invalidate();
        bubble.layout()->activate();
        EXPECT_EQ(bubble.navigation()->geometry(), navigation);
        EXPECT_EQ(bubble.bodyLabel()->geometry(), body);
        EXPECT_EQ(paddingUnderNavigation(bubble), 16);
    }
}

TEST_F(Bubble, ANextClickMidSpringWorksAndANewStepStartsFromTheFrameShown) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    CoachMarkBubble& bubble = *view.bubble();
    CoachMarkNavigation& nav = *bubble.navigation();
    click(*nav.nextButton());
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::helperService);
    springTo(view, 1.0 / 8);
    ASSERT_TRUE(bubble.isRasterized());

    // Another step with the pictures up: the new spring starts from this frame.
    const QImage shown = bubble.grab().toImage();
    const int shownHeight = bubble.height();
    state->setOnboardingStep(OnboardingStep::coolingModes);
    ASSERT_TRUE(bubble.isRasterized());
    EXPECT_EQ(bubble.height(), shownHeight);
    EXPECT_LE(largestDifference(bubble.grab().toImage(), shown), 2);

    // A click on Next in the middle of that spring: it goes through, and the
    // step after starts its own spring.
    springTo(view, 1.0 / 8);
    KelvCapsulePill& next = *nav.nextButton();
    ASSERT_TRUE(next.isVisible());
    EXPECT_TRUE(next.isEnabled());
    EXPECT_TRUE(bubble.rect().contains(QRect(next.mapTo(&bubble, QPoint(0, 0)), next.size())));
    click(next);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::settingsAndFinish);
    EXPECT_TRUE(bubble.isRasterized());
    settle();
    EXPECT_FALSE(bubble.isRasterized());
    EXPECT_EQ(bubble.height(), bubble.heightForWidth(312));
    EXPECT_FALSE(next.isVisible());
    EXPECT_TRUE(nav.doneButton()->isVisible());
    EXPECT_TRUE(nav.doneButton()->isEnabled());
    EXPECT_TRUE(bubble.launchAtLoginToggle()->isVisible());
    EXPECT_TRUE(bubble.header()->isVisible());
}

TEST_F(Bubble, InputOrNewValuesEndThePicturesAndKeysStillWork) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    CoachMarkBubble& bubble = *view.bubble();
    CoachMarkNavigation& nav = *bubble.navigation();

    // The body quotes the failsafe limit: an equal value keeps the pictures,
    // a new one ends them and shows at once.
    state->setOnboardingStep(OnboardingStep::helperService);
    springTo(view, 1.0 / 8);
    ASSERT_TRUE(bubble.isRasterized());
    state->setFailsafeTempC(state->failsafeTempC());
    state->setHelperRunning(state->helperRunning());
    EXPECT_TRUE(bubble.isRasterized());
    state->setFailsafeTempC(88);
    EXPECT_FALSE(bubble.isRasterized());
    EXPECT_TRUE(bubble.bodyLabel()->text().contains(QStringLiteral("88")));
    EXPECT_EQ(bubble.height(), bubble.heightForWidth(312));
    settle();

    // Focus and keys in the middle of a spring: the focused button answers.
    state->setOnboardingStep(OnboardingStep::coolingModes);
    springTo(view, 1.0 / 8);
    ASSERT_TRUE(bubble.isRasterized());
    nav.backButton()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(bubble.isRasterized());
    EXPECT_TRUE(nav.backButton()->hasFocus());
    QTest::keyClick(nav.backButton(), Qt::Key_Space);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::helperService);

    // Escape ends the tour in the middle of a spring.
    springTo(view, 1.0 / 8);
    ASSERT_TRUE(bubble.isRasterized());
    QPointer<SpotlightOverlayWindow> window = tour->window();
    QTest::keyClick(nav.backButton(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }));
    EXPECT_TRUE(state->hasCompletedOnboarding());
}

}  // namespace
}  // namespace kelvane::test
