// The window router and the manager window scene: opening by identifier,
// bringing windows forward 0.05 s later, one window however often opened,
// and a minimised one brought back by every route that opens it.
#include <functional>

#include <QApplication>
#include <QTest>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "StateTestSupport.hpp"
#include "shell/KelvaneApp.hpp"
#include "manager/ManagerTopBar.hpp"
#include "manager/ManagerWindowView.hpp"
#include "onboarding/IlluminatedPanel.hpp"
#include "onboarding/OnboardingWizardView.hpp"
#include "onboarding/ReplicaHeader.hpp"
#include "popover/CoolingModeSection.hpp"
#include "popover/MenuBarView.hpp"
#include "popover/HeaderIconButton.hpp"
#include "popover/PopoverHeaderBar.hpp"
#include "shell/ManagerWindowHost.hpp"
#include "shell/PopoverHost.hpp"
#include "shell/SpotlightOverlayWindow.hpp"
#include "shell/TourWindowController.hpp"
#include "state/WindowRouter.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane::test {
namespace {

// Makes a top-level widget; the identifier is set only when non-empty, so some windows can be
// matched by title alone.
std::unique_ptr<QWidget> makeWindow(const QString& identifier, const QString& title) {
    auto window = std::make_unique<QWidget>();
    if (!identifier.isEmpty()) WindowRouter::setIdentifier(*window, identifier);
    window->setWindowTitle(title);
    return window;
}

// manager matches by identifier and titled by the "Kelvane" title; hidden has the title but is
// never shown, and other differs in both, so exactly two windows are brought forward.
TEST(WindowRouter, OpensTheSceneThenBringsMatchingWindowsForwardLater) {
    WindowRouter router;
    std::vector<QWidget*> broughtForward;
    // Replaces the platform's bring-forward action with a recorder of the windows it is given.
    router.setBringForward([&](QWidget& window) { broughtForward.push_back(&window); });
    auto manager = makeWindow(QStringLiteral("manager"), QStringLiteral("Kelvane Manager"));
    auto titled = makeWindow(QString(), QStringLiteral("Kelvane"));
    auto other = makeWindow(QStringLiteral("other"), QStringLiteral("Other"));
    auto hidden = makeWindow(QString(), QStringLiteral("Kelvane"));
    titled->show();
    other->show();
    int opened = 0;
    // The scene factory counts its calls and returns the window it has just shown.
    router.addScene(QStringLiteral("manager"), [&] {
        ++opened;
        manager->show();
        return manager.get();
    });

    router.openWindow(QStringLiteral("manager"));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(manager->isVisible());
    // Not inside the call: once the platform has shown the window.
    EXPECT_TRUE(broughtForward.empty());
    ASSERT_TRUE(waitUntil([&] { return broughtForward.size() >= 2; }));
    // Spinning a further 100 ms after two calls arrive shows no third call follows, so the count
    // of two is final.
    spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(broughtForward.size(), 2u);
    EXPECT_NE(std::find(broughtForward.begin(), broughtForward.end(), manager.get()), broughtForward.end());
    EXPECT_NE(std::find(broughtForward.begin(), broughtForward.end(), titled.get()), broughtForward.end());
}

// Only "manager" is registered; opening "settings" must neither run that factory nor bring forward
// the visible "Kelvane" window.
TEST(WindowRouter, AnUnknownSceneOpensNothing) {
    WindowRouter router;
    int brought = 0;
    router.setBringForward([&](QWidget&) { ++brought; });
    int opened = 0;
    router.addScene(QStringLiteral("manager"), [&]() -> QWidget* {
        ++opened;
        return nullptr;
    });
    auto titled = makeWindow(QString(), QStringLiteral("Kelvane"));
    titled->show();
    router.openWindow(QStringLiteral("settings"));
    // 300 ms is well past the 0.05 s delay, so a late bring-forward would already have been
    // recorded.
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(brought, 0);
}

// Counts top-level widgets tagged with the manager identifier, to tell whether repeated openings
// created extra windows.
int managerWindowCount() {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (WindowRouter::identifier(*window) == WindowRouter::managerID) ++count;
    return count;
}

TEST(ManagerWindow, OneFixedWindowCentredAtFirstOpeningAndKeptWhenClosed) {
    StateRig rig;
    KelvaneApp app(appOptions(rig, true));
    // Polling is stopped so timed refreshes cannot interfere with the window checks.
    app.state().pollTimer()->stop();
    EXPECT_EQ(app.managerWindow(), nullptr);
    EXPECT_EQ(managerWindowCount(), 0);

    app.state().setSelectedWindowTab(AppState::SettingsTab::sensors);
    // Three openings in a row must still leave a single manager window.
    for (int i = 0; i < 3; ++i) app.router().openWindow(WindowRouter::managerID);
    ManagerWindowHost* window = app.managerWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(managerWindowCount(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvane"));
    EXPECT_EQ(window->size(), QSize(680, 600));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The centre may differ from the screen's available centre by up to 2 px, allowing for
    // rounding when the sizes differ by an odd amount.
    EXPECT_LE((window->geometry().center() - available.center()).manhattanLength(), 2);
    EXPECT_TRUE(app.state().isManagerWindowVisible());
    // The tab is the state's; opening the window leaves it as chosen.
    EXPECT_EQ(app.state().selectedWindowTab(), AppState::SettingsTab::sensors);
    // Activation is done by the platform after the call returns, so it is awaited.
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));

    // Moved by the user, closed, opened again: the same window where it was.
    window->move(window->pos() + QPoint(40, 30));
    const QPoint moved = window->pos();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(app.state().isManagerWindowVisible());
    EXPECT_EQ(app.managerWindow(), window);
    app.router().openWindow(WindowRouter::managerID);
    EXPECT_EQ(app.managerWindow(), window);
    EXPECT_EQ(managerWindowCount(), 1);
    EXPECT_EQ(window->pos(), moved);
    EXPECT_TRUE(app.state().isManagerWindowVisible());

    // Ctrl+W hides it as its close button does.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    // Ctrl+W only reaches the window once it is active, hence the wait before the key press.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(app.state().isManagerWindowVisible());
    EXPECT_EQ(app.managerWindow(), window);
}

// The panel's gear opens the manager window on the settings tab and the
// panel closes, whether the window was open or not: left open over the
// window, the panel took the next click into it only to close.
TEST(ManagerWindow, OpeningItFromThePanelClosesThePanel) {
    StateRig rig;
    KelvaneApp app(appOptions(rig, true));
    app.state().pollTimer()->stop();
    PopoverHost& panel = app.popover();
    // The panel's content is known to be a MenuBarView, which exposes the header buttons clicked
    // below.
    auto& view = static_cast<MenuBarView&>(*panel.content());
    // Two passes: first with the manager window closed, then with it already open on the sensors
    // tab.
    for (const bool alreadyOpen : {false, true}) {
        SCOPED_TRACE(alreadyOpen ? "the window open" : "the window closed");
        if (alreadyOpen) {
            app.state().setSelectedWindowTab(AppState::SettingsTab::sensors);
            app.router().openWindow(WindowRouter::managerID);
        }
        panel.showUnder(QRect(400, 0, 22, 22));
        ASSERT_TRUE(panel.isVisible());
        // While the panel is the active popup it takes all input; after the gear click no popup
        // may remain.
        ASSERT_EQ(QApplication::activePopupWidget(), &panel);
        QTest::mouseClick(view.header()->settingsButton(), Qt::LeftButton);
        ManagerWindowHost* window = app.managerWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(app.state().selectedWindowTab(), AppState::SettingsTab::settings);
        EXPECT_FALSE(panel.isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

        // The next click into the window reaches it: a pill chooses its tab.
        auto& content = static_cast<ManagerWindowView&>(*window->content());
        KelvCapsulePill* curves = content.topBar()->tabPill(AppState::SettingsTab::curves);
        // Clicked through the window handle at the pill's centre, mapped into window coordinates,
        // so the click goes the way a real one does and a popup still open would have taken it.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          curves->mapTo(window, curves->rect().center()));
        EXPECT_EQ(app.state().selectedWindowTab(), AppState::SettingsTab::curves);
        // Hidden so each pass starts from the window state that pass sets up.
        window->close();
    }
}

// Every route that opens the manager window brings a minimised one back:
// the panel's chip, its two header buttons and "Customize", the tour's two
// header buttons, and a second start.
TEST(ManagerWindow, EveryRouteRestoresAMinimisedWindow) {
    StateRig rig;
    // Gives the state a cpu_peak reading, delivered by the poll below, before any panel control is
    // used.
    rig.hardware->setReadings({makeReading("cpu_peak", 61)});
    KelvaneApp app(appOptions(rig, true));
    app.state().pollTimer()->stop();
    rig.poll(app.state());
    PopoverHost& panel = app.popover();
    auto& view = static_cast<MenuBarView&>(*panel.content());
    // Each route closure reopens the panel under the same rectangle before clicking, since every
    // earlier route closed it.
    const auto inPanel = [&](QWidget* control) {
        return [&panel, control] {
            panel.showUnder(QRect(400, 0, 22, 22));
            QTest::mouseClick(control, Qt::LeftButton);
        };
    };
    // Takes a ReplicaHeader member-function pointer; the closure presents the tour at
    // settingsAndFinish and clicks the chosen button in the tour's header.
    const auto inTour = [&](KelvCapsulePill* (ReplicaHeader::*button)() const) {
        return [&app, button] {
            app.state().presentOnboarding(OnboardingStep::settingsAndFinish);
            auto& tour = static_cast<OnboardingWizardView&>(*app.tour().window()->content());
            QTest::mouseClick((tour.panel()->header()->*button)(), Qt::LeftButton);
        };
    };
    // Each route with the tab it must leave selected; the second start expects curves, the tab the
    // route before it chose, so it must leave the tab as it was.
    const struct {
        const char* name;
        std::function<void()> open;
        AppState::SettingsTab tab;
    } routes[] = {
        {"temperature chip", inPanel(view.header()->temperatureChip()), AppState::SettingsTab::sensors},
        {"gear", inPanel(view.header()->settingsButton()), AppState::SettingsTab::settings},
        {"curves button", inPanel(view.header()->curvesButton()), AppState::SettingsTab::curves},
        {"Customize", inPanel(view.coolingModes()->customizeLink()), AppState::SettingsTab::curves},
        {"tour's gear", inTour(&ReplicaHeader::settingsButton), AppState::SettingsTab::settings},
        {"tour's curves button", inTour(&ReplicaHeader::curvesButton), AppState::SettingsTab::curves},
        {"second start", [&app] { app.bringForward(); }, AppState::SettingsTab::curves},
    };
    // The window is created once, before the loop, so every route acts on the same existing
    // window.
    app.router().openWindow(WindowRouter::managerID);
    ManagerWindowHost* window = app.managerWindow();
    ASSERT_NE(window, nullptr);
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        // Minimised before each route, so each route alone must restore it.
        window->showMinimized();
        ASSERT_TRUE(window->isMinimized());
        route.open();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
        EXPECT_EQ(app.state().selectedWindowTab(), route.tab);
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    }
}

}  // namespace
}  // namespace kelvane::test
