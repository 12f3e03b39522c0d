// Turning fan icons on a real X display (in this process, on the session's
// display): the frames put straight into the window show on the server and
// in the backing store what a paint would; an icon partly covered by another
// widget or clipped by its parent is painted as before, never drawn over
// what covers it or outside its parent.
#include <stdlib.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QPainter>
#include <QVariantAnimation>
#include <QWindow>
#include <gtest/gtest.h>

#include "desktop/DesktopSession.hpp"
#include "theme/FanBladeFrames.hpp"
#include "theme/SpinningFanIcon.hpp"

namespace kelvane {
namespace {

using test::DesktopSession;

// A surface of one colour.
class PlainSurface : public QWidget {
public:
    explicit PlainSurface(QColor colour, QWidget* parent = nullptr) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

void spinFor(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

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

// The icon's pixels as a paint makes them: a picture of the blades over the plain ground.
QImage expectedFrame(QSize size, QColor ground, QColor colour, double degrees, QImage::Format format) {
    QImage blades(size, QImage::Format_ARGB32_Premultiplied);
    blades.fill(Qt::transparent);
    QPainter painter(&blades);
    painter.translate(QPointF(size.width() / 2.0, size.height() / 2.0));
    FanBladeFrames::drawBlades(painter, 20, colour, FanBladeFrames::quantised(degrees));
    painter.end();
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(ground);
    QPainter(&expected).drawImage(0, 0, blades);
    return expected.convertToFormat(format);
}

enum class Over { nothing, sibling, clippedByParent };

struct Case {
    const char* name;
    bool translucent;
    Over over;
};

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

    const QColor ground(40, 90, 200), cover(200, 60, 40), colour(255, 214, 10);
    const Case cases[] = {
        {"opaque window", false, Over::nothing},
        {"translucent window", true, Over::nothing},
        {"a sibling over the icon", true, Over::sibling},
        {"clipped by its parent", false, Over::clippedByParent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainSurface window(ground);
        window.setWindowTitle(QStringLiteral("Fan icon test"));
        window.setAttribute(Qt::WA_TranslucentBackground, c.translucent);
        window.resize(80, 60);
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
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            QCoreApplication::processEvents();
            return window.windowHandle() && window.windowHandle()->isExposed();
        }));
        // Painted with the window, then turning a while.
        spinFor(std::chrono::milliseconds(400));
        const QRect device(icon->mapTo(&window, QPoint(0, 0)), icon->size());
        const QImage::Format format = c.translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;

        if (c.over != Over::sibling) {
            EXPECT_GT(icon->framesPut(), 10);
            for (int time = 16; time < 400; time += 37) {
                // A frame put, then what the server and the backing store hold (no event between).
                icon->spinAnimation()->setCurrentTime(time);
                const double angle = icon->rotationAngle();
                ASSERT_GT(angle, 0);
                // The part its parent shows: the top 20 rows when clipped.
                const QRect shown(0, 0, 30, c.over == Over::clippedByParent ? 20 : 30);
                const QImage expected =
                    expectedFrame(device.size(), ground, colour, angle, format).copy(shown);
                EXPECT_EQ(serverPixels(window, shown.translated(device.topLeft())).convertToFormat(format), expected)
                    << angle;
                EXPECT_EQ(storePixels(window, shown.translated(device.topLeft()), format), expected) << angle;
            }
        } else {
            EXPECT_EQ(icon->framesPut(), 0);
            EXPECT_GT(icon->framesFromPictures(), 10) << "the icon did not turn";
        }
        if (c.over != Over::nothing) {
            // What covers the icon, or lies outside its parent, shows as it is.
            const QRect outside = c.over == Over::sibling ? sibling->geometry() : QRect(20, 30, 30, 10);
            QImage plain(outside.size(), QImage::Format_ARGB32_Premultiplied);
            plain.fill(c.over == Over::sibling ? cover : ground);
            EXPECT_EQ(serverPixels(window, outside).convertToFormat(format), plain.convertToFormat(format));
            EXPECT_EQ(storePixels(window, outside, format), plain.convertToFormat(format));
        }
    }
}

}  // namespace
}  // namespace kelvane
