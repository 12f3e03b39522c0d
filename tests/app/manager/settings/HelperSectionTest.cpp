// The daemon and safety card: the limit's text and the slider's range, the
// daemon row in each state, installing, reinstalling and removing with an
// installer that succeeds, is cancelled or fails, the failsafe drag reaching
// a slow daemon in order, and the tour replay.
#include <algorithm>
#include <exception>
#include <optional>

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "SettingsTestSupport.hpp"
#include "installer/HelperInstallerError.hpp"
#include "manager/settings/HelperSafetySection.hpp"
#include "manager/settings/SettingsErrorLine.hpp"
#include "theme/KelvLabel.hpp"
#include "manager/settings/SettingsPushButton.hpp"
#include "state/SettingsKeys.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvSpinner.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;
using Row = HelperSafetySection::DaemonRow;

// Fixture over the settings tab; helper() dereferences the tab's helper section, so it may be
// called only after start() has built the tab.
struct HelperSection : SettingsTabFixture {
    HelperSafetySection& helper() const { return *tab->helperSection(); }

    // Which of the row's parts show.
    struct Shown {
        // The five visibility flags in the order shown() reads them: spinner, reinstall,
        // uninstall, install, hint badge. The cases below list them in this same order.
        bool busy, reinstall, uninstall, install, badge;
        // Defaulted equality compares all five flags, so one EXPECT_EQ checks a whole row, and the
        // operator<< below prints it when that fails.
        bool operator==(const Shown&) const = default;
    };
    // isVisible() is true only when the widget and all its ancestors are shown, so this reflects
    // the row as the tab displays it.
    Shown shown() const {
        return {helper().busySpinner()->isVisible(), helper().reinstallButton()->isVisible(),
                helper().uninstallButton()->isVisible(), helper().installButton()->isVisible(),
                helper().hintBadge()->isVisible()};
    }
    // Waits first for the install and uninstall flags to clear, then for any poll still in flight,
    // so later checks see the state after that poll. A timed-out ASSERT here returns from this
    // helper only, not from the calling test.
    void waitForOperations() {
        ASSERT_TRUE(waitUntil([&] { return !state->isInstallingHelper() && !state->isUninstallingHelper(); }));
        ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    }
};

// Lets gtest name each flag when a Shown comparison fails; the bools print as 1 or 0.
std::ostream& operator<<(std::ostream& out, const HelperSection::Shown& s) {
    return out << "busy " << s.busy << " reinstall " << s.reinstall << " uninstall " << s.uninstall << " install "
               << s.install << " badge " << s.badge;
}

