// The popover's host: where it opens, how it closes, what it reports, and
// the ordinary window it becomes without a system tray.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "StateTestSupport.hpp"
#include "shell/KelvaneApp.hpp"
#include "shell/MenuBarStatusItem.hpp"
#include "shell/ManagerWindowHost.hpp"
#include "shell/PopoverHost.hpp"
#include "shell/PopoverOutline.hpp"
#include "state/WindowRouter.hpp"

namespace kelvane::test {
namespace {

TEST(PopoverPlacement, UnderTheItemAndKeptOnScreen) {
    const QRect screen(0, 0, 1440, 900);
    const QSize panel(352, 600);
    const QPoint cursor(700, 100);
    struct Case {
        const char* name;
        QRect icon;
        QRect available;
        QPoint expected;
    } cases[] = {
        // Centred under an item in the middle of a top bar, 4 pt below it.
        {"middle", QRect(600, 0, 24, 24), screen, QPoint(612 - 176, 28)},
        // At the right end of the bar: pushed left onto the screen.
        {"right end", QRect(1416, 0, 24, 24), screen, QPoint(1440 - 352, 28)},
        {"left end", QRect(0, 0, 24, 24), screen, QPoint(0, 28)},
        // A bar at the bottom: the panel opens above the item.
        {"bottom bar", QRect(600, 876, 24, 24), screen, QPoint(436, 876 - 4 - 600)},
        // No room above or below: kept inside, overlapping the item.
        {"short screen", QRect(600, 300, 24, 24), QRect(0, 0, 1440, 700), QPoint(436, 100)},
        // A second screen to the right with its own origin.
        {"second screen", QRect(3000, 40, 22, 22), QRect(1440, 40, 1920, 1040), QPoint(3011 - 176, 66)},
        // Larger than the screen: its top-left corner stays visible.
        {"tiny screen", QRect(100, 0, 24, 24), QRect(0, 0, 300, 500), QPoint(0, 0)},
        // No item geometry: under the mouse pointer.
        {"no geometry", QRect(), screen, QPoint(700 - 175, 105)},
        // No screen known: not clamped.
        {"no screen", QRect(1416, 0, 24, 24), QRect(), QPoint(1428 - 176, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopoverHost::placement(c.icon, panel, c.available, cursor), c.expected);
    }
}

QWidget* fixedContent(QWidget* parent) {
    auto* content = new QWidget(parent);
    content->setFixedSize(352, 600);
    return content;
}

class PopoverHostOnState : public ::testing::Test {
protected:
    PopoverHostOnState() {
        state = rig.make();
        rig.waitForStartupRefresh(*state);
    }

    StateRig rig;
    std::unique_ptr<AppState> state;
};

TEST_F(PopoverHostOnState, PopupTakesTheContentsSizeAndReportsItsVisibility) {
    PopoverHost host(*state, fixedContent, PopoverHost::Presentation::popup);
    EXPECT_TRUE(host.windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(host.windowFlags().testFlag(Qt::FramelessWindowHint));
    host.showUnder(QRect(600, 0, 24, 24));
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(host.size(), QSize(352, 600));
    EXPECT_EQ(host.pos(), QPoint(436, 28));
    EXPECT_TRUE(state->isPopoverVisible());

    // The content changes its width (the classic layout): the panel follows.
    host.content()->setFixedSize(334, 580);
    EXPECT_TRUE(waitUntil([&] { return host.size() == QSize(334, 580); }));

    host.hide();
    EXPECT_FALSE(state->isPopoverVisible());
}

TEST_F(PopoverHostOnState, APopupThatGrowsWhileOpenStaysOnTheScreen) {
    PopoverHost host(*state, fixedContent, PopoverHost::Presentation::popup);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    host.content()->setFixedSize(334, 200);
    // An item at the screen's right end.
    const QRect item(screen.right() - 20, screen.top(), 20, 20);
    host.showUnder(item);
    EXPECT_EQ(host.geometry().right(), screen.right());
    EXPECT_EQ(host.y(), item.bottom() + 1 + PopoverHost::kGap);

    // Wider: it moves left rather than off the screen.
    host.content()->setFixedSize(352, 200);
    EXPECT_TRUE(waitUntil([&] { return host.width() == 352; }));
    EXPECT_EQ(host.geometry().right(), screen.right());
    // Taller than the room below: still inside the screen.
    host.content()->setFixedSize(352, screen.height() + 100);
    EXPECT_TRUE(waitUntil([&] { return host.height() == screen.height() + 100; }));
    EXPECT_EQ(host.y(), screen.top());
    // Back to its size, it hangs under its item again.
    host.content()->setFixedSize(334, 200);
    EXPECT_TRUE(waitUntil([&] { return host.width() == 334; }));
    EXPECT_EQ(host.y(), item.bottom() + 1 + PopoverHost::kGap);
    EXPECT_EQ(host.geometry().right(), screen.right());
}

TEST_F(PopoverHostOnState, EscapeAndTheItemCloseThePopup) {
    PopoverHost host(*state, fixedContent, PopoverHost::Presentation::popup);
    host.showUnder(QRect(600, 0, 24, 24));
    ASSERT_TRUE(host.isVisible());
    QTest::keyClick(&host, Qt::Key_Escape);
    EXPECT_FALSE(host.isVisible());
    EXPECT_FALSE(state->isPopoverVisible());

    // A click on the item opens it, the next closes it.
    host.toggleUnder(QRect(600, 0, 24, 24));
    EXPECT_TRUE(host.isVisible());
    host.toggleUnder(QRect(600, 0, 24, 24));
    EXPECT_FALSE(host.isVisible());

    // A press outside closes it; one on the item is not passed on to it,
    // which would open the panel again at once.
    host.showUnder(QRect(600, 0, 24, 24));
    QTest::mousePress(&host, Qt::LeftButton, {}, host.mapFromGlobal(QPoint(612, 12)));
    EXPECT_FALSE(host.isVisible());
    EXPECT_TRUE(host.testAttribute(Qt::WA_NoMouseReplay));
    host.showUnder(QRect(600, 0, 24, 24));
    QTest::mousePress(&host, Qt::LeftButton, {}, host.mapFromGlobal(QPoint(100, 700)));
    EXPECT_FALSE(host.isVisible());
    EXPECT_FALSE(host.testAttribute(Qt::WA_NoMouseReplay));
}

// Where the desktop composites, the popup is a translucent window with room
// for the panel's shadow around it: the panel still hangs 4 pt under its
// item, its corners are rounded off, and a press on the shadow closes it.
// Where nothing composites, it is the panel's own size with a hairline edge.
TEST_F(PopoverHostOnState, RoundedWithAShadowWhereTheDesktopComposites) {
    auto whiteContent = [](QWidget* parent) {
        QWidget* content = fixedContent(parent);
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, Qt::white);
        content->setPalette(palette);
        return content;
    };
    for (const bool composited : {true, false}) {
        SCOPED_TRACE(composited ? "composited" : "opaque");
        PopoverHost host(*state, whiteContent, PopoverHost::Presentation::popup);
        host.setCompositingProbe([composited] { return composited; });
        // At the right end of the screen: as far from its edge as the shadow shows.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        host.showUnder(QRect(screen.right() - 24, 0, 24, 24));
        ASSERT_TRUE(host.isVisible());
        EXPECT_EQ(host.translucent(), composited);
        EXPECT_EQ(host.testAttribute(Qt::WA_TranslucentBackground), composited);
        const QMargins room = composited ? PopoverHost::shadowMargins() : QMargins();
        EXPECT_EQ(host.size(), QSize(352, 600).grownBy(room));
        EXPECT_EQ(host.panelGeometry().right(), screen.right() - (composited ? PopoverHost::shadowReach().right() : 0));
        host.hide();
        host.showUnder(QRect(300, 0, 24, 24));
        EXPECT_EQ(host.panelGeometry(), QRect(QPoint(136, 28), QSize(352, 600)));

        QImage picture(host.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        host.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QPoint corner(room.left(), room.top());
        const QPoint edge(room.left(), room.top() + 300);
        const QPoint inside(room.left() + 100, room.top() + 300);
        EXPECT_EQ(picture.pixelColor(inside), QColor(Qt::white));
        // The hairline: darker than the surface along the edge.
        EXPECT_LT(picture.pixelColor(edge).lightness(), 250);
        if (composited) {
            // Rounded off: the corner pixel is (nearly) see-through, the shadow below shows.
            EXPECT_LT(picture.pixelColor(corner).alpha(), 40);
            EXPECT_GT(picture.pixelColor(room.left() + 100, room.top() + 600 + 8).alpha(), 0);
            // A press on the shadow closes the panel.
            QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(room.left() / 2, room.top() + 300));
            EXPECT_FALSE(host.isVisible());
            EXPECT_FALSE(state->isPopoverVisible());
        } else {
            EXPECT_EQ(picture.pixelColor(corner).alpha(), 255);
            host.hide();
        }
    }
}

// A native window's visual is chosen when it is made, and Qt keeps both the
// native window and the backing store made for its first visual through a
// change of flags or translucency. Each kind of panel (the window, the
// translucent popup, the opaque popup) shows in a native window made for it,
// asking for an alpha channel exactly where the panel is translucent, and the
// window comes back where it stood before the popup.
TEST_F(PopoverHostOnState, EachKindOfPanelShowsInANativeWindowMadeForIt) {
    PopoverHost host(*state, fixedContent, PopoverHost::Presentation::window);
    bool composited = true;
    host.setCompositingProbe([&] { return composited; });
    const auto asksForAlpha = [&] {
        return host.windowHandle() && host.windowHandle()->handle() &&
               host.windowHandle()->requestedFormat().alphaBufferSize() > 0;
    };
    const QRect item(600, 0, 24, 24);
    host.showAsWindow();
    ASSERT_TRUE(host.windowHandle());
    EXPECT_FALSE(asksForAlpha());
    const QPoint place(200, 150);
    host.setGeometry(QRect(place, host.size()));
    const WId windowId = host.winId();

    // The tray comes: the first popup is translucent, in a native window of its own.
    host.setPresentation(PopoverHost::Presentation::popup);
    host.showUnder(item);
    ASSERT_TRUE(host.isVisible());
    EXPECT_TRUE(host.translucent());
    EXPECT_TRUE(asksForAlpha());
    EXPECT_NE(host.winId(), windowId);
    // Closed and opened again, and once the compositor has gone.
    host.close();
    host.showUnder(item);
    EXPECT_TRUE(asksForAlpha());
    host.close();
    composited = false;
    host.showUnder(item);
    EXPECT_FALSE(host.translucent());
    EXPECT_FALSE(asksForAlpha());
    host.close();
    composited = true;
    host.showUnder(item);
    EXPECT_TRUE(asksForAlpha());

    // The tray goes while the panel is open: the window, opaque, where it was.
    host.setPresentation(PopoverHost::Presentation::window);
    host.showAsWindow();
    ASSERT_TRUE(host.isVisible());
    EXPECT_FALSE(asksForAlpha());
    EXPECT_EQ(host.geometry().topLeft(), place);
}

TEST_F(PopoverHostOnState, AWindowWhereThereIsNoTray) {
    PopoverHost host(*state, fixedContent, PopoverHost::Presentation::window);
    EXPECT_FALSE(host.windowFlags().testFlag(Qt::Popup));
    host.showAsWindow();
    EXPECT_TRUE(host.isVisible());
    EXPECT_TRUE(state->isPopoverVisible());
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Kelvane Panel"));
    // A window is closed by its frame, not by Escape.
    QTest::keyClick(&host, Qt::Key_Escape);
    EXPECT_TRUE(host.isVisible());
}

// The outline lies over the whole panel but is masked to what it draws, so a
// turning icon's frame inside the panel does not paint it: everything it
// draws lies inside the mask, and a fan icon's place near the corner does not.
TEST(PopoverOutlineMask, HoldsEveryPixelTheOutlineDrawsAndNothingInside) {
    const QColor sentinel(0, 255, 0);
    struct Case {
        const char* name;
        bool rounded;
        QSize size;
        qreal ratio;
    } cases[] = {
        {"rounded panel", true, QSize(352, 600), 1},
        {"rounded panel at 2x", true, QSize(352, 600), 2},
        {"rounded wide panel at 1.5x", true, QSize(420, 310), 1.5},
        {"square panel", false, QSize(352, 600), 1},
        {"square panel at 2x", false, QSize(352, 600), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(c.size);
        auto* outline = new PopoverOutline(&window);
        outline->setGeometry(QRect(QPoint(0, 0), c.size));
        QImage behind(c.size + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
        behind.fill(QColor(200, 30, 30, 120));
        outline->setLook(c.rounded, behind, QPointF(-20, -14), QColor(0, 0, 0, 200));
        window.show();
        const QRegion drawn = PopoverOutline::drawnRegion(c.size);
        EXPECT_EQ(outline->mask(), drawn);

        outline->clearMask();
        QImage picture((QSizeF(c.size) * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(c.ratio);
        picture.fill(sentinel);
        outline->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        int changed = 0, outside = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixelColor(x, y) == sentinel) continue;
                ++changed;
                const QRect logical(QPoint(static_cast<int>(x / c.ratio), static_cast<int>(y / c.ratio)), QSize(1, 1));
                if (!drawn.intersects(logical)) ++outside;
            }
        }
        EXPECT_GE(changed, 2 * (c.size.width() + c.size.height()) - 4);
        EXPECT_EQ(outside, 0);
        // The header's fan icon, 19 points in from the corner, and the middle.
        EXPECT_FALSE(drawn.intersects(QRect(19, 17, 15, 15)));
        EXPECT_FALSE(drawn.intersects(QRect(QPoint(8, 8), c.size - QSize(16, 16)).adjusted(10, 0, -10, 0)));
    }
}

TEST(KelvaneAppScenes, WithoutATrayThePanelOpensAtStartAndClosingItQuits) {
    StateRig rig;
    KelvaneApp app(appOptions(rig, false));
    EXPECT_EQ(app.statusItem(), nullptr);
    EXPECT_EQ(app.popover().presentation(), PopoverHost::Presentation::window);
    EXPECT_TRUE(app.popover().isVisible());
    EXPECT_TRUE(app.state().isPopoverVisible());
    EXPECT_EQ(app.popover().width(), 352);

    // With the manager window open too, closing the panel ends the event loop.
    app.router().openWindow(WindowRouter::managerID);
    bool closedByPanel = false;
    QTimer::singleShot(0, [&] {
        closedByPanel = true;
        app.popover().close();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        closedByPanel = false;
        QCoreApplication::quit();
    });
    guard.start(30000);
    QApplication::exec();
    EXPECT_TRUE(closedByPanel) << "the event loop kept running";
}

TEST(KelvaneAppScenes, WithATrayTheItemOpensThePanel) {
    StateRig rig;
    KelvaneApp app(appOptions(rig, true));
    ASSERT_NE(app.statusItem(), nullptr);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(app.popover().isVisible());
    EXPECT_FALSE(app.state().isPopoverVisible());
    emit app.statusItem()->clicked();
    EXPECT_TRUE(app.popover().isVisible());
    EXPECT_TRUE(app.state().isPopoverVisible());
    emit app.statusItem()->clicked();
    EXPECT_FALSE(app.popover().isVisible());
    EXPECT_FALSE(app.state().isPopoverVisible());
    // A double click opens the panel and leaves it open.
    emit app.statusItem()->clicked();
    emit app.statusItem()->doubleClicked();
    EXPECT_TRUE(app.popover().isVisible());
    // Closed by a click, reopened by a quick second one.
    emit app.statusItem()->clicked();
    emit app.statusItem()->doubleClicked();
    EXPECT_TRUE(app.popover().isVisible());
}

// Started before the tray (the race at login): the panel is a window until
// a tray comes, then the item's popover; a tray that goes brings the window back.
TEST(KelvaneAppScenes, ATrayThatComesLaterGetsTheItemAndThePanelFollows) {
    StateRig rig;
    KelvaneApp app(appOptions(rig, false));
    ASSERT_TRUE(app.popover().isVisible());
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

    app.setTrayAvailable(true);
    ASSERT_NE(app.statusItem(), nullptr);
    EXPECT_TRUE(app.statusItem()->trayIcon().isVisible());
    EXPECT_EQ(app.popover().presentation(), PopoverHost::Presentation::popup);
    EXPECT_TRUE(app.popover().windowFlags().testFlag(Qt::Popup));
    EXPECT_FALSE(app.popover().isVisible());
    EXPECT_FALSE(app.state().isPopoverVisible());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    emit app.statusItem()->clicked();
    EXPECT_TRUE(app.popover().isVisible());
    EXPECT_TRUE(app.state().isPopoverVisible());

    // The tray goes: the open popover gives way to the panel window.
    MenuBarStatusItem* item = app.statusItem();
    app.setTrayAvailable(false);
    EXPECT_EQ(app.popover().presentation(), PopoverHost::Presentation::window);
    EXPECT_FALSE(app.popover().windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(app.popover().isVisible());
    EXPECT_TRUE(app.state().isPopoverVisible());
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    // And comes back: the same item, the panel hidden until clicked.
    app.setTrayAvailable(true);
    EXPECT_EQ(app.statusItem(), item);
    EXPECT_FALSE(app.popover().isVisible());
    QApplication::setQuitOnLastWindowClosed(true);
}

}  // namespace
}  // namespace kelvane::test
