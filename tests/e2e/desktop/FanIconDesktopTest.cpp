// Turning fan icons on a real X display (in this process, on the session's
// display): the frames the X11 presenter puts straight into the window show
// on the server what a paint would, also in a native window made anew with
// another visual; the window's backing store, which the frames leave alone,
// is brought up to date before the window shows from it (an expose) and
// when the icon comes to rest. An icon partly covered by another widget or
// clipped by its parent is painted as before, never drawn over what covers
// it or outside its parent.
#include <stdlib.h>

#include <xcb/xcb.h>

#include <cstring>
#include <functional>
#include <memory>

#include <QApplication>
#include <QBackingStore>
#include <QExposeEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWindow>
#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "desktop/DesktopSession.hpp"
#include "shell/XcbFramePresenter.hpp"
#include "theme/FramePresenter.hpp"
#include "theme/FanBladeFrames.hpp"
#include "theme/SpinningFanIcon.hpp"

namespace kelvane {
namespace {

using test::DesktopSession;
using test::waitUntil;

// A surface of one colour.
class PlainSurface : public QWidget {
public:
    explicit PlainSurface(QColor colour, QWidget* parent = nullptr) : QWidget(parent), colour_(colour) {}
    // Its native window goes; the next show makes one for its attributes then.
    using QWidget::destroy;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// What the X server holds for `rect` of `window` (device pixels), as 32-bit pixels.
QImage serverPixels(const QWidget& window, QRect rect) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(window.winId()),
                      static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                      static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()), ~0u),
        nullptr);
    if (!reply) return {};
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    const auto* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    if (length == image.sizeInBytes()) std::memcpy(image.bits(), data, static_cast<std::size_t>(length));
    else image = QImage();
    const bool withAlpha = reply->depth == 32;
    free(reply);
    // A window without alpha: the fourth byte means nothing.
    return withAlpha ? image : image.convertToFormat(QImage::Format_RGB32);
}

QImage storePixels(QWidget& window, QRect rect, QImage::Format format) {
    return static_cast<QImage*>(window.backingStore()->paintDevice())->copy(rect).convertToFormat(format);
}

// The icon's pixels as a paint makes them: turning, a picture of the blades
// at the nearest whole degree over the plain ground; still, the blades drawn
// at their exact angle on the ground.
QImage expectedFrame(QSize size, QColor ground, QColor colour, double degrees, QImage::Format format,
                     bool still = false) {
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(ground);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    if (still) {
        QPainter painter(&expected);
        painter.translate(centre);
        FanBladeFrames::drawBlades(painter, 20, colour, degrees);
        painter.end();
        return expected.convertToFormat(format);
    }
    QImage blades(size, QImage::Format_ARGB32_Premultiplied);
    blades.fill(Qt::transparent);
    QPainter painter(&blades);
    painter.translate(centre);
    FanBladeFrames::drawBlades(painter, 20, colour, FanBladeFrames::quantised(degrees));
    painter.end();
    QPainter(&expected).drawImage(0, 0, blades);
    return expected.convertToFormat(format);
}

// Says how two pictures differ, for a failure's message.
std::string difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = QStringLiteral("(%1, %2): %3 not %4")
                            .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16).toStdString();
    return std::to_string(count) + " pixels differ, first " + first;
}

enum class Over { nothing, sibling, clippedByParent };

struct Case {
    const char* name;
    bool translucent;
    Over over;
    // First shown with the other visual, its native window then made anew.
    bool remade = false;
};

bool exposed(QWidget& window) {
    return waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
}