// The pressed button is always left; the held buttons are none on release and left otherwise, so
// moves between press and release read as a drag. sendEvent delivers the event at once, before
// this returns.
void mouse(QWidget& widget, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// The point of the slider's track at `celsius`.
QPointF trackPoint(const KelvSlider& slider, double celsius) {
    const QRectF track = slider.trackRect();
    // Linear map from degrees to the track; with the range 85 to 98, 91.5 gives a fraction of 0.5,
    // the middle of the track.
    const double fraction = (celsius - slider.minimum()) / (slider.maximum() - slider.minimum());
    return {track.left() + fraction * track.width(), track.center().y()};
}

// limitText drops the fraction rather than rounding (92.7 reads 92, 97.999 reads 97), prints
// limits outside the slider's range as they are, and shows dashes for NaN.
TEST(HelperSectionTexts, TheLimitShowsItsWholeDegreesWithTheFractionDropped) {
    struct Case {
        double celsius;
        const char* text;
    };
    const Case cases[] = {{92, "92 °C"},   {92.7, "92 °C"},  {85, "85 °C"},
                          {80, "80 °C"},   {100, "100 °C"},  {97.999, "97 °C"},
                          {std::numeric_limits<double>::quiet_NaN(), "-- °C"}};
    // fromUtf8 because the expected texts carry the degree sign.
    for (const Case& c : cases) EXPECT_EQ(HelperSafetySection::limitText(c.celsius), QString::fromUtf8(c.text));
}

TEST_F(HelperSection, AStoredLimitOutsideTheSliderStaysUntilTheSliderMoves) {
    start();
    KelvSlider& slider = *helper().failsafeSlider();
    // The slider runs from 85 to 98 in whole degrees.
    EXPECT_EQ(slider.minimum(), 85);
    EXPECT_EQ(slider.maximum(), 98);
    EXPECT_EQ(slider.step(), 1);
    // 80 lies below the slider's range; clearing the daemon's record and the stored key afterwards
    // means any later send or write can only come from the slider itself.
    state->setFailsafeTempC(80);
    rig.daemon->clear();
    rig.settings->remove(K::failsafeTempC);
    EXPECT_EQ(helper().limitValue()->text(), QStringLiteral("80 °C"));
    // The knob stands at the nearer end; nothing is changed or sent.
    EXPECT_NEAR(slider.knobRect().center().x(), slider.trackRect().left(), 0.5);
    // Lets pending events and timers run, so a change the slider might have made would show before
    // the checks.
    spinFor(std::chrono::milliseconds(30));
    EXPECT_EQ(state->failsafeTempC(), 80);
    EXPECT_FALSE(rig.settings->contains(K::failsafeTempC));

    // A press at the low end is a move: the limit becomes 85.
    mouse(slider, QEvent::MouseButtonPress, trackPoint(slider, 85));
    mouse(slider, QEvent::MouseButtonRelease, trackPoint(slider, 85));
    EXPECT_EQ(state->failsafeTempC(), 85);
    EXPECT_EQ(rig.settings->value(K::failsafeTempC).toDouble(), 85);
    EXPECT_EQ(helper().limitValue()->text(), QStringLiteral("85 °C"));
}

// The sends of a drag reach the daemon one at a time and in order, however
// slowly it answers, and the last limit dragged to is the last it gets.
TEST_F(HelperSection, AFailsafeDragReachesASlowDaemonInOrderEndingOnTheLastValue) {
    // Filled in by the services callback, which wraps rig.daemon so that each answer takes 25 ms.
    std::shared_ptr<SlowFailsafeDaemon> daemon;
    start(true, [&](AppStateServices& services) {
        daemon = std::make_shared<SlowFailsafeDaemon>(rig.daemon, std::chrono::milliseconds(25));
        services.daemon = daemon;
    });
    KelvSlider& slider = *helper().failsafeSlider();
    struct Drag {
        double from, to;
    };
    // Up across the range, then down again.
    for (const Drag drag : {Drag{86, 98}, Drag{97, 88}}) {
        // Only limits recorded after this count belong to the current drag.
        const std::size_t before = daemon->limits().size();
        // A fresh spy for each drag, so it counts this drag's changes alone.
        QSignalSpy set(state.get(), &AppState::failsafeTempCChanged);
        mouse(slider, QEvent::MouseButtonPress, trackPoint(slider, drag.from));
        const double step = drag.to > drag.from ? 1 : -1;
        // Walks from `from` to `to` inclusive in whole degrees: 86 to 98 is 13 moves, 97 to 88 is
        // 10. The stopping test is exact equality, which holds because every value is a whole
        // number.
        for (double c = drag.from; c != drag.to + step; c += step) {
            mouse(slider, QEvent::MouseMove, trackPoint(slider, c));
            // Some steps come while a send is still on its way.
            spinFor(std::chrono::milliseconds(8));
        }
        mouse(slider, QEvent::MouseButtonRelease, trackPoint(slider, drag.to));
        // Every step was set at once and saved.
        EXPECT_EQ(set.count(), static_cast<int>(std::abs(drag.to - drag.from)) + 1);
        EXPECT_EQ(state->failsafeTempC(), drag.to);
        EXPECT_EQ(rig.settings->value(K::failsafeTempC).toDouble(), drag.to);

        // Waits until this drag has added limits and the latest one is its end value.
        ASSERT_TRUE(waitUntil([&] {
            const auto limits = daemon->limits();
            return limits.size() > before && limits.back() == drag.to;
        })) << "the last limit never reached the daemon";
        // Four daemon delays more, so a stale send still queued would have arrived before the
        // checks below.
        spinFor(std::chrono::milliseconds(100));
        const auto limits = daemon->limits();
        const std::vector<double> sent(limits.begin() + static_cast<std::ptrdiff_t>(before), limits.end());
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), drag.to) << "a stale limit arrived after the last";
        // Intermediate values may be skipped, but none may go backwards against the drag's
        // direction.
        for (std::size_t i = 1; i < sent.size(); ++i)
            EXPECT_TRUE(step > 0 ? sent[i] >= sent[i - 1] : sent[i] <= sent[i - 1])
                << "out of order: " << sent[i - 1] << " then " << sent[i];
    }
    // The daemon never had two sends in progress at once.
    EXPECT_EQ(daemon->mostAtOnce(), 1);
}

