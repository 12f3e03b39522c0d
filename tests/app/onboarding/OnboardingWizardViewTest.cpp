// The tour view in its real window against a real AppState: walking the
// four steps with clicks and keys, the spring between them, the controls
// that end the tour (none of which touches the view afterwards), the
// backdrop, and what the tour does when it is first shown.
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include "TourTestSupport.hpp"
#include "onboarding/CoachMarkBubble.hpp"
#include "onboarding/CoachMarkDaemonBlock.hpp"
#include "onboarding/CoachMarkHeader.hpp"
#include "onboarding/CoachMarkNavigation.hpp"
#include "onboarding/IlluminatedPanel.hpp"
#include "onboarding/ReplicaHeader.hpp"
#include "shell/SpotlightOverlayWindow.hpp"
#include "state/SettingsKeys.hpp"
#include "theme/BlendAnimator.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/SoftShadow.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

using WizardView = TourFixture;

// Where the pieces stand once the spring has settled on a step.
void expectPlacedFor(const OnboardingWizardView& view, OnboardingStep step) {
    const TourStepPose pose = TourStepPose::forStep(step);
    EXPECT_EQ(view.pose(), pose);
    const int rowTop = static_cast<int>(pose.rowTop);
    EXPECT_EQ(view.panel()->geometry(), QRect(1440 - 34 - 334, rowTop, 334, view.panel()->height()));
    EXPECT_EQ(view.bubble()->geometry().topLeft(), QPoint(1440 - 34 - 334 - 20 - 312, rowTop + static_cast<int>(pose.bubbleTop)));
    EXPECT_EQ(view.bubble()->width(), 312);
    if (step == OnboardingStep::menuBarLocator) {
        EXPECT_EQ(view.calloutRect().top(), 10);
        EXPECT_EQ(view.calloutRect().right(), 1440 - 96);
    } else {
        EXPECT_LE(view.calloutRect().bottom(), 0) << "the callout has left through the top edge";
    }
    EXPECT_EQ(view.bubble()->header()->capsuleWidths(), pose.capsuleWidths);
    EXPECT_EQ(view.panel()->pose(), pose);
    // The exit control in the bottom-left corner.
    EXPECT_EQ(view.exitButton()->x(), 26);
    EXPECT_EQ(view.exitButton()->geometry().bottom() + 1, 900 - 26);
}

void expectNavigationFor(const CoachMarkNavigation& nav, OnboardingStep step) {
    EXPECT_EQ(nav.skipButton()->isVisible(), step == OnboardingStep::menuBarLocator);
    EXPECT_EQ(nav.backButton()->isVisible(), step != OnboardingStep::menuBarLocator);
    EXPECT_EQ(nav.nextButton()->isVisible(), step != OnboardingStep::settingsAndFinish);
    EXPECT_EQ(nav.doneButton()->isVisible(), step == OnboardingStep::settingsAndFinish);
}

TEST_F(WizardView, NextAndBackWalkTheFourStepsUnderTheSpring) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    const std::size_t requests = rig.daemon->sent().size();
    CoachMarkNavigation& nav = *view.bubble()->navigation();
    expectPlacedFor(view, OnboardingStep::menuBarLocator);
    expectNavigationFor(nav, OnboardingStep::menuBarLocator);
    EXPECT_EQ(view.bubble()->titleLabel()->text(), QStringLiteral("Welcome to Kelvane"));

    const struct {
        OnboardingStep step;
        const char* title;
    } forward[] = {
        {OnboardingStep::helperService, "Enable Fan Control Service"},
        {OnboardingStep::coolingModes, "Pick a Cooling Mode"},
        {OnboardingStep::settingsAndFinish, "Curves, Themes & Settings"},
    };
    for (const auto& next : forward) {
        SCOPED_TRACE(rawValue(next.step));
        click(*nav.nextButton());
        EXPECT_EQ(state->onboardingStep(), next.step);
        // The texts change at once; the places follow the spring.
        EXPECT_EQ(view.bubble()->titleLabel()->text(), QString::fromUtf8(next.title));
        EXPECT_EQ(view.spring()->animation()->state(), QAbstractAnimation::Running);
        settle();
        expectPlacedFor(view, next.step);
        expectNavigationFor(nav, next.step);
    }
    // Walking asks the daemon for nothing.
    EXPECT_EQ(rig.daemon->sent().size(), requests);

    click(*nav.backButton());
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::coolingModes);
    settle();
    expectPlacedFor(view, OnboardingStep::coolingModes);
    // Keys: a focused button takes the space bar.
    nav.nextButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(nav.nextButton(), Qt::Key_Space);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::settingsAndFinish);
    // Quicker than the spring: each starts from where the last one got to.
    for (int back = 0; back < 3; ++back) click(*nav.backButton());
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::menuBarLocator);
    settle();
    expectPlacedFor(view, OnboardingStep::menuBarLocator);
    EXPECT_TRUE(view.isVisible());
}

