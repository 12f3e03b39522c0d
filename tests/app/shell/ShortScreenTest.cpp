// The panel and the manager window on a screen too short for them: a
// 1440 x 900 laptop screen scaled by 1.5, less the tray's strip (960 x 584
// points), where each with its frame once reached past the bottom. Both
// stay inside the work area; what they hold scrolls.
#include <cmath>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "StateTestSupport.hpp"
#include "manager/CurveEditorView.hpp"
#include "manager/ManagerWindowView.hpp"
#include "manager/PresetSidebar.hpp"
#include "popover/ErrorBanner.hpp"
#include "popover/MenuBarView.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/PopoverFooterBar.hpp"
#include "popover/PopoverHeaderBar.hpp"
#include "shell/KelvaneApp.hpp"
#include "shell/ManagerWindowHost.hpp"
#include "shell/PopoverHost.hpp"
#include "state/WindowRouter.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvScrollArea.hpp"

namespace kelvane::test {
namespace {

QRect globalRect(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

TEST(OnAShortScreen, ThePanelStaysInsideTheWorkAreaAndItsSectionsScroll) {
    const QScreen& screen = *QGuiApplication::primaryScreen();
    ASSERT_EQ(screen.availableGeometry().height(), 584) << "the test's screen";
    ASSERT_EQ(screen.devicePixelRatio(), 1.5);
    const QRect available = screen.availableGeometry();
    TallPanelApp shortScreen;
    AppState& state = shortScreen.app->state();
    PopoverHost& panel = shortScreen.app->popover();
    auto& view = static_cast<MenuBarView&>(*panel.content());
    // The icon at the top right, as a tray there gives it.
    const QRect icon(available.right() - 30, available.top(), 16, 16);
    for (const bool translucent : {true, false}) {
        for (const MenuBarLayoutStyle layout : {MenuBarLayoutStyle::compactWide, MenuBarLayoutStyle::classic}) {
            SCOPED_TRACE(std::string(translucent ? "translucent, " : "opaque, ") +
                         (layout == MenuBarLayoutStyle::classic ? "classic" : "wide"));
            panel.setCompositingProbe([translucent] { return translucent; });
            state.setMenuBarLayoutStyle(layout);
            ASSERT_TRUE(shortScreen.openFull(icon));
            ASSERT_EQ(view.shownSections().size(), 5u);
            ASSERT_GT(view.contentHeight(), available.height());

            // Inside the work area, under the icon; Quit in reach.
            EXPECT_TRUE(available.contains(panel.panelGeometry()))
                << panel.panelGeometry().y() << " + " << panel.panelGeometry().height();
            EXPECT_GT(panel.panelGeometry().top(), icon.bottom());
            EXPECT_EQ(view.height(), panel.panelGeometry().height());
            EXPECT_TRUE(available.contains(globalRect(*view.footer()->quitButton())));
            EXPECT_EQ(globalRect(*view.footer()).bottom(), panel.panelGeometry().bottom());
            EXPECT_EQ(globalRect(*view.header()).top(), panel.panelGeometry().top());
            // A whole number of device pixels high: no half-pixel row at the bottom.
            const qreal pixels = view.height() * view.devicePixelRatioF();
            EXPECT_EQ(pixels, std::round(pixels));

            // The sections between the header and the footer scroll to the last one.
            KelvScrollArea& scroll = *view.sectionScroll();
            QScrollBar& bar = *scroll.verticalScrollBar();
            ASSERT_GT(bar.maximum(), 0);
            EXPECT_TRUE(scroll.indicator()->isVisible());
            bar.setValue(bar.maximum());
            EXPECT_TRUE(globalRect(*scroll.viewport()).contains(globalRect(*view.errorBanner())));

            // With little to show it is its own height again, and still on whole pixels.
            panel.close();
            state.setLastError(QString());
            view.drafts().setShowAllSensors(false);
            QSignalSpy refreshedAgain(&state, &AppState::telemetryPublished);
            panel.showUnder(icon);
            ASSERT_TRUE(waitUntil(
                [&] { return refreshedAgain.count() > 0 && view.height() == view.sizeHint().height(); }));
            EXPECT_LT(view.contentHeight(), available.height());
            EXPECT_NEAR(view.height(), view.contentHeight(), 1.5);
            EXPECT_EQ(bar.maximum(), 0);
            const qreal calmPixels = view.height() * view.devicePixelRatioF();
            EXPECT_EQ(calmPixels, std::round(calmPixels));
            panel.close();
        }
    }
}

TEST(OnAShortScreen, TheManagerWindowOpensShorterWithItsFrameInsideAndItsTabScrolls) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    TallPanelApp shortScreen;
    AppState& state = shortScreen.app->state();
    state.setSelectedWindowTab(AppState::SettingsTab::curves);
    shortScreen.app->router().openWindow(WindowRouter::managerID);
    ManagerWindowHost* window = shortScreen.app->managerWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->frameGeometry() != window->geometry(); }));
    QApplication::processEvents();

    // The title bar and the bottom edge inside the work area; the width kept.
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().y() << " + " << window->frameGeometry().height();
    EXPECT_EQ(window->width(), 680);
    EXPECT_LT(window->height(), 600);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    auto& view = static_cast<ManagerWindowView&>(*window->content());
    EXPECT_EQ(view.height(), window->height());

    // The tab keeps its size and scrolls: "+ New Preset", at the sidebar's
    // bottom, comes into the window.
    auto* curves = qobject_cast<CurveEditorView*>(view.tabView());
    ASSERT_NE(curves, nullptr);
    EXPECT_EQ(curves->height(), 600 - 48 - 1);
    const QWidget& newPreset = *curves->sidebar()->newPresetButton();
    EXPECT_FALSE(globalRect(*window).contains(globalRect(newPreset)));
    QScrollBar& bar = *view.tabScroll()->verticalScrollBar();
    ASSERT_GT(bar.maximum(), 0);
    bar.setValue(bar.maximum());
    EXPECT_TRUE(globalRect(*view.tabScroll()->viewport()).contains(globalRect(newPreset)));
}

}  // namespace
}  // namespace kelvane::test
