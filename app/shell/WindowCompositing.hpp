#pragma once

namespace kelvane {

// Whether the desktop composites windows now, so a translucent window shows
// what lies under it (rounded corners, soft shadows). On X11 that is while a
// compositing manager holds the screen's _NET_WM_CM_S<n> selection; other
// platforms always composite.
namespace WindowCompositing {

bool active();

}  // namespace WindowCompositing

}  // namespace kelvane
