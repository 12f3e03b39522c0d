// The Kelvane application, headless for now: the state object runs its poll
// loop and drives the daemon until the process is asked to quit.
#include <QCoreApplication>

#include "protocol/KelvaneConstants.hpp"
#include "state/AppState.hpp"
#include "state/TerminationSignals.hpp"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvane"));

    kelvane::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &kelvane::TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);

    kelvane::AppState state;
    return QCoreApplication::exec();
}