TEST_F(WizardView, TheSpringMovesEverythingTogetherAndAChangeMidWayStartsFromWhereItIs) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    state->setOnboardingStep(OnboardingStep::helperService);
    QVariantAnimation* spring = view.spring()->animation();
    ASSERT_EQ(spring->state(), QAbstractAnimation::Running);
    spring->setCurrentTime(spring->duration() / 5);
    const TourStepPose early = view.pose();
    // The row rises from 58 towards 34, the callout slides up and fades.
    EXPECT_LT(early.rowTop, 58);
    EXPECT_GT(early.rowTop, 34);
    EXPECT_GT(early.callout, 0);
    EXPECT_LT(early.callout, 1);
    EXPECT_EQ(view.panel()->y(), qRound(early.rowTop));
    EXPECT_LT(view.calloutRect().top(), 10);
    EXPECT_GT(early.daemonGlow, 0);
    EXPECT_LT(early.headerOpacity, 1);

    // Another step before the spring settles: no jump back to a step's pose.
    state->setOnboardingStep(OnboardingStep::coolingModes);
    EXPECT_EQ(view.pose(), early);
    spring = view.spring()->animation();
    spring->setCurrentTime(1);
    EXPECT_NEAR(view.pose().rowTop, early.rowTop, 1);
    settle();
    expectPlacedFor(view, OnboardingStep::coolingModes);

    // The step it already shows: no new spring.
    state->setOnboardingStep(OnboardingStep::coolingModes);
    EXPECT_NE(view.spring()->animation()->state(), QAbstractAnimation::Running);
}

TEST_F(WizardView, SpringFramesReuseTheBlurredShadowsAndGlows) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    state->setOnboardingStep(OnboardingStep::helperService);
    QVariantAnimation* spring = view.spring()->animation();
    spring->setCurrentTime(10);
    QCoreApplication::sendPostedEvents();
    (void)view.grab();
    const int images = SoftShadow::cachedCount();
    // Room left in the cache: a new image would show in the count.
    ASSERT_LT(images, 56);
    for (int time = 20; time < spring->duration(); time += 40) {
        spring->setCurrentTime(time);
        (void)view.grab();
    }
    EXPECT_EQ(SoftShadow::cachedCount(), images);
}

// While a step is shown and still, the panel's shadow is made in both its
// colours: the frames of the next step change, the first one too, blur nothing.
TEST_F(WizardView, TheNextStepChangesShadowsAreMadeWhileAStepIsStill) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    (void)view.grab();
    // The panel prepares its pictures over two stillnesses; the shadows are made in the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.panel()->preparedPoses().size() == 2; }));
    const int images = SoftShadow::cachedCount();
    // Room left in the cache: a new image would show in the count.
    ASSERT_LT(images, 56);
    state->setOnboardingStep(OnboardingStep::helperService);
    QVariantAnimation* spring = view.spring()->animation();
    spring->pause();
    for (int time = 0; time < spring->duration(); time += 16) {
        spring->setCurrentTime(time);
        (void)view.grab();
    }
    EXPECT_EQ(SoftShadow::cachedCount(), images);
}

