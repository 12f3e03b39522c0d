/*
 * Builds and drives onboarding-tour tests on a real AppState running over the rig's fakes. The
 * fixture constructor marks onboarding completed, installs its own FakeInstaller, stops the poll
 * timer and waits for the start-up refresh. It then registers a manager scene that counts its
 * openings and wraps the state in a TourWindowController. Tests open the tour with present and
 * reach its view through view, which goes through the controller's overlay window. The remaining
 * helpers advance the step animation, wait out the first-run check, script one failing
 * installation or set how the daemon answers the next poll. The destructor releases the installer
 * before it drops the tour.
 */
#include "TourTestSupport.hpp"

#include <stdexcept>

#include <QBackingStore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include "gallery/GallerySeeds.hpp"
#include "protocol/HelperClientError.hpp"
#include "shell/SpotlightOverlayWindow.hpp"
#include "state/SettingsKeys.hpp"
#include "theme/BlendAnimator.hpp"

namespace kelvane::test {

// Each list is copied, shifted and written back through its setter, so only values change. A 40°
// reading becomes 49°, and a fan at 1200 rpm becomes 1500.
void bringNewReadings(AppState& state) {
    auto readings = state.sensors();
    for (auto& reading : readings) reading.celsius += 9;
    state.setSensors(readings);
    auto fans = state.fans();
    for (auto& fan : fans) fan.actualRPM += 300;
    state.setFans(fans);
}

QImage shownOnScreen(QWidget& widget) {
    QWidget& window = *widget.window();
    // The static_cast holds only where the window's backing store paints into a QImage.
    const auto* store = static_cast<const QImage*>(window.backingStore()->paintDevice());
    const qreal ratio = store->devicePixelRatio();
    // The backing store is in device pixels, so position and size are scaled. At ratio 2, a 100 x
    // 20 widget at (10, 30) reads the 200 x 40 rect from (20, 60).
    const QRectF area(QPointF(widget.mapTo(&window, QPoint(0, 0))) * ratio, QSizeF(widget.size()) * ratio);
    QImage shown = store->copy(area.toRect()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Restoring the ratio gives the copy the widget's logical size again.
    shown.setDevicePixelRatio(ratio);
    return shown;
}

TourFixture::TourFixture(bool daemonRunning) {
    // This is set before AppState exists, so the first-run check finds the tour already seen.
    rig.settings->setValue(SettingsKeys::hasCompletedOnboarding, true);
    rig.hardware->setFans(gallery::standardFans());
    rig.hardware->setReadings(gallery::standardReadings());
    rig.daemon->setUnreachable(!daemonRunning);
    AppStateServices services = rig.services();
    // The fixture's installer replaces the rig's, so tests can hold or fail installations through
    // it.
    services.installer = installer;
    state = std::make_unique<AppState>(std::move(services));
    // Its first-run check is armed by now.
    sinceBuilt.start();
    // With the timer stopped, polls happen only when a test asks for them.
    if (state->pollTimer()) state->pollTimer()->stop();
    rig.waitForStartupRefresh(*state);
    // The window is created on the first opening and reused after that. Every opening is counted
    // and shown, and each one returns the same pointer.
    router.addScene(WindowRouter::managerID, [this] {
        ++managerOpenings;
        if (!managerWindow) {
            managerWindow = std::make_unique<QWidget>();
            managerWindow->setWindowTitle(WindowRouter::managerTitle);
        }
        managerWindow->show();
        return managerWindow.get();
    });
    tour = std::make_unique<TourWindowController>(
        *state, [this](QWidget* parent) { return new OnboardingWizardView(*state, router, parent); });
    tour->setPlacement([] { return QRect(0, 0, 1440, 900); });
}

TourFixture::~TourFixture() {
    // Let an installation still on its way finish before the state goes.
    installer->release();
    tour.reset();
    // Flushes objects queued for deferred deletion while the state they may refer to still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

OnboardingWizardView& TourFixture::present(OnboardingStep step) {
    // The spy exists before presentOnboarding, so an emission made during that call is counted
    // too.
    QSignalSpy refreshed(state.get(), &AppState::telemetryPublished);
    state->presentOnboarding(step);
    EXPECT_TRUE(waitUntil([&] { return refreshed.count() > 0; })) << "the tour's first showing refreshed nothing";
    OnboardingWizardView* shown = view();
    // An EXPECT failure does not stop the test, and a reference needs an object, so a missing view
    // throws.
    if (!shown) throw std::logic_error("the tour did not open");
    return *shown;
}

OnboardingWizardView* TourFixture::view() const {
    SpotlightOverlayWindow* window = tour->window();
    // qobject_cast yields null when the content is not a wizard view.
    return window ? qobject_cast<OnboardingWizardView*>(window->content()) : nullptr;
}

void TourFixture::settle() {
    if (OnboardingWizardView* shown = view()) {
        QVariantAnimation* spring = shown->spring()->animation();
        // Jumping to the duration finishes the spring at once. A stopped spring, or no open view,
        // is left alone.
        if (spring->state() == QAbstractAnimation::Running) spring->setCurrentTime(spring->duration());
    }
}

void TourFixture::passFirstRunCheck() {
    // If the state was built 120 ms ago, this waits the delay minus 120. Once the delay has
    // passed, only the fixed wait below runs.
    const qint64 left = AppState::kFirstRunCheckDelayMs - sinceBuilt.elapsed();
    if (left > 0) QTest::qWait(static_cast<int>(left));
    // Once due, the check's timer fires in this wait.
    QTest::qWait(50);
}

void TourFixture::failOneInstall(QAbstractButton& install, const std::string& error,
                                 const std::function<void()>& whileHeld) {
    const int installs = installer->installs();
    // Holding and arming the failure must come before the click, so that the installation the
    // click starts is the one held and failed.
    installer->hold();
    installer->failInstall(std::make_exception_ptr(std::runtime_error(error)));
    click(install);
    // In a void helper, an ASSERT failure returns at once and skips the rest.
    ASSERT_TRUE(waitUntil([&] { return installer->waiting(); }));
    EXPECT_TRUE(state->isInstallingHelper());
    EXPECT_FALSE(install.isEnabled());
    whileHeld();
    // A second click while it runs starts nothing.
    click(install);
    installer->release();
    ASSERT_TRUE(waitUntil([&] { return !state->isInstallingHelper(); }));
    // Two clicks, one installation: the click made while it was held started nothing.
    EXPECT_EQ(installer->installs(), installs + 1);
    EXPECT_TRUE(install.isEnabled());
    EXPECT_EQ(state->lastError(), QStringLiteral("The fan service could not be installed: ") + QString::fromStdString(error));
}

void TourFixture::pollDaemon(DaemonHeard heard) {
    // Only absent makes the daemon unreachable. Busy and refused keep it reachable but silent.
    rig.daemon->setUnreachable(heard == DaemonHeard::absent);
    std::optional<HelperClientError> silence;
    if (heard == DaemonHeard::busy) silence = HelperClientError::replyTimedOut(3);
    if (heard == DaemonHeard::refused) silence = HelperClientError::readFailed(HelperClientError::DaemonPresence::refused);
    // Every request then throws the chosen error; otherwise an empty responder is set.
    if (silence)
        rig.daemon->setResponder([error = *silence](const HelperRequest&) -> std::optional<HelperResponse> { throw error; });
    else
        rig.daemon->setResponder({});
    rig.poll(*state);
}

void TourFixture::deleteOnCompletion() {
    // After the controller has hidden the window and let go of it.
    QPointer<SpotlightOverlayWindow> window = tour->window();
    QObject::connect(state.get(), &AppState::onboardingCompleted, tour.get(), [window] { delete window.data(); });
}

}  // namespace kelvane::test