TEST_F(HelperSection, TheDaemonRowFollowsTheStatesFlags) {
    start();
    using Silence = AppState::HelperSilence;
    struct Case {
        bool running, installing, uninstalling;
        Row row;
        Shown shown;
        const char* status;
        const char* busy;
        Silence silence = Silence::none;
        bool noFans = false;
    };
    // Fields run running, installing, uninstalling, then the row, the five flags and the two
    // texts. Where installing and uninstalling are both set, the busy text reads "Installing…",
    // and the hint badge stays up whenever the daemon is not running and fans exist.
    const Case cases[] = {
        {false, false, false, Row::notInstalled, {false, false, false, true, true}, "Helper Daemon Not Installed", ""},
        {false, true, false, Row::busy, {true, false, false, false, true}, "Helper Daemon Not Installed", "Installing…"},
        {true, false, false, Row::running, {false, true, true, false, false}, "Helper Daemon Running", ""},
        {true, true, false, Row::busy, {true, false, false, false, false}, "Helper Daemon Running", "Installing…"},
        {true, false, true, Row::busy, {true, false, false, false, false}, "Helper Daemon Running", "Removing…"},
        {false, true, true, Row::busy, {true, false, false, false, true}, "Helper Daemon Not Installed", "Installing…"},
        // There but silent: no install step, and the row says why.
        {false, false, false, Row::running, {false, true, true, false, false}, "Helper Daemon Running, Not Answering",
         "", Silence::busy},
        {false, false, false, Row::running, {false, true, true, false, false},
         "Helper Daemon Running, Refuses This User", "", Silence::refused},
        // A Mac without fans: it can be installed, but nothing asks for it.
        {false, false, false, Row::notInstalled, {false, false, false, true, false}, "Helper Daemon Not Installed", "",
         Silence::none, true},
    };
    const FanList fans = state->fans();
    for (const Case& c : cases) {
        // Each case resets the fan list, since the no-fans case empties it and later cases need
        // the saved list back.
        state->setFans(c.noFans ? FanList{} : fans);
        state->setHelperSilence(c.silence);
        state->setHelperRunning(c.running);
        state->setIsInstallingHelper(c.installing);
        state->setIsUninstallingHelper(c.uninstalling);
        // The trace prints the three flags as digits, for example 100 for running only.
        SCOPED_TRACE(testing::Message() << c.running << c.installing << c.uninstalling);
        EXPECT_EQ(helper().daemonRow(), c.row);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(helper().daemonStatus()->label(), QString::fromUtf8(c.status));
        // The busy text is meaningful only in the busy row; outside it, the spinner must be
        // stopped.
        if (c.row == Row::busy) {
            EXPECT_EQ(helper().busyText()->text(), QString::fromUtf8(c.busy));
            EXPECT_TRUE(helper().busySpinner()->isSpinning());
        } else {
            EXPECT_FALSE(helper().busySpinner()->isSpinning());
        }
    }
    // Back to a plain not-installed daemon, then Chinese, to check the status and badge
    // translations.
    state->setIsInstallingHelper(false);
    state->setIsUninstallingHelper(false);
    state->setHelperSilence(Silence::none);
    state->setHelperRunning(false);
    state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(helper().daemonStatus()->label(), QStringLiteral("本地风扇服务未安装"));
    EXPECT_EQ(helper().hintBadge()->label(), QStringLiteral("请先开启下方风扇服务"));
}