TEST_F(WizardView, PresentingAgainKeepsTheViewAndFollowsTheNewStep) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    const QPointer<OnboardingWizardView> first = &view;
    state->presentOnboarding(OnboardingStep::coolingModes);
    EXPECT_EQ(this->view(), first.data());
    settle();
    expectPlacedFor(view, OnboardingStep::coolingModes);
}

// Every control that ends the tour, on each step it stands on.
TEST_F(WizardView, EveryEndingControlCompletesTheTourWithoutTouchingTheViewAfterwards) {
    using Finder = std::function<QAbstractButton*(OnboardingWizardView&)>;
    const Finder skip = [](OnboardingWizardView& v) { return v.bubble()->navigation()->skipButton(); };
    const Finder done = [](OnboardingWizardView& v) { return v.bubble()->navigation()->doneButton(); };
    const Finder exit = [](OnboardingWizardView& v) { return v.exitButton(); };
    const Finder curves = [](OnboardingWizardView& v) { return v.panel()->header()->curvesButton(); };
    const Finder settings = [](OnboardingWizardView& v) { return v.panel()->header()->settingsButton(); };
    const struct Case {
        const char* name;
        OnboardingStep step;
        Finder control;
        std::optional<AppState::SettingsTab> opens;
        // Clicked while the spring towards the next step runs.
        bool midSpring = false;
    } cases[] = {
        {"Skip", OnboardingStep::menuBarLocator, skip, std::nullopt},
        {"Done & Start", OnboardingStep::settingsAndFinish, done, std::nullopt},
        {"exit, step 1", OnboardingStep::menuBarLocator, exit, std::nullopt},
        {"exit, step 2", OnboardingStep::helperService, exit, std::nullopt},
        {"exit, step 3", OnboardingStep::coolingModes, exit, std::nullopt},
        {"exit, step 4", OnboardingStep::settingsAndFinish, exit, std::nullopt},
        // The header buttons work dimmed as well as lit.
        {"curves, step 2", OnboardingStep::helperService, curves, AppState::SettingsTab::curves},
        {"settings, step 4", OnboardingStep::settingsAndFinish, settings, AppState::SettingsTab::settings},
        {"settings, step 1", OnboardingStep::menuBarLocator, settings, AppState::SettingsTab::settings},
        {"exit, mid-spring", OnboardingStep::helperService, exit, std::nullopt, true},
        {"curves, mid-spring", OnboardingStep::coolingModes, curves, AppState::SettingsTab::curves, true},
    };
    passFirstRunCheck();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->setHasCompletedOnboarding(false);
        state->setSelectedWindowTab(AppState::SettingsTab::sensors);
        rig.settings->setValue(K::hasCompletedOnboarding, false);
        const int openings = managerOpenings;
        OnboardingWizardView& view = present(c.step);
        QPointer<OnboardingWizardView> alive = &view;
        deleteOnCompletion();
        QSignalSpy completed(state.get(), &AppState::onboardingCompleted);
        if (c.midSpring) {
            state->setOnboardingStep(*onboardingStepFromRaw(rawValue(c.step) + 1));
            view.spring()->animation()->setCurrentTime(view.spring()->animation()->duration() / 3);
        }
        QAbstractButton* control = c.control(view);
        ASSERT_TRUE(control->isVisible());
        click(*control);
        EXPECT_EQ(completed.count(), 1);
        EXPECT_TRUE(alive.isNull()) << "the window was deleted in the click";
        EXPECT_EQ(tour->window(), nullptr);
        EXPECT_EQ(state->onboardingWindow(), nullptr);
        EXPECT_TRUE(state->hasCompletedOnboarding());
        EXPECT_TRUE(rig.openSettings()->value(K::hasCompletedOnboarding).toBool());
        if (c.opens) {
            EXPECT_EQ(state->selectedWindowTab(), *c.opens);
            EXPECT_EQ(managerOpenings, openings + 1);
            EXPECT_TRUE(managerWindow && managerWindow->isVisible());
        } else {
            EXPECT_EQ(state->selectedWindowTab(), AppState::SettingsTab::sensors);
            EXPECT_EQ(managerOpenings, openings);
        }
    }
}