TEST(FanIconOnDesktop, FramesPutIntoTheWindowShowWhatAPaintWould) {
    DesktopSession::Options options;
    options.tray = false;
    options.device = false;
    options.daemon = false;
    KELVANE_DESKTOP_SESSION(session, options);
    for (const auto& [name, value] : session.environment()) ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char program[] = "fan-icon-desktop-test";
    char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    // A scale factor of 1: the icon's pixels are its points.
    ASSERT_EQ(qApp->devicePixelRatio(), 1.0);
    const std::unique_ptr<XcbFramePresenter> presenter = XcbFramePresenter::forThisDisplay();
    ASSERT_TRUE(presenter);

    const QColor ground(40, 90, 200), cover(200, 60, 40), colour(255, 214, 10);
    const Case cases[] = {
        {"opaque window", false, Over::nothing},
        {"translucent window", true, Over::nothing},
        {"translucent window made anew from an opaque one", true, Over::nothing, true},
        {"opaque window made anew from a translucent one", false, Over::nothing, true},
        {"a sibling over the icon", true, Over::sibling},
        {"clipped by its parent", false, Over::clippedByParent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainSurface window(ground);
        window.setWindowTitle(QStringLiteral("Fan icon test"));
        window.setAttribute(Qt::WA_TranslucentBackground, c.remade ? !c.translucent : c.translucent);
        window.resize(80, 60);
        FramePresenter::handTo(window, presenter.get());
        // The icon's parent: the window, or a holder showing its top 20 of 30 rows.
        QWidget* parent = &window;
        if (c.over == Over::clippedByParent) {
            parent = new QWidget(&window);
            parent->setGeometry(20, 10, 30, 20);
        }
        auto* icon = new SpinningFanIcon(3000, colour, 20, true, parent);
        icon->setGeometry(parent == &window ? QRect(20, 10, 30, 30) : QRect(0, 0, 30, 30));
        PlainSurface* sibling = nullptr;
        if (c.over == Over::sibling) {
            sibling = new PlainSurface(cover, &window);
            sibling->setGeometry(35, 25, 30, 30);  // over the icon's lower right quarter
            sibling->raise();
        }
        window.show();
        ASSERT_TRUE(exposed(window));
        if (c.remade) {
            // Frames shown in the first native window, its depth known to the presenter.
            ASSERT_TRUE(waitUntil([&] { return icon->framesPut() > 0; }));
            window.hide();
            window.setAttribute(Qt::WA_TranslucentBackground, c.translucent);
            window.destroy();
            window.show();
            ASSERT_TRUE(exposed(window));
        }
        // Painted with the window, then turning a while: more than ten frames.
        const int putBefore = icon->framesPut();
        const int paintedBefore = icon->framesFromPictures();
        const auto turnedAWhile = [&](const std::function<int()>& frames) {
            return waitUntil([&] { return frames() > 10; });
        };
        const QRect device(icon->mapTo(&window, QPoint(0, 0)), icon->size());
        const QImage::Format format = c.translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        // The part its parent shows: the top 20 rows when clipped.
        const QRect shown(0, 0, 30, c.over == Over::clippedByParent ? 20 : 30);
        const auto expected = [&](double degrees, bool still = false) {
            return expectedFrame(device.size(), ground, colour, degrees, format, still).copy(shown);
        };

        if (c.over != Over::sibling) {
            EXPECT_TRUE(turnedAWhile([&] { return icon->framesPut() - putBefore; }))
                << icon->framesPut() - putBefore << " frames put";
            for (int time = 16; time < 400; time += 37) {
                // A frame put, then what the server holds (no event between).
                icon->spinAnimation()->setCurrentTime(time);
                const double angle = icon->rotationAngle();
                ASSERT_GT(angle, 0);
                EXPECT_EQ(serverPixels(window, shown.translated(device.topLeft())).convertToFormat(format),
                          expected(angle))
                    << angle;
            }
            // Held there, the window shows its backing store again (an
            // expose): the blades shown stay at the held angle (drawn exactly, held).
            icon->spinAnimation()->pause();
            const double held = icon->rotationAngle();
            QExposeEvent expose(QRegion(QRect(QPoint(0, 0), window.size())));
            QCoreApplication::sendEvent(window.windowHandle(), &expose);
            const QImage server =
                serverPixels(window, shown.translated(device.topLeft())).convertToFormat(format);
            EXPECT_EQ(server, expected(held, true)) << held << ": " << difference(server, expected(held, true));
            const QImage store = storePixels(window, shown.translated(device.topLeft()), format);
            EXPECT_EQ(store, expected(held, true)) << held << ": " << difference(store, expected(held, true));
        } else {
            EXPECT_TRUE(turnedAWhile([&] { return icon->framesFromPictures() - paintedBefore; }))
                << "the icon did not turn";
            EXPECT_EQ(icon->framesPut(), 0);
        }
        if (c.over != Over::nothing) {
            // What covers the icon, or lies outside its parent, shows as it is.
            const QRect outside = c.over == Over::sibling ? sibling->geometry() : QRect(20, 30, 30, 10);
            QImage plain(outside.size(), QImage::Format_ARGB32_Premultiplied);
            plain.fill(c.over == Over::sibling ? cover : ground);
            EXPECT_EQ(serverPixels(window, outside).convertToFormat(format), plain.convertToFormat(format));
            EXPECT_EQ(storePixels(window, outside, format), plain.convertToFormat(format));
        }
        // At rest, the server and the backing store hold the blades unturned.
        icon->setIsAnimating(false);
        ASSERT_TRUE(waitUntil([&] {
            return icon->stopAnimation()->state() == QAbstractAnimation::Stopped && icon->rotationAngle() == 0;
        }));
        // (Above the sibling, which covers the icon from its 15th row.)
        const QRect uncovered = c.over == Over::sibling ? QRect(0, 0, 30, 15) : shown;
        const QImage resting = expectedFrame(device.size(), ground, colour, 0, format, true).copy(uncovered);
        // The last frame's paint is posted: wait for it to reach the server.
        waitUntil([&] {
            return serverPixels(window, uncovered.translated(device.topLeft())).convertToFormat(format) == resting &&
                   storePixels(window, uncovered.translated(device.topLeft()), format) == resting;
        });
        const QImage server = serverPixels(window, uncovered.translated(device.topLeft())).convertToFormat(format);
        EXPECT_EQ(server, resting) << difference(server, resting);
        const QImage store = storePixels(window, uncovered.translated(device.topLeft()), format);
        EXPECT_EQ(store, resting) << difference(store, resting);
    }
}

}  // namespace
}  // namespace kelvane
