#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelvane::bench {

// Watches the system tray of an X display (trayer's panel) through an X
// connection of its own for a window of one class docked in it: viewable,
// wider than a pixel and inside the panel, as the desktop tests' icon wait
// sees it, but without a tool started for each look (xdotool costs some
// 50 ms a look). The panel's windows are looked at each time the server
// reports a change among them or on the root (a window made, reparented,
// mapped, moved or resized), and every millisecond besides, for a change in
// a window made since the last look and not yet watched.
class TrayIconWatch {
public:
    // Connects to `display` (":N") with the cookie in the file `authority`
    // and finds the tray's panel; ready() says whether both went well.
    TrayIconWatch(const std::string& display, const std::string& authority);
    ~TrayIconWatch();
    TrayIconWatch(const TrayIconWatch&) = delete;
    TrayIconWatch& operator=(const TrayIconWatch&) = delete;

    bool ready() const;
    // Why it is not ready.
    const std::string& error() const;

    // When a docked window was seen: in the replies of a look asked for at
    // `asked` and answered at `answered`. The look before it, asked at
    // `missed`, found none docked, so it docked after `missed` (nearly: the
    // server answers the questions of one look in turn) and by `answered`.
    struct Docked {
        std::chrono::steady_clock::time_point missed, asked, answered;
    };
    // Waits until a window whose class is `windowClass` is docked, or
    // nothing at the time-out. `seen` runs right when the look that found
    // it is answered, before anything else is asked of the server.
    std::optional<Docked> waitForDocked(const std::string& windowClass, std::chrono::milliseconds timeout,
                                        const std::function<void()>& seen = {});

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kelvane::bench
