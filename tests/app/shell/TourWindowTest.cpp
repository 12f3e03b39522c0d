// The tour's window: opening on the first run and the preview options,
// presenting again, the Escape key, the screen it covers, and ending from
// the tour's own button.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "shell/SpotlightOverlayWindow.hpp"
#include "shell/TourWindowController.hpp"
#include "state/SettingsKeys.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

// The first-run check runs 0.65 s after start; a tour that must not open
// is given this long to appear.
const auto kNoTourWait = std::chrono::milliseconds(1200);

// Forces objects queued with deleteLater to be destroyed now, so the QPointer checks below can see
// a deleted tour window become null.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Content factory that gives the tour an empty widget parented to its window, for tests that only
// look at the window itself.
QWidget* emptyContent(QWidget* parent) {
    return new QWidget(parent);
}

// First run opens at menuBarLocator and a completed run opens nothing; the preview flag opens the
// tour even when completed, at the step its flags name ("--step4 --step2" is expected to give
// helperService); "--snapshot-dir" with the preview flag opens nothing even on a first run.
TEST(TourWindow, OpensOnTheFirstRunAndWithThePreviewOptions) {
    struct Case {
        QStringList args;
        bool completed;
        std::optional<OnboardingStep> step;
    } cases[] = {
        {{}, false, OnboardingStep::menuBarLocator},
        {{}, true, std::nullopt},
        {{"--preview-onboarding", "--step3"}, true, OnboardingStep::coolingModes},
        {{"--preview-onboarding", "--step4", "--step2"}, true, OnboardingStep::helperService},
        {{"--preview-onboarding", "--snapshot-dir"}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // A fresh rig per case, so one case's settings and windows never reach the next.
        StateRig rig;
        // Written before make(), so the state reads it when it is built.
        rig.settings->setValue(K::hasCompletedOnboarding, c.completed);
        auto state = rig.make(c.args);
        TourWindowController tour(*state, emptyContent);
        if (c.step) {
            // The window appears only after the delayed first-run check, so this waits rather than
            // reading it at once.
            ASSERT_TRUE(waitUntil([&] { return tour.window() != nullptr; }));
            SpotlightOverlayWindow* window = tour.window();
            EXPECT_EQ(state->onboardingStep(), *c.step);
            EXPECT_EQ(state->onboardingWindow(), window);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvane Spotlight Tour"));
            EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
            EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_TRUE(window->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
            EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
            // The window takes exactly the rectangle the controller computes from the live
            // screens, and its content fills it edge to edge.
            EXPECT_EQ(window->geometry(), TourWindowController::currentTourRectangle());
            EXPECT_EQ(window->content()->geometry(), window->rect());
            EXPECT_NE(tour.escapeFilter(), nullptr);
        } else {
            // Waits past the 0.65 s check, so a tour that was wrongly scheduled would have
            // appeared by now.
            spinFor(kNoTourWait);
            EXPECT_EQ(tour.window(), nullptr);
            EXPECT_EQ(tour.escapeFilter(), nullptr);
        }
    }
}

// tourRectangle is checked as a pure function of screen frames, main index and pointer. (2000,
// 500) lies in the right frame (x 1440 to 3359), so right.available is chosen. (10, 890) is below
// left's available area but inside its frame, so left wins even with main = 1. (-50, -50) lies in
// no frame, so the main screen is used, then the first screen, then a fixed 1440×900 at the origin
// when there are no screens.
TEST(TourWindow, CoversTheScreenUnderThePointer) {
    const TourWindowController::ScreenFrame left{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 800)};
    const TourWindowController::ScreenFrame right{QRect(1440, -100, 1920, 1080), QRect(1440, -75, 1920, 1000)};
    struct Case {
        const char* name;
        std::vector<TourWindowController::ScreenFrame> screens;
        std::optional<std::size_t> mainScreen;
        QPoint cursor;
        QRect expected;
    } cases[] = {
        {"pointer on the second", {left, right}, 0, QPoint(2000, 500), right.available},
        {"pointer on the first", {left, right}, 1, QPoint(10, 890), left.available},
        // The screen's whole frame counts, the menu bar and the Dock included.
        {"pointer in the second's bar", {left, right}, 0, QPoint(1500, -90), right.available},
        {"pointer off screen: the main one", {left, right}, 1, QPoint(-50, -50), right.available},
        {"no main screen: the first", {left, right}, std::nullopt, QPoint(-50, -50), left.available},
        {"no screen at all", {}, std::nullopt, QPoint(10, 10), QRect(0, 0, 1440, 900)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TourWindowController::tourRectangle(c.screens, c.mainScreen, c.cursor), c.expected);
    }
}

// Onboarding is marked complete so no tour opens by itself, and the start-up refresh has finished
// before each test begins.
class TourOnState : public ::testing::Test {
protected:
    TourOnState() {
        rig.settings->setValue(K::hasCompletedOnboarding, true);
        state = rig.make();
        rig.waitForStartupRefresh(*state);
    }

    StateRig rig;
    std::unique_ptr<AppState> state;
};

TEST_F(TourOnState, PresentingAgainMovesTheSameWindowWithOneFilter) {
    QRect target(0, 0, 1440, 900);
    TourWindowController tour(*state, emptyContent);
    // The lambda captures target by reference, so reassigning it later changes where the next
    // presentation places the window.
    tour.setPlacement([&] { return target; });
    // Presenting is synchronous: the window is read straight after the call, with no wait.
    state->presentOnboarding(OnboardingStep::menuBarLocator);
    SpotlightOverlayWindow* window = tour.window();
    ASSERT_NE(window, nullptr);
    QObject* filter = tour.escapeFilter();
    ASSERT_NE(filter, nullptr);
    QWidget* content = window->content();
    EXPECT_EQ(window->geometry(), target);

    // The pointer is on another screen now.
    target = QRect(1440, 0, 1920, 1050);
    // A second presentation reuses the window, its content and its Escape filter, and only moves
    // the window to the new placement.
    state->presentOnboarding(OnboardingStep::coolingModes);
    EXPECT_EQ(tour.window(), window);
    EXPECT_EQ(window->content(), content);
    EXPECT_EQ(tour.escapeFilter(), filter);
    // The filter is a child of the controller named "tourEscapeFilter"; exactly one must exist
    // after two presentations.
    EXPECT_EQ(tour.findChildren<QObject*>(QStringLiteral("tourEscapeFilter")).size(), 1);
    EXPECT_EQ(window->geometry(), target);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::coolingModes);
    // Counts every top-level widget carrying the tour's title, to show no second tour window was
    // created.
    int tourWindows = 0;
    for (QWidget* topLevel : QApplication::topLevelWidgets())
        if (topLevel->windowTitle() == SpotlightOverlayWindow::title) ++tourWindows;
    EXPECT_EQ(tourWindows, 1);
}