// How far the daemon status's text starts after its dot, in points: drawn at
// 2x on white, from the dot's last coloured column to the text's first dark one.
double textAfterDot(KelvCapsulePill& status) {
    // Twice the widget's size with a device pixel ratio of 2, so the widget paints at 2x in its
    // own logical coordinates.
    QImage image(status.size() * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    status.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // A pixel counts as coloured when its channels spread by more than 80; white, greys and dark
    // text do not.
    const auto colourful = [](QRgb p) {
        return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 80;
    };
    // The rightmost coloured column anywhere in the image, taken to be the dot's right edge.
    int dotRight = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (colourful(image.pixel(x, y))) dotRight = std::max(dotRight, x);
    // Leftmost dark, uncoloured pixel to the right of the dot, that is, the first column of the
    // text.
    int textLeft = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = dotRight + 1; x < image.width(); ++x)
            if (!colourful(image.pixel(x, y)) && qGray(image.pixel(x, y)) < 128) textLeft = std::min(textLeft, x);
    EXPECT_GE(dotRight, 0);
    EXPECT_LT(textLeft, image.width());
    // Device pixels back to points: a dot ending at column 20 and text starting at column 32 gives
    // 6 points.
    return (textLeft - dotRight) / 2.0;
}

// Whatever the daemon's state and its words' length, in either language,
// the status text starts as far from its dot.
TEST_F(HelperSection, EveryDaemonStatusStartsAsFarFromItsDot) {
    start();
    using Silence = AppState::HelperSilence;
    const struct {
        bool running;
        Silence silence;
    } cases[] = {{false, Silence::none}, {true, Silence::none}, {false, Silence::busy}, {false, Silence::refused}};
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        state->setLanguage(language);
        // The first gap in each language is the reference for that language's other statuses,
        // within half a point; the two languages are not compared with each other.
        std::optional<double> first;
        for (const auto& c : cases) {
            state->setHelperSilence(c.silence);
            state->setHelperRunning(c.running);
            // Lets the pill relayout for its new label before it is rendered.
            settle();
            KelvCapsulePill& status = *helper().daemonStatus();
            SCOPED_TRACE(status.label().toStdString());
            const double gap = textAfterDot(status);
            if (!first) first = gap;
            EXPECT_NEAR(gap, *first, 0.5);
        }
    }
}