TEST_F(WizardView, EscapeEndsTheTourOnAnyStep) {
    passFirstRunCheck();
    for (const OnboardingStep step : allOnboardingSteps) {
        SCOPED_TRACE(rawValue(step));
        state->setHasCompletedOnboarding(false);
        OnboardingWizardView& view = present(step);
        QPointer<SpotlightOverlayWindow> window = tour->window();
        QTest::keyClick(&view, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        }));
        EXPECT_TRUE(state->hasCompletedOnboarding());
    }
}

TEST_F(WizardView, ClicksOnTheDimmedBackdropChangeNothing) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    QSignalSpy completed(state.get(), &AppState::onboardingCompleted);
    for (const QPoint at : {QPoint(100, 100), QPoint(720, 600), QPoint(1430, 890)}) {
        QTest::mouseClick(&view, Qt::LeftButton, {}, at);
        QTest::mouseDClick(&view, Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(completed.count(), 0);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::helperService);
    EXPECT_EQ(this->view(), &view);
    EXPECT_TRUE(view.isVisible());
}

// Where the tray tells the item's place, the callout's arrow points at it
// from below: at the leading end of the capsule where that fits, at its
// trailing end near the right edge. An item the window covers stays clear
// of the dimming, and the tour's pieces start below it.
TEST_F(WizardView, TheCalloutPointsAtTheItemAndTheItemStaysClearOfTheDimming) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    QRect item;
    view.setMenuBarItemLocator([&] { return item; });
    const TourStepPose pose = TourStepPose::forStep(OnboardingStep::menuBarLocator);
    struct Case {
        const char* name;
        QRect item;
        int inset;  // how far the tour's pieces move down
    } cases[] = {
        // Above the window, as a tray's strip above the work area.
        {"top right, above", QRect(1417, -23, 22, 22), 0},
        {"middle, above", QRect(600, -23, 22, 22), 0},
        {"left end, above", QRect(0, -23, 22, 22), 0},
        // Inside the window, where nothing reserves the tray's strip.
        {"top right, covered", QRect(1417, 1, 22, 22), 23 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        item = c.item;
        // Looked for again on the view's timer.
        ASSERT_TRUE(waitUntil([&] { return view.menuBarItemRect() == c.item; }));
        const QPointF tip = view.calloutArrowTip();
        const QRectF callout = view.calloutRect();
        // Under the item, near its middle (the capsule's round end reaches no closer to an edge).
        EXPECT_NEAR(tip.x(), c.item.left() + c.item.width() / 2.0, 6);
        EXPECT_GT(tip.y(), std::max(c.item.bottom(), 0));
        EXPECT_LT(tip.y(), std::max(c.item.bottom(), 0) + 28);
        EXPECT_TRUE(QRectF(view.rect()).contains(callout)) << callout.left() << " " << callout.right();
        EXPECT_EQ(callout.top(), c.inset + 10);
        EXPECT_EQ(view.panel()->y(), c.inset + static_cast<int>(pose.rowTop));
        EXPECT_FALSE(callout.intersects(QRectF(view.panel()->geometry())));
    }
    // The covered item is not dimmed; the backdrop around it is.
    QImage picture(view.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(picture.pixel(1428, 12)), 0);
    EXPECT_GT(qAlpha(picture.pixel(1300, 12)), 140);
    // Unknown again: the callout stands at the top right, 96 pt from the edge.
    item = QRect();
    ASSERT_TRUE(waitUntil([&] { return view.menuBarItemRect().isEmpty(); }));
    EXPECT_EQ(view.calloutRect().right(), 1440 - 96);
    EXPECT_EQ(view.calloutRect().top(), 10);
}

