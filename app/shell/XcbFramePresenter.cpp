/*
 * Draws small frames straight into a QWindow's X window with a put-image request, so the caller
 * can keep its backing store for everything else. present() returns false whenever it cannot, and
 * the caller then draws the usual way. A Surface per QWindow caches the X window id and its depth,
 * and is dropped by the event filter when the native surface is about to go. A DepthContext per
 * depth caches whether the server's pixel layout matches QImage's and a graphics context made on
 * first use. With an event dispatcher, requests are flushed once, just before the event loop
 * waits.
 */
#include "shell/XcbFramePresenter.hpp"

#include <cstdlib>

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace kelvane {

namespace {

#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
// Larger frames go through the backing store: one request stays small.
constexpr qsizetype kMaxFrameBytes = 64 * 1024;

// Whether the server takes a depth's pixels as QImage holds them: 32 bits
// each in this machine's byte order, red, green and blue in its bytes 2, 1
// and 0 for every visual of the depth (the backing store swaps them itself
// for other visuals, in a copy).
bool sameLayout(xcb_connection_t* connection, int depth) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    // The server's image byte order must match this machine's, or every 32-bit pixel would arrive
    // with its bytes reversed.
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian) return false;
    bool wholeWords = false;
    // The last pixmap format listed for the depth decides, and a depth with no format listed
    // fails.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) wholeWords = it.data->bits_per_pixel == 32 && it.data->scanline_pad <= 32;
    if (!wholeWords) return false;
    bool anyVisual = false;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screen.data); depths.rem; xcb_depth_next(&depths)) {
            if (depths.data->depth != depth) continue;
            for (auto visual = xcb_depth_visuals_iterator(depths.data); visual.rem; xcb_visualtype_next(&visual)) {
                // One visual of the depth with other masks rules out the whole depth; with no
                // screen allowing it, anyVisual stays false.
                if (visual.data->red_mask != 0xff0000 || visual.data->green_mask != 0xff00 ||
                    visual.data->blue_mask != 0xff)
                    return false;
                anyVisual = true;
            }
        }
    }
    return anyVisual;
}

int depthOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    // A failed reply gives depth 0, which present() refuses.
    const int depth = geometry ? geometry->depth : 0;
    std::free(geometry);
    return depth;
}
#endif

}  // namespace

std::unique_ptr<XcbFramePresenter> XcbFramePresenter::forThisDisplay() {
#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
    // Without an X11 connection there is nothing to present to, and the caller keeps the backing
    // store.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    return std::unique_ptr<XcbFramePresenter>(new XcbFramePresenter(connection));
#else
    return nullptr;
#endif
}

XcbFramePresenter::XcbFramePresenter(xcb_connection_t* connection) : connection_(connection) {
#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
    // The puts of one pass of events leave together (three turning icons:
    // one write a frame, not three).
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        flushesBeforeWaiting_ = true;
        // Runs each time the loop is about to wait, so one flush sends every put queued in that
        // pass.
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (pending_) xcb_flush(connection_);
            pending_ = false;
        });
    }
#endif
}

XcbFramePresenter::~XcbFramePresenter() {
    // Windows still recorded would otherwise keep sending events to a destroyed filter.
    for (const auto& [window, surface] : surfaces_) window->removeEventFilter(this);
}

XcbFramePresenter::DepthContext& XcbFramePresenter::contextFor(int depth) {
    const auto known = contexts_.find(depth);
    if (known != contexts_.end()) return known->second;
    // The layout is checked once per depth; the graphics context is made later, in present().
    DepthContext& context = contexts_[depth];
#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
    context.layoutMatches = sameLayout(connection_, depth);
#endif
    return context;
}

void XcbFramePresenter::forget(QObject* window) {
    // erase() returns how many entries it removed, so only a recorded window loses the filter, and
    // a second call does nothing.
    if (surfaces_.erase(window)) window->removeEventFilter(this);
}

bool XcbFramePresenter::eventFilter(QObject* watched, QEvent* event) {
    // The native window goes: the next one may be another X window, of another depth.
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        forget(watched);
    return QObject::eventFilter(watched, event);
}

bool XcbFramePresenter::present(QWindow& window, const QImage& pixels, QPoint at) {
#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
    // The frame must be packed rows of premultiplied ARGB within the size limit: a 128 × 128 frame
    // is exactly 65,536 bytes and passes, a 128 × 129 one goes through the backing store.
    if (pixels.format() != QImage::Format_ARGB32_Premultiplied || pixels.isNull() ||
        pixels.sizeInBytes() > kMaxFrameBytes || pixels.bytesPerLine() != pixels.width() * 4)
        return false;
    // With no native window yet, or one not shown, there is nothing to draw into.
    if (!window.handle() || !window.isExposed()) return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    auto known = surfaces_.find(&window);
    if (known == surfaces_.end()) {
        // Forgotten with its surface, which a window's end takes too.
        known = surfaces_.emplace(&window, Surface{}).first;
        window.installEventFilter(this);
    }
    Surface& surface = known->second;
    // A recreated native window has a new id, so its depth is asked again.
    if (surface.id != id) surface = Surface{id, depthOf(connection_, id)};
    if (surface.depth != 24 && surface.depth != 32) return false;
    DepthContext& context = contextFor(surface.depth);
    if (!context.layoutMatches) return false;
    // Made once per depth on the first window of that depth; exposures are off, so the copy raises
    // no GraphicsExpose events.
    if (!context.gc) {
        context.gc = xcb_generate_id(connection_);
        const uint32_t noExposures = 0;
        xcb_create_gc(connection_, context.gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, id, context.gc, static_cast<uint16_t>(pixels.width()),
                  static_cast<uint16_t>(pixels.height()), static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()),
                  0, static_cast<uint8_t>(surface.depth), static_cast<uint32_t>(pixels.sizeInBytes()),
                  pixels.constBits());
    // Without a dispatcher no aboutToBlock comes, so the request is flushed at once.
    if (flushesBeforeWaiting_)
        pending_ = true;
    else
        xcb_flush(connection_);
    return true;
#else
    (void)window;
    (void)pixels;
    (void)at;
    return false;
#endif
}

}  // namespace kelvane
