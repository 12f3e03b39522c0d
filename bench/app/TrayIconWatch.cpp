/*
 * Watches an X display for a tray icon of a given window class to appear docked in trayer's panel,
 * and times when it did. The constructor connects with a given authority file, finds the panel
 * among every window by its instance name and subscribes to its structure events. waitForDocked
 * then repeatedly lists the panel's subtree and looks at each window's map state, class and
 * geometry in batched requests. It returns once a viewable window of that class lies inside the
 * panel, and sleeps on the connection's socket between looks. State holds the connection, root,
 * panel, watched set and error text that every call shares.
 */
#include "TrayIconWatch.hpp"

#include <poll.h>
#include <stdlib.h>

#include <cstdlib>
#include <set>
#include <vector>

#include <xcb/xcb.h>

namespace kelvane::bench {

namespace {

using Clock = std::chrono::steady_clock;

// xcb replies are allocated with malloc and must be released with free. This deleter lets
// unique_ptr do that on every exit path.
template <typename Reply>
struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// What a look at one window found.
struct Looked {
    // Stays false when the attributes, geometry or translate reply failed, as for a window
    // destroyed between being listed and being looked at.
    bool exists = false;
    bool viewable = false;
    std::string instance, windowClass;
    int x = 0, y = 0, width = 0, height = 0;

    // Edges may touch. A 24×24 window at (10, 0) is inside a 34×24 panel at (0, 0), since 10 + 24
    // = 34.
    bool inside(const Looked& outer) const {
        return x >= outer.x && y >= outer.y && x + width <= outer.x + outer.width && y + height <= outer.y + outer.height;
    }
};

// The children of each of `parents`, all asked at once (one round trip).
std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, const std::vector<xcb_window_t>& parents) {
    // Every request is sent before any reply is read, so the replies for n parents cost one round
    // trip, not n.
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(parents.size());
    for (const xcb_window_t parent : parents) cookies.push_back(xcb_query_tree(connection, parent));
    std::vector<xcb_window_t> children;
    for (const auto cookie : cookies) {
        xcb_generic_error_t* error = nullptr;
        const ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, cookie, &error));
        std::free(error);  // a window gone since it was listed
        if (!tree) continue;
        const xcb_window_t* list = xcb_query_tree_children(tree.get());
        children.insert(children.end(), list, list + xcb_query_tree_children_length(tree.get()));
    }
    return children;
}

// Every window under `top`, level by level (a round trip a level).
std::vector<xcb_window_t> subtree(xcb_connection_t* connection, xcb_window_t top) {
    // Each pass asks for the children of the whole previous level and stops at the first empty
    // level. A tree d levels deep therefore costs d + 1 round trips; a childless top costs one and
    // returns nothing.
    std::vector<xcb_window_t> all;
    for (std::vector<xcb_window_t> level = childrenOf(connection, {top}); !level.empty();
         level = childrenOf(connection, level))
        all.insert(all.end(), level.begin(), level.end());
    return all;
}

// Map state, class and place on the root of each window, all asked at once.
std::vector<Looked> look(xcb_connection_t* connection, xcb_window_t root, const std::vector<xcb_window_t>& windows) {
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t wmClass;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t place;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows)
        cookies.push_back({xcb_get_window_attributes(connection, window),
                           xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                           xcb_get_geometry(connection, window),
                           xcb_translate_coordinates(connection, window, root, 0, 0)});
    std::vector<Looked> looked(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        xcb_generic_error_t* errors[4] = {};
        const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, cookies[i].attributes, &errors[0]));
        const ReplyPtr<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(connection, cookies[i].wmClass, &errors[1]));
        const ReplyPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, cookies[i].geometry, &errors[2]));
        const ReplyPtr<xcb_translate_coordinates_reply_t> place(
            xcb_translate_coordinates_reply(connection, cookies[i].place, &errors[3]));
        // All four error slots are freed before the skip below, so a window that failed leaks none
        // of them.
        for (xcb_generic_error_t* error : errors) std::free(error);
        // A missing WM_CLASS still counts as existing with empty names. Without attributes,
        // geometry or a place, the window keeps exists false.
        if (!attributes || !geometry || !place) continue;
        Looked& window = looked[i];
        window.exists = true;
        window.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // Translating the window's (0, 0) to the root gives its position on the screen. Geometry's
        // own x and y are relative to the parent, so they are not used.
        window.x = place->dst_x;
        window.y = place->dst_y;
        window.width = geometry->width;
        window.height = geometry->height;
        if (wmClass) {
            // "instance\0class\0"
            const char* text = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
            const std::string both(text, static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())));
            const auto end = both.find('\0');
            window.instance = both.substr(0, end);
            // For "xyz\0Xyz\0", end is 3, the next NUL is at 7, and the class is the 7 − 3 − 1 = 3
            // bytes "Xyz". Without a first NUL, the class stays empty.
            if (end != std::string::npos) window.windowClass = both.substr(end + 1, both.find('\0', end + 1) - end - 1);
        }
    }
    return looked;
}

// Structure events report changes to the window itself, and substructure events report its
// children being created, mapped, moved or destroyed. Any change in the panel therefore wakes the
// wait.
constexpr uint32_t kPanelEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

}  // namespace