// Each operation from the state it is offered in, with each outcome of the
// installer: the row while it runs, and what the row, the daemon and the
// error text are afterwards.
TEST_F(HelperSection, InstallReinstallAndUninstallWithEachOutcome) {
    enum class Outcome { success, cancelled, failed };
    enum class Button { install, reinstall, uninstall };
    struct Case {
        const char* name;
        bool runningBefore;
        Button button;
        Outcome outcome;
        const char* busy;
        bool runningAfter;
        // An empty string means no error is expected; the checks test its first character.
        const char* error;  // empty: none
    };
    const char* cancelled = "Administrator authorization was cancelled.";
    const char* failed = "launchctl: Bootstrap failed: 5: Input/output error";
    // The script's output follows the application's words.
    const char* installFailed = "The fan service could not be installed: launchctl: Bootstrap failed: 5: Input/output error";
    const char* removalFailed = "The fan service could not be removed: launchctl: Bootstrap failed: 5: Input/output error";
    const Case cases[] = {
        {"install", false, Button::install, Outcome::success, "Installing…", true, ""},
        {"install cancelled", false, Button::install, Outcome::cancelled, "Installing…", false, cancelled},
        {"install failed", false, Button::install, Outcome::failed, "Installing…", false, installFailed},
        {"reinstall", true, Button::reinstall, Outcome::success, "Installing…", true, ""},
        {"reinstall cancelled", true, Button::reinstall, Outcome::cancelled, "Installing…", true, cancelled},
        {"reinstall failed", true, Button::reinstall, Outcome::failed, "Installing…", true, installFailed},
        {"uninstall", true, Button::uninstall, Outcome::success, "Removing…", false, ""},
        {"uninstall cancelled", true, Button::uninstall, Outcome::cancelled, "Removing…", true, cancelled},
        {"uninstall failed", true, Button::uninstall, Outcome::failed, "Removing…", true, removalFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture and installer for every case, so calls() counts only this case's
        // operation.
        TearDown();
        installer = std::make_shared<FakeInstaller>();
        start(c.runningBefore);
        // A null pointer means success: the fake installer throws nothing.
        const std::exception_ptr error =
            c.outcome == Outcome::cancelled ? std::make_exception_ptr(HelperInstallerError::authorizationCancelled())
            : c.outcome == Outcome::failed  ? std::make_exception_ptr(HelperInstallerError::executionFailed(failed))
                                            : nullptr;
        // The same outcome is set for both operations, so whichever one the button starts gets it.
        installer->failInstall(error);
        installer->failUninstall(error);
        // A successful install brings the daemon up; a removal takes it away.
        if (c.outcome == Outcome::success) {
            // Only on success does the fake daemon change: an install makes it reachable, a
            // removal unreachable. Cancelled and failed operations leave it as it was, which is
            // why a failed reinstall still ends running.
            const auto settle = [daemon = rig.daemon, install = c.button != Button::uninstall] {
                daemon->setUnreachable(!install);
            };
            installer->onInstall = settle;
            installer->onUninstall = settle;
        }
        // Holds the operation inside the installer until release(), so the busy row can be checked
        // while it runs.
        installer->hold();
        SettingsPushButton* button = c.button == Button::install     ? helper().installButton()
                                     : c.button == Button::reinstall ? helper().reinstallButton()
                                                                     : helper().uninstallButton();
        ASSERT_TRUE(button->isVisible());
        click(*button);

        // While it runs: the busy row and no button at all.
        ASSERT_TRUE(waitUntil([&] { return installer->waiting(); }));
        EXPECT_EQ(helper().daemonRow(), Row::busy);
        EXPECT_EQ(helper().busyText()->text(), QString::fromUtf8(c.busy));
        EXPECT_FALSE(helper().installButton()->isVisible() || helper().reinstallButton()->isVisible() ||
                     helper().uninstallButton()->isVisible());
        // The left part still tells whether the daemon runs.
        EXPECT_EQ(helper().daemonStatus()->label(),
                  c.runningBefore ? QStringLiteral("Helper Daemon Running") : QStringLiteral("Helper Daemon Not Installed"));

        installer->release();
        waitForOperations();
        EXPECT_EQ(installer->calls().size(), 1u);
        EXPECT_EQ(state->helperRunning(), c.runningAfter);
        EXPECT_EQ(helper().daemonRow(), c.runningAfter ? Row::running : Row::notInstalled);
        // With fans present, the badge shows exactly when the daemon is not running afterwards.
        EXPECT_EQ(helper().hintBadge()->isVisible(), !c.runningAfter);
        if (*c.error) {
            ASSERT_TRUE(state->lastError());
            EXPECT_EQ(*state->lastError(), QString::fromUtf8(c.error));
        } else {
            EXPECT_FALSE(state->lastError());
        }
        // The card says what went wrong itself, through the polls, until
        // the person dismisses it.
        SettingsErrorLine& shownError = *helper().serviceError();
        // The error line is visible exactly when the case expects an error text.
        EXPECT_EQ(shownError.isVisible(), *c.error != '\0');
        if (!*c.error) continue;
        EXPECT_EQ(shownError.text()->text(), QString::fromUtf8(c.error));
        EXPECT_FALSE(shownError.text()->lines().isEmpty());
        // A poll after the failure must not clear the shown error.
        rig.poll(*state);
        EXPECT_TRUE(shownError.isVisible());
        click(*shownError.dismissButton());
        EXPECT_FALSE(shownError.isVisible());
        // Dismissing clears the error in the state as well, not just the widget.
        EXPECT_EQ(state->helperServiceError(), std::nullopt);
    }
}

TEST_F(HelperSection, ReplayOpensTheTourAtItsFirstStepAndLeavesItCompleted) {
    start();
    // Starts from a later step with the tour already completed, so the replay must move it back.
    state->setOnboardingStep(OnboardingStep::coolingModes);
    QSignalSpy presented(state.get(), &AppState::onboardingPresented);
    ASSERT_TRUE(state->hasCompletedOnboarding());
    click(*helper().replayTourButton());
    ASSERT_EQ(presented.count(), 1);
    // The signal's single argument is the step the tour opens on.
    EXPECT_EQ(presented.at(0).at(0).value<OnboardingStep>(), OnboardingStep::menuBarLocator);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::menuBarLocator);
    // Replaying does not mark the tour as unfinished.
    EXPECT_TRUE(state->hasCompletedOnboarding());
}

}  // namespace
}  // namespace kelvane::test
