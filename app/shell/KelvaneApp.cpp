#include "shell/KelvaneApp.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "manager/ManagerWindowView.hpp"
#include "onboarding/OnboardingWizardView.hpp"
#include "popover/MenuBarView.hpp"
#include "shell/InstanceActivation.hpp"
#include "shell/ManagerWindowHost.hpp"
#include "shell/MenuBarStatusItem.hpp"
#include "shell/PopoverHost.hpp"
#include "shell/SingleInstanceLock.hpp"
#include "shell/SpotlightOverlayWindow.hpp"
#include "shell/SystemTrayWatcher.hpp"
#include "shell/TourWindowController.hpp"
#include "shell/XcbFramePresenter.hpp"
#include "state/TerminationSignals.hpp"
#include "state/WindowRouter.hpp"
#include "text/QtTranslations.hpp"
#include "theme/KelvToolTipPresenter.hpp"
#include "theme/FramePresenter.hpp"

namespace kelvane {

namespace {

// How often, and how long at most, the icon's docking is looked for.
constexpr auto kIconCheckInterval = std::chrono::milliseconds(10);
constexpr int kIconChecks = 100;

}  // namespace

KelvaneApp::KelvaneApp(Options options, QObject* parent) : QObject(parent) {
    framePresenter_ = XcbFramePresenter::forThisDisplay();
    // Read once the application shows, below.
    options.services.loadHistoryAtStart = false;
    state_ = std::make_unique<AppState>(std::move(options.services));
    // Qt's own dialogs (the colour picker) speak the interface's language.
    auto* qtTexts = new QtTranslations(this);
    qtTexts->use(state_->language());
    connect(state_.get(), &AppState::languageChanged, qtTexts, [this, qtTexts] { qtTexts->use(state_->language()); });
    router_ = std::make_unique<WindowRouter>();
    router_->addScene(WindowRouter::managerID, [this] { return openManagerWindow(); });
    // Ready before the event loop runs the state's first-run check.
    tour_ = std::make_unique<TourWindowController>(*state_, [this](QWidget* parent) { return makeTourContent(parent); });

    if (!options.trayAvailable) {
        trayWatcher_ = new SystemTrayWatcher(this);
        connect(trayWatcher_, &SystemTrayWatcher::availableChanged, this, &KelvaneApp::setTrayAvailable);
    }
    trayAvailable_ = options.trayAvailable.value_or(trayWatcher_ ? trayWatcher_->available() : false);
    if (trayAvailable_) {
        // The application lives in the tray: closing its windows ends nothing.
        QApplication::setQuitOnLastWindowClosed(false);
        createStatusItem();
        afterIconShows([this] {
            popover();
            state_->loadHistoryFile();
        });
    } else {
        // The panel is the application's window: closing it quits.
        QApplication::setQuitOnLastWindowClosed(true);
        popover().showAsWindow();
        QTimer::singleShot(0, this, [this] { state_->loadHistoryFile(); });
    }
}

PopoverHost& KelvaneApp::popover() {
    if (!popover_) {
        popover_ = std::make_unique<PopoverHost>(
            *state_, [this](QWidget* parent) { return makePopoverContent(parent); },
            trayAvailable_ ? PopoverHost::Presentation::popup : PopoverHost::Presentation::window);
        FramePresenter::handTo(*popover_, framePresenter_.get());
    }
    return *popover_;
}

void KelvaneApp::afterIconShows(std::function<void()> work) {
    auto* check = new QTimer(this);
    check->setInterval(kIconCheckInterval);
    connect(check, &QTimer::timeout, this, [this, check, work = std::move(work), checks = 0]() mutable {
        if (statusItem_ && statusItem_->geometry().width() <= 1 && ++checks < kIconChecks) return;
        check->stop();
        check->deleteLater();
        work();
    });
    check->start();
}

void KelvaneApp::createStatusItem() {
    statusItem_ = std::make_unique<MenuBarStatusItem>(*state_->menuBarLabelState());
    connect(statusItem_.get(), &MenuBarStatusItem::clicked, this,
            [this] { popover().toggleUnder(statusItem_->geometry()); });
    // A quick second click reopens a panel the first one closed; it never
    // closes the panel a double click's first click opened.
    connect(statusItem_.get(), &MenuBarStatusItem::doubleClicked, this, [this] {
        if (!popover().isVisible()) popover().showUnder(statusItem_->geometry());
    });
    statusItem_->show();
}

void KelvaneApp::bringForward() {
    // An open manager window (minimised or behind others) is what the person
    // comes back to.
    if (managerWindow_ && managerWindow_->isVisible()) {
        router_->openWindow(WindowRouter::managerID);
        return;
    }
    if (trayAvailable_ && statusItem_) {
        if (!popover().isVisible()) popover().showUnder(statusItem_->geometry());
        return;
    }
    popover().showAsWindow();
}

void KelvaneApp::setTrayAvailable(bool available) {
    if (available == trayAvailable_) return;
    trayAvailable_ = available;
    if (available) {
        QApplication::setQuitOnLastWindowClosed(false);
        // Shown once, the icon docks in every tray that comes later by itself.
        if (!statusItem_) createStatusItem();
        // The panel window goes; the item's click opens the panel under it.
        popover().setPresentation(PopoverHost::Presentation::popup);
    } else {
        popover().setPresentation(PopoverHost::Presentation::window);
        QApplication::setQuitOnLastWindowClosed(true);
        popover().showAsWindow();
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
            // The running one comes forward; this start still ends.
            InstanceActivation::request(InstanceActivation::socketPathBeside(instance.path()));
            std::fprintf(stderr, "Kelvane is already running.\n");
            return 1;
        case SingleInstanceLock::Result::failed:
            std::fprintf(stderr, "Kelvane: cannot check for another instance (%s); starting anyway.\n",
                         instance.error().c_str());
            break;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    KelvToolTipPresenter toolTips(application);
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &application,
                     &QCoreApplication::quit);

    int status = 0;
    {
        KelvaneApp kelvane;
        // Only the lock's holder answers second starts.
        std::unique_ptr<InstanceActivation> activation;
        if (instance.held()) {
            activation = std::make_unique<InstanceActivation>(InstanceActivation::socketPathBeside(instance.path()));
            QObject::connect(activation.get(), &InstanceActivation::activationRequested, &kelvane,
                             &KelvaneApp::bringForward);
        }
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
    if (!managerWindow_) {
        managerWindow_ = std::make_unique<ManagerWindowHost>(
            *state_, [this](QWidget* parent) { return makeManagerContent(parent); });
        FramePresenter::handTo(*managerWindow_, framePresenter_.get());
    }
    managerWindow_->open();
    return managerWindow_.get();
}

// MARK: Content views
// One view per window, each built here with what it needs: the popover's
// MenuBarView and the tour's OnboardingWizardView take the state and the
// window router (their buttons open the manager window through it), the
// manager window's ManagerWindowView the state; the tour also asks where
// the status item is.

QWidget* KelvaneApp::makePopoverContent(QWidget* parent) {
    return new MenuBarView(*state_, *router_, parent);
}

QWidget* KelvaneApp::makeManagerContent(QWidget* parent) {
    return new ManagerWindowView(*state_, parent);
}

QWidget* KelvaneApp::makeTourContent(QWidget* parent) {
    auto* view = new OnboardingWizardView(*state_, *router_, parent);
    // The callout points at the tray's icon where there is one.
    view->setMenuBarItemLocator([this] { return trayAvailable_ && statusItem_ ? statusItem_->geometry() : QRect(); });
    return view;
}

}  // namespace kelvane