struct TrayIconWatch::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_window_t panel = 0;
    // The windows under the panel at the last look, whose changes are
    // reported to us.
    std::set<xcb_window_t> watched;
    std::string error;

    // Replaces this client's event mask on the window. The request only leaves when the connection
    // is flushed.
    void watch(xcb_window_t window, uint32_t events) {
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    }
    // Watches the windows new since the last look (an id may come back for
    // a new window once its window is gone).
    void watchOnly(const std::vector<xcb_window_t>& windows) {
        // Windows that have disappeared are dropped from the set without being unsubscribed. Only
        // ids absent from the previous set get a request, so looking again at an unchanged panel
        // sends none.
        std::set<xcb_window_t> now(windows.begin(), windows.end());
        for (const xcb_window_t window : now)
            if (!watched.contains(window)) watch(window, kPanelEvents);
        watched = std::move(now);
    }

    // Drops the events received so far (and the errors of windows gone
    // before they were watched); true when there were any.
    bool drain(bool read) {
        bool any = false;
        // With read, xcb_poll_for_event also reads whatever the socket holds. Without it, only
        // events xcb already queued while reading replies are taken, which lets the caller tell
        // whether replies brought events.
        while (xcb_generic_event_t* event = read ? xcb_poll_for_event(connection) : xcb_poll_for_queued_event(connection)) {
            std::free(event);
            any = true;
        }
        return any;
    }
};

TrayIconWatch::TrayIconWatch(const std::string& display, const std::string& authority) : state_(new State) {
    // libxcb reads the cookie's file from the environment.
    const char* before = std::getenv("XAUTHORITY");
    // The old value is copied first because setenv may overwrite the string that getenv returned.
    const std::string kept = before ? before : "";
    ::setenv("XAUTHORITY", authority.c_str(), 1);
    int screenNumber = 0;
    state_->connection = xcb_connect(display.c_str(), &screenNumber);
    if (before) ::setenv("XAUTHORITY", kept.c_str(), 1);
    else ::unsetenv("XAUTHORITY");
    // xcb_connect returns a connection object even on failure, and the failure shows in its error
    // state. The destructor still disconnects it.
    if (xcb_connection_has_error(state_->connection)) {
        state_->error = "cannot connect to the display " + display;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(state_->connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    state_->root = screens.data->root;
    // Windows made on the root and reparented away from it are reported.
    state_->watch(state_->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);

    // trayer's panel: the viewable window of instance name "panel".
    const std::vector<xcb_window_t> all = subtree(state_->connection, state_->root);
    const std::vector<Looked> looked = look(state_->connection, state_->root, all);
    // The first viewable match in the breadth-first order is taken, so the panel nearest the root
    // wins.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (looked[i].viewable && looked[i].instance == "panel") {
            state_->panel = all[i];
            break;
        }
    }
    if (!state_->panel) {
        state_->error = "no tray panel on the display " + display;
        return;
    }
    state_->watch(state_->panel, kPanelEvents);
    // Sends both subscriptions so they are in place before the first wait.
    xcb_flush(state_->connection);
}

TrayIconWatch::~TrayIconWatch() {
    if (state_->connection) xcb_disconnect(state_->connection);
}

bool TrayIconWatch::ready() const { return state_->error.empty(); }

const std::string& TrayIconWatch::error() const { return state_->error; }

std::optional<TrayIconWatch::Docked> TrayIconWatch::waitForDocked(const std::string& windowClass,
                                                                  std::chrono::milliseconds timeout,
                                                                  const std::function<void()>& seen) {
    if (!ready()) return std::nullopt;
    xcb_connection_t* connection = state_->connection;
    const auto deadline = Clock::now() + timeout;
    // Drops events from before the call, so only later changes can cut a wait short.
    state_->drain(true);
    // missed starts at the call time and then holds the start of the previous look. Docked thus
    // gives the last look that missed the icon, the look that saw it, and when that look's replies
    // arrived.
    for (auto missed = Clock::now(); !xcb_connection_has_error(connection);) {
        const auto asked = Clock::now();
        std::vector<xcb_window_t> windows = subtree(connection, state_->panel);
        // Subscribing before the look means a change made after the listing still produces an
        // event that wakes the wait.
        state_->watchOnly(windows);
        // The panel is looked at last, in the same batch, so its place is as current as its
        // children's and looked.back() is the panel.
        windows.push_back(state_->panel);
        const std::vector<Looked> looked = look(connection, state_->root, windows);
        const auto answered = Clock::now();
        const Looked& panel = looked.back();
        for (std::size_t i = 0; i + 1 < looked.size(); ++i) {
            const Looked& window = looked[i];
            // Every condition must hold. A window one pixel wide or less, or one reaching past the
            // panel's edge, is not counted as docked.
            if (window.exists && window.viewable && window.windowClass == windowClass && window.width > 1 &&
                panel.exists && window.inside(panel)) {
                if (seen) seen();
                return Docked{missed, asked, answered};
            }
        }
        // The deadline is checked only after a complete look. At least one look always happens,
        // and the last may finish up to one look past the timeout.
        if (answered >= deadline) return std::nullopt;
        missed = asked;
        // Sends the subscriptions from watchOnly before waiting.
        xcb_flush(connection);
        // Replies may have brought events along; otherwise wait for one, a millisecond at most.
        if (!state_->drain(false)) {
            // The 1 ms timeout bounds the sleep, so the loop looks again within about a
            // millisecond even when no event arrives; an event only makes it sooner.
            pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&socket, 1, 1);
            state_->drain(true);
        }
    }
    // Reached only once the connection reports an error, which also makes ready() false from then
    // on.
    state_->error = "the X connection broke";
    return std::nullopt;
}

}  // namespace kelvane::bench
