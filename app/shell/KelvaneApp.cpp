#include "shell/KelvaneApp.hpp"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

#include "manager/ManagerWindowView.hpp"
#include "onboarding/OnboardingWizardView.hpp"
#include "popover/MenuBarView.hpp"
#include "shell/ManagerWindowHost.hpp"
#include "shell/MenuBarStatusItem.hpp"
#include "shell/PopoverHost.hpp"
#include "shell/SingleInstanceLock.hpp"
#include "shell/SpotlightOverlayWindow.hpp"
#include "shell/TourWindowController.hpp"
#include "shell/WindowRouter.hpp"
#include "state/TerminationSignals.hpp"

namespace kelvane {

KelvaneApp::KelvaneApp(Options options, QObject* parent) : QObject(parent) {
    state_ = std::make_unique<AppState>(std::move(options.services));
    router_ = std::make_unique<WindowRouter>();
    router_->addScene(WindowRouter::managerID, [this] { return openManagerWindow(); });
    // Ready before the event loop runs the state's first-run check.
    tour_ = std::make_unique<TourWindowController>(*state_, [this](QWidget* parent) { return makeTourContent(parent); });

    const bool tray = options.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    popover_ = std::make_unique<PopoverHost>(*state_, [this](QWidget* parent) { return makePopoverContent(parent); },
                                             tray ? PopoverHost::Presentation::popup
                                                  : PopoverHost::Presentation::window);
    if (tray) {
        // The application lives in the tray: closing its windows ends nothing.
        QApplication::setQuitOnLastWindowClosed(false);
        statusItem_ = std::make_unique<MenuBarStatusItem>(*state_->menuBarLabelState());
        connect(statusItem_.get(), &MenuBarStatusItem::clicked, this,
                [this] { popover_->toggleUnder(statusItem_->geometry()); });
        // A quick second click reopens a panel the first one closed; it never
        // closes the panel a double click's first click opened.
        connect(statusItem_.get(), &MenuBarStatusItem::doubleClicked, this, [this] {
            if (!popover_->isVisible()) popover_->showUnder(statusItem_->geometry());
        });
        statusItem_->show();
    } else {
        // The panel is the application's window: closing it quits.
        QApplication::setQuitOnLastWindowClosed(true);
        popover_->showAsWindow();
    }
}

KelvaneApp::~KelvaneApp() = default;

int KelvaneApp::run(int argc, char** argv, const std::function<void(KelvaneApp&)>& started) {
    // Before anything reads the fans: two instances would fight over them
    // and over the history file.
    SingleInstanceLock instance(SingleInstanceLock::defaultPath());
    switch (instance.acquire()) {
        case SingleInstanceLock::Result::acquired:
            break;
        case SingleInstanceLock::Result::heldByAnother:
            std::fprintf(stderr, "Kelvane is already running.\n");
            return 1;
        case SingleInstanceLock::Result::failed:
            std::fprintf(stderr, "Kelvane: cannot check for another instance (%s); starting anyway.\n",
                         instance.error().c_str());
            break;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &application,
                     &QCoreApplication::quit);

    int status = 0;
    {
        KelvaneApp kelvane;
        if (started) started(kelvane);
        status = QApplication::exec();
    }
    // The fans are handed back, the history and settings written. A poll
    // stuck in the device was left running: end now rather than wait for it
    // or tear down what it still uses. The kernel releases the instance lock.
    if (AppState::backgroundWorkAbandoned()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

QWidget* KelvaneApp::openManagerWindow() {
    if (!managerWindow_)
        managerWindow_ = std::make_unique<ManagerWindowHost>(
            *state_, [this](QWidget* parent) { return makeManagerContent(parent); });
    managerWindow_->open();
    return managerWindow_.get();
}

// MARK: Content views
// One view per window, each built here with what it needs: the popover's
// MenuBarView and the tour's OnboardingWizardView take the state and the
// window router (their buttons open the manager window through it), the
// manager window's ManagerWindowView the state.

QWidget* KelvaneApp::makePopoverContent(QWidget* parent) {
    return new MenuBarView(*state_, *router_, parent);
}

QWidget* KelvaneApp::makeManagerContent(QWidget* parent) {
    return new ManagerWindowView(*state_, parent);
}

QWidget* KelvaneApp::makeTourContent(QWidget* parent) {
    return new OnboardingWizardView(*state_, *router_, parent);
}

}  // namespace kelvane
