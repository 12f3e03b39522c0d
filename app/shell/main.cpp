// Kelvane: the menu-bar application. One per user; it lives in the system
// tray until the popover's quit control or a termination signal ends it.
#include <cstdio>

#include <QApplication>

#include "shell/KelvaneApp.hpp"
#include "shell/SingleInstanceLock.hpp"
#include "state/TerminationSignals.hpp"

int main(int argc, char** argv) {
    // Before anything reads the fans: two instances would fight over them
    // and over the history file.
    kelvane::SingleInstanceLock instance(kelvane::SingleInstanceLock::defaultPath());
    switch (instance.acquire()) {
        case kelvane::SingleInstanceLock::Result::acquired:
            break;
        case kelvane::SingleInstanceLock::Result::heldByAnother:
            std::fprintf(stderr, "Kelvane is already running.\n");
            return 1;
        case kelvane::SingleInstanceLock::Result::failed:
            std::fprintf(stderr, "Kelvane: cannot check for another instance (%s); starting anyway.\n",
                         instance.error().c_str());
            break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvane"));

    kelvane::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &kelvane::TerminationSignals::terminationRequested, &app,
                     &QCoreApplication::quit);

    kelvane::KelvaneApp kelvane;
    return QApplication::exec();
}
