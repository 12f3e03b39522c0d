/*
 * Asks the X server whether a compositing manager runs, by interning the _NET_WM_CM_S0 atom and
 * then asking for the owner of that selection. Off X11, or when built without XCB, it answers
 * true; a missing connection or a failed reply answers false.
 */
#include "shell/WindowCompositing.hpp"

#include <cstdlib>
#include <string>

#include <QGuiApplication>

#if defined(KELVANE_HAS_XCB)
#include <xcb/xcb.h>
#endif

namespace kelvane::WindowCompositing {

bool active() {
#if defined(KELVANE_HAS_XCB) && QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // A platform other than X11 gives no X11 interface, and is taken as compositing.
    if (!x11) return true;
    xcb_connection_t* connection = x11->connection();
    if (!connection) return false;
    // The default screen's number is the display's: a single-screen X
    // display (Xvfb, and most desktops) has screen 0.
    const std::string name = "_NET_WM_CM_S0";
    // Only if it exists: an atom no client ever made comes back as XCB_ATOM_NONE, so no manager
    // holds it.
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str());
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return false;
    const bool held = owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return held;
#else
    return true;
#endif
}

}  // namespace kelvane::WindowCompositing