// How far what `window` shows is from the window drawn afresh: the largest
// difference of any channel.
int staleness(QWidget& window) {
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = shownOnScreen(window).convertToFormat(QImage::Format_RGB32);
    return largestDifference(shown, drawn);
}

// The bubble grows with an install's error and shrinks once a retry installs
// the daemon, each time with no step change: the window repaints what the
// bubble leaves and where its shadow falls, as for a step change. (On an
// opaque window: offscreen, a translucent one's backing store is never
// cleared, so its dimming piles up wherever it is repainted.)
TEST_F(WizardView, TheBubblesNewHeightRepaintsWhatItLeavesAndWhereItsShadowFalls) {
    state->setOnboardingStep(OnboardingStep::helperService);
    auto* view = new OnboardingWizardView(*state, router);
    Stage stage(view, QSize(1440, 900));
    CoachMarkBubble& bubble = *view->bubble();
    KelvCapsulePill& install = *bubble.daemonBlock()->installButton();
    ASSERT_TRUE(waitUntil([&] { return staleness(stage.window()) <= 2; })) << "the window shows the tour";
    const int shortHeight = bubble.height();

    failOneInstall(install, "The administrator prompt was dismissed. Nothing was installed.", [] {});
    ASSERT_TRUE(waitUntil([&] { return bubble.height() > shortHeight; }));
    EXPECT_TRUE(waitUntil([&] { return staleness(stage.window()) <= 2; })) << staleness(stage.window());

    // The shrinking starts from a window that shows all of the tour.
    stage.window().update();
    ASSERT_TRUE(waitUntil([&] { return staleness(stage.window()) <= 2; }));
    const int tallHeight = bubble.height();
    installer->failInstall(nullptr);
    installer->onInstall = [this] { rig.daemon->setUnreachable(false); };
    click(install);
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning() && !state->isInstallingHelper(); }));
    ASSERT_TRUE(waitUntil([&] { return bubble.height() < tallHeight; }));
    EXPECT_TRUE(waitUntil([&] { return staleness(stage.window()) <= 2; })) << staleness(stage.window());
}

TEST_F(WizardView, FirstShowingClampsTheSliderDraftToTheSafeRangeAndRefreshes) {
    // The standard fans run from 1200 to 5779 RPM.
    const struct {
        double quick;
        double draft;
    } cases[] = {{2400, 2400}, {1200, 1200}, {1250, 1250}, {6500, 5779}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quick);
        state->setQuickConstantRPM(c.quick);
        const int statusRequests = rig.daemon->count(HelperAction::status);
        OnboardingWizardView& view = present(OnboardingStep::coolingModes);
        EXPECT_EQ(view.sliderDraftRPM(), c.draft);
        EXPECT_EQ(rig.daemon->count(HelperAction::status), statusRequests + 1) << "one refresh on the first showing";
        // Later changes elsewhere move it along (the slider is not held).
        state->setQuickConstantRPM(3000);
        EXPECT_EQ(view.sliderDraftRPM(), 3000);
        state->completeOnboarding();
    }
}

TEST(WizardViewSnapshot, NoRefreshWhenShownInSnapshotMode) {
    StateRig rig;
    rig.hardware->setFans({makeFan(0, 1350, 6250)});
    auto state = rig.makeSnapshot();
    WindowRouter router;
    OnboardingWizardView view(*state, router);
    view.resize(1440, 900);
    const int reads = rig.hardware->sensorReads();
    view.show();
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(rig.hardware->sensorReads(), reads);
    EXPECT_EQ(rig.daemon->sent().size(), 0u);
    // No fans published: the slider starts at 2400 within 1350...6250.
    EXPECT_EQ(view.sliderDraftRPM(), 2400);
}

}  // namespace
}  // namespace kelvane::test
