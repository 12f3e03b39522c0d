#pragma once

#include <QImage>
#include <QPoint>

class QWindow;

namespace kelvane {

// Lays a few device pixels straight into a window on the X server, beside
// its backing store: a small frame that changes sixty times a second (a
// turning fan icon) is sent in one request, where the backing store's flush
// would first wait for the server to have read its shared memory (a round
// trip each frame). The caller keeps the backing store's copy of the same
// pixels, so a later flush shows the same. X11 only, 24- and 32-bit
// windows; elsewhere, and for formats other than the backing store's 32-bit
// ones, nothing is put.
namespace WindowPixelPut {

// Whether pixels of `format` (Format_ARGB32_Premultiplied or Format_RGB32)
// can be put into `window` now.
bool available(const QWindow* window, QImage::Format format);

// Puts `pixels` into `window` with their top-left at `at` (device pixels,
// the window's own); the request is sent before the event loop next waits
// (main thread). False when it could not be put.
bool put(const QWindow* window, const QImage& pixels, QPoint at);

}  // namespace WindowPixelPut

}  // namespace kelvane
