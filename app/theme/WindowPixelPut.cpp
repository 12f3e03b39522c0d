#include "theme/WindowPixelPut.hpp"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QWindow>

#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>

#include <QPointer>
#endif

namespace kelvane::WindowPixelPut {

namespace {

#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
// The backing store's 32-bit formats: blue, green, red and alpha (or an
// unused byte) in memory order, which both 24- and 32-bit windows take.
bool wholeWordPixels(QImage::Format format) {
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
}

// Larger frames go through the backing store: one request stays small.
constexpr qsizetype kMaxBytes = 64 * 1024;

xcb_connection_t* connectionOf(const QWindow* window) {
    if (!window || !window->handle() || !window->isExposed()) return nullptr;
    // Looked up once for each application (each frame asks).
    static const QGuiApplication* application = nullptr;
    static xcb_connection_t* connection = nullptr;
    if (application != qGuiApp) {
        application = qGuiApp;
        auto* x11 = qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")
                        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                        : nullptr;
        connection = x11 ? x11->connection() : nullptr;
    }
    return connection;
}

// Whether the server takes a depth's pixels as QImage holds them: 32 bits
// each in this machine's byte order, red, green and blue in its bytes 2, 1
// and 0 for every visual of the depth (the backing store swaps them itself
// for other visuals, in a copy).
bool sameLayout(xcb_connection_t* connection, int depth) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian) return false;
    bool wholeWords = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) wholeWords = it.data->bits_per_pixel == 32 && it.data->scanline_pad <= 32;
    if (!wholeWords) return false;
    bool anyVisual = false;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screen.data); depths.rem; xcb_depth_next(&depths)) {
            if (depths.data->depth != depth) continue;
            for (auto visual = xcb_depth_visuals_iterator(depths.data); visual.rem; xcb_visualtype_next(&visual)) {
                if (visual.data->red_mask != 0xff0000 || visual.data->green_mask != 0xff00 ||
                    visual.data->blue_mask != 0xff)
                    return false;
                anyVisual = true;
            }
        }
    }
    return anyVisual;
}

// One graphics context for each depth, made on the first window of that
// depth (it serves every drawable of the depth); the server frees them with
// the connection.
struct Context {
    xcb_connection_t* connection = nullptr;
    bool layoutChecked = false, layoutMatches = false;
    xcb_gcontext_t gc = 0;
};

// The puts of one pass of events leave in one write, as the event loop is
// about to wait (three turning icons: one write a frame, not three).
void sendBeforeWaiting(xcb_connection_t* connection) {
    static QPointer<QAbstractEventDispatcher> watched;
    static xcb_connection_t* pending = nullptr;
    if (!pending) {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher) {
            xcb_flush(connection);
            return;
        }
        if (watched != dispatcher) {
            watched = dispatcher;
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] {
                if (pending) xcb_flush(pending);
                pending = nullptr;
            });
        }
    } else if (pending != connection) {
        xcb_flush(pending);
    }
    pending = connection;
}

// The window's depth on the server (asked once for each window).
int depthOf(xcb_connection_t* connection, xcb_window_t window) {
    static xcb_connection_t* asked = nullptr;
    static std::map<xcb_window_t, int> depths;
    if (asked != connection) {
        asked = connection;
        depths.clear();
    }
    const auto known = depths.find(window);
    if (known != depths.end()) return known->second;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const int depth = geometry ? geometry->depth : 0;
    free(geometry);
    depths.emplace(window, depth);
    return depth;
}

Context& contextFor(xcb_connection_t* connection, int depth) {
    static std::map<int, Context> contexts;
    Context& context = contexts[depth];
    if (context.connection != connection) context = Context{connection};
    if (!context.layoutChecked) {
        context.layoutChecked = true;
        context.layoutMatches = sameLayout(connection, depth);
    }
    return context;
}
#endif

}  // namespace

bool available(const QWindow* window, QImage::Format format) {
#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
    xcb_connection_t* connection = wholeWordPixels(format) ? connectionOf(window) : nullptr;
    if (!connection) return false;
    const int depth = depthOf(connection, static_cast<xcb_window_t>(window->winId()));
    return (depth == 24 || depth == 32) && contextFor(connection, depth).layoutMatches;
#else
    (void)window;
    (void)format;
    return false;
#endif
}

bool put(const QWindow* window, const QImage& pixels, QPoint at) {
#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
    if (!wholeWordPixels(pixels.format()) || pixels.isNull() || pixels.sizeInBytes() > kMaxBytes ||
        pixels.bytesPerLine() != pixels.width() * 4)
        return false;
    xcb_connection_t* connection = connectionOf(window);
    if (!connection) return false;
    const auto drawable = static_cast<xcb_drawable_t>(window->winId());
    const int depth = depthOf(connection, drawable);
    if (depth != 24 && depth != 32) return false;
    Context& context = contextFor(connection, depth);
    if (!context.layoutMatches) return false;
    if (!context.gc) {
        context.gc = xcb_generate_id(connection);
        const uint32_t noExposures = 0;
        xcb_create_gc(connection, context.gc, drawable, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, context.gc, static_cast<uint16_t>(pixels.width()),
                  static_cast<uint16_t>(pixels.height()), static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()),
                  0, static_cast<uint8_t>(depth), static_cast<uint32_t>(pixels.sizeInBytes()), pixels.constBits());
    sendBeforeWaiting(connection);
    return true;
#else
    (void)window;
    (void)pixels;
    (void)at;
    return false;
#endif
}

}  // namespace kelvane::WindowPixelPut
