#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QSize>

#include "shell/HostWindow.hpp"
#include "state/AppState.hpp"

class QWidget;

namespace kelvane {

class ManagerWindowHost;
class MenuBarStatusItem;
class PopoverHost;
class SystemTrayWatcher;
class TourWindowController;
class WindowRouter;
class XcbFramePresenter;

// The application: the one AppState of the process, created here and kept
// for its whole life, and the scenes around it:
// - the menu-bar item (a system tray icon drawing the status label) whose
//   click opens the popover panel under it; while no system tray exists,
//   the panel is an ordinary window instead (shown at start, and whenever
//   the tray goes away), and closing it quits. A tray that comes later
//   gets the item, and the panel becomes its popover again;
// - the manager window scene "manager", opened through the window router;
// - the tour window, following AppState's presentations.
//
// Each window's content view is built by one factory in KelvaneApp.cpp; a
// view that does not exist yet is an empty widget of its window's size.
//
// With a tray the icon comes first: the panel (whose first build loads its
// fonts) is built and the history file read once the icon shows, or at the
// first click if that comes sooner.
// Needs a QApplication. The application ends through the popover's quit
// control or a termination signal, both quitting the event loop, which runs
// AppState's restore.
class KelvaneApp final : public QObject {
    Q_OBJECT

public:
    struct Options {
        AppStateServices services;
        // Whether a system tray exists at start, and then only through
        // setTrayAvailable(); unset asks the platform and follows it.
        std::optional<bool> trayAvailable;
    };

    explicit KelvaneApp(Options options = {}, QObject* parent = nullptr);
    ~KelvaneApp() override;

    // The process: takes the user's single-instance lock (a second start
    // brings the running one forward, then exits with 1 and a one-line
    // message), runs a QApplication with one
    // KelvaneApp until it quits (termination signals quit it too), calls
    // `started` once the application is built, and returns the exit status.
    static int run(int argc, char** argv, const std::function<void(KelvaneApp&)>& started = {});

    AppState& state() const { return *state_; }
    WindowRouter& router() const { return *router_; }
    // Built on first use.
    PopoverHost& popover();
    // Null until a system tray first exists.
    MenuBarStatusItem* statusItem() const { return statusItem_.get(); }
    bool trayAvailable() const { return trayAvailable_; }

    // A system tray appeared (the item docks there and the panel becomes
    // its popover) or went away (the panel shows as a window).
    void setTrayAvailable(bool available);
    // What a second start asks for: an open manager window comes to the
    // front (restored when minimised); else the panel opens under the item,
    // or, with no tray, the panel window shows and comes to the front.
    void bringForward();
    // Null until the manager window first opens.
    ManagerWindowHost* managerWindow() const { return managerWindow_.get(); }
    TourWindowController& tour() const { return *tour_; }

private:
    // The content views, one per window.
    QWidget* makePopoverContent(QWidget* parent);
    QWidget* makeManagerContent(QWidget* parent);
    QWidget* makeTourContent(QWidget* parent);

    QWidget* openManagerWindow();
    void createStatusItem();
    // Calls `work` once the tray shows the icon (or after a while without).
    void afterIconShows(std::function<void()> work);

    // Where the turning fan icons of the panel and the manager window show
    // their frames without a paint (X11), handed to those windows; declared
    // first, it outlives them.
    std::unique_ptr<XcbFramePresenter> framePresenter_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<WindowRouter> router_;
    std::unique_ptr<PopoverHost> popover_;
    std::unique_ptr<MenuBarStatusItem> statusItem_;
    std::unique_ptr<ManagerWindowHost> managerWindow_;
    std::unique_ptr<TourWindowController> tour_;
    SystemTrayWatcher* trayWatcher_ = nullptr;
    bool trayAvailable_ = false;
};

}  // namespace kelvane
