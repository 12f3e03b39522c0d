// The panel under an icon at the top right of a 1440 x 900 screen less the
// tray's strip, drawn at 1x, 1.5x and 2x (a run of its own for each, on a
// screen of that scale), with much to show: a translucent panel keeps as far
// from the screen's edges as its shadow shows, so the shadow is not cut; and
// one thing scrolls, the panel's sections or the expanded sensor list, never
// the list inside a panel that scrolls.
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "popover/ExpandedSensorList.hpp"
#include "popover/MenuBarView.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/SensorScrollList.hpp"
#include "popover/SensorsQuickStrip.hpp"
#include "shell/PopoverHost.hpp"
#include "theme/KelvScrollArea.hpp"

namespace kelvane::test {
namespace {

TEST(PanelEdges, TheShadowShowsWholeAndOneThingScrolls) {
    const QScreen& screen = *QGuiApplication::primaryScreen();
    const QRect available = screen.availableGeometry();
    ASSERT_EQ(available.width() * screen.devicePixelRatio(), 1440) << "the test's screen";
    const bool shortScreen = screen.devicePixelRatio() > 1;
    TallPanelApp tall;
    AppState& state = tall.app->state();
    PopoverHost& panel = tall.app->popover();
    MenuBarView& view = tall.view();
    SensorScrollList& list = *view.sensorsStrip()->expandedList()->list();
    QScrollBar& sections = *view.sectionScroll()->verticalScrollBar();
    // The icon at the top right, as a tray there gives it.
    const QRect icon(available.right() - 21, available.top(), 22, 22);
    for (const bool translucent : {true, false}) {
        SCOPED_TRACE(translucent ? "translucent" : "opaque");
        panel.setCompositingProbe([translucent] { return translucent; });
        ASSERT_TRUE(tall.openFull(icon));

        // Under its icon, inside the screen; translucent, its shadow's blur
        // (14 points) from the right edge, and from the bottom that and the
        // shadow's 6 points down.
        const QRect shown = panel.panelGeometry();
        EXPECT_TRUE(available.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                               << shown.height();
        EXPECT_GT(shown.right(), icon.left());
        if (translucent) {
            EXPECT_GE(available.right() - shown.right(), 14);
            EXPECT_GE(available.bottom() - shown.bottom(), 20);
        } else {
            EXPECT_EQ(shown.right(), available.right());
        }

        // On the short screens the panel scrolls its sections, and the list
        // shows every reading; on the tall one the list scrolls itself.
        EXPECT_EQ(sections.maximum() > 0, shortScreen);
        EXPECT_EQ(list.maximumOffset() > 0, !shortScreen);
        EXPECT_EQ(list.indicatorRect().isEmpty(), shortScreen);
        if (shortScreen) EXPECT_NEAR(list.height(), SensorScrollList::contentHeight(16), 1);
        else EXPECT_NEAR(list.height(), SensorScrollList::kMaximumHeight, 1);

        // Collapsed, the list scrolls itself again where the panel then fits.
        panel.close();
        view.drafts().setShowAllSensors(false);
        state.setLastError(std::nullopt);
    }
}

}  // namespace
}  // namespace kelvane::test