// A widget that counts the Escape presses it receives.
class EscapeCounter final : public QWidget {
public:
    int escapes = 0;

protected:
    // Counts only Escape, then hands the event on so normal key handling still runs.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) ++escapes;
        QWidget::keyPressEvent(event);
    }
};

TEST_F(TourOnState, EscapeEndsTheOpenTourAndIsPassedOnAfterwards) {
    // Cleared first, so the flip to completed caused by Escape can be observed and checked in the
    // saved settings.
    state->setHasCompletedOnboarding(false);
    TourWindowController tour(*state, emptyContent);
    // A separate top-level window receiving the key shows that the filter acts on the whole
    // application, not only the tour window.
    EscapeCounter elsewhere;
    elsewhere.show();
    state->presentOnboarding(OnboardingStep::helperService);
    // QPointer because the window is deleted once the tour ends; it then reads as null.
    QPointer<SpotlightOverlayWindow> window = tour.window();
    ASSERT_TRUE(window);
    QSignalSpy completed(state.get(), &AppState::onboardingCompleted);

    // Taken from any window of the application, and acted on after the delivery.
    QTest::keyClick(&elsewhere, Qt::Key_Escape);
    // The press is swallowed, yet the tour is still open: completion comes only when the event
    // loop runs again.
    EXPECT_EQ(elsewhere.escapes, 0);
    EXPECT_EQ(completed.count(), 0);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitUntil([&] { return completed.count() == 1; }));
    EXPECT_TRUE(state->hasCompletedOnboarding());
    // Read back from a newly opened settings store, so the completion was written out, not only
    // held in memory.
    EXPECT_TRUE(rig.openSettings()->value(K::hasCompletedOnboarding).toBool());
    EXPECT_EQ(tour.window(), nullptr);
    EXPECT_EQ(state->onboardingWindow(), nullptr);
    EXPECT_EQ(tour.escapeFilter(), nullptr);
    // The window is deleted later, so queued deletions are flushed on each wait round until the
    // pointer clears.
    ASSERT_TRUE(waitUntil([&] {
        flushDeletes();
        return window.isNull();
    }));

    // With the tour closed its filter is gone, so Escape now reaches the widget; the 100 ms spin
    // shows no second completion follows.
    QTest::keyClick(&elsewhere, Qt::Key_Escape);
    EXPECT_EQ(elsewhere.escapes, 1);
    spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(completed.count(), 1);

    // Presented again: a new window and a new filter.
    state->presentOnboarding(OnboardingStep::menuBarLocator);
    ASSERT_NE(tour.window(), nullptr);
    EXPECT_NE(tour.escapeFilter(), nullptr);
    // The new filter swallows Escape again: the widget's count stays at 1 while a second
    // completion arrives.
    QTest::keyClick(&elsewhere, Qt::Key_Escape);
    EXPECT_EQ(elsewhere.escapes, 1);
    EXPECT_TRUE(waitUntil([&] { return completed.count() == 2; }));
}

// The factory wires the button straight to completeOnboarding, so the tour ends inside a click
// handler of a widget owned by the window being closed.
TEST_F(TourOnState, TheToursOwnButtonEndsItFromItsHandler) {
    QPointer<QPushButton> button;
    TourWindowController tour(*state, [&](QWidget* parent) {
        auto* content = new QWidget(parent);
        button = new QPushButton(QStringLiteral("Done & Start"), content);
        QObject::connect(button, &QPushButton::clicked, state.get(), &AppState::completeOnboarding);
        return content;
    });
    state->presentOnboarding(OnboardingStep::settingsAndFinish);
    QPointer<SpotlightOverlayWindow> window = tour.window();
    ASSERT_TRUE(window && button);
    // The click runs completeOnboarding synchronously; the window must be hidden but still exist
    // while the handler is on the stack.
    QTest::mouseClick(button, Qt::LeftButton);
    // Hidden at once, deleted only after the click's handler has returned.
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tour.window(), nullptr);
    EXPECT_TRUE(state->hasCompletedOnboarding());
    // The button is a child of the window's content, so it goes with the window once deferred
    // deletions run.
    ASSERT_TRUE(waitUntil([&] {
        flushDeletes();
        return window.isNull() && button.isNull();
    }));
}

}  // namespace
}  // namespace kelvane::test
