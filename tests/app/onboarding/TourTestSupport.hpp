#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "onboarding/OnboardingWizardView.hpp"
#include "shell/SpotlightOverlayWindow.hpp"
#include "shell/TourWindowController.hpp"
#include "state/WindowRouter.hpp"
#include "support/Pixels.hpp"
#include "support/Widgets.hpp"

namespace kelvane::test {

// Everything a tour test runs on: a real AppState on the rig's fakes (two
// fans, the ten summary readings, a scripted installer, the tour marked
// seen so the first-run check stays away, no poll timer) and a window
// router whose manager scene counts its openings.
// New readings as the poll brings them every second: every temperature 9°
// higher and every fan 300 rpm faster, the counts as they were.
void bringNewReadings(AppState& state);

// What the window holding `widget` shows of it now, read from the window's
// backing store: what a person sees, whatever was or was not repainted.
QImage shownOnScreen(QWidget& widget);

class TourFixture : public ::testing::Test {
protected:
    // `daemonRunning`: whether the fake daemon answers (the tour starts
    // with the daemon installed, or not).
    explicit TourFixture(bool daemonRunning = false);
    ~TourFixture() override;

    // Presents the tour at `step` in its real window (1440 x 900) and waits
    // for the refresh its first showing starts.
    OnboardingWizardView& present(OnboardingStep step);
    // The open tour's view; null once the tour has closed.
    OnboardingWizardView* view() const;
    // Ends the running step spring, as if its time had passed.
    void settle();
    // Lets the state's first-run check go by. A test that marks the tour
    // unseen calls it first: the check would otherwise present the first
    // step in the middle of the test whenever the machine is slow.
    void passFirstRunCheck();

    // Clicks `install` while the installer holds the installation it
    // started (running `whileHeld` then, and clicking once more), then lets
    // it fail with `error`: one installation, the button enabled again.
    void failOneInstall(QAbstractButton& install, const std::string& error, const std::function<void()>& whileHeld);

    // The daemon as the next poll finds it, which that poll then runs:
    // answering, absent (nothing on its socket), or there but silent: too
    // busy to answer in time, or refusing this user (the connection closed
    // unanswered).
    enum class DaemonHeard { answering, absent, busy, refused };
    void pollDaemon(DaemonHeard heard);

    // Deletes the open window synchronously the moment the tour completes,
    // instead of later: a control that touched its view after ending the
    // tour would then read freed memory (which AddressSanitizer reports).
    void deleteOnCompletion();

    QElapsedTimer sinceBuilt;
    StateRig rig;
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    std::unique_ptr<AppState> state;
    WindowRouter router;
    int managerOpenings = 0;
    std::unique_ptr<QWidget> managerWindow;
    std::unique_ptr<TourWindowController> tour;
};

}  // namespace kelvane::test
