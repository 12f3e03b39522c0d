#include "state/SystemWakeMonitor.hpp"

#include <QDBusConnection>

namespace kelvane {

SystemWakeMonitor::SystemWakeMonitor(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    listening_ = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                             this, SLOT(prepareForSleep(bool)));
}

void SystemWakeMonitor::prepareForSleep(bool sleeping) {
    // The same signal announces going to sleep (true) and waking (false).
    if (!sleeping) emit didWake();
}

}  // namespace kelvane
