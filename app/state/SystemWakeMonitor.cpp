#include "state/SystemWakeMonitor.hpp"

#include <QDBusConnection>
#include <QTimer>

namespace kelvane {

SystemWakeMonitor::SystemWakeMonitor(QObject* parent)
    : QObject(parent),
      connectionName_(QStringLiteral("kelvane-wake-%1").arg(reinterpret_cast<quintptr>(this), 0, 16)),
      reconnect_(new QTimer(this)) {
    reconnect_->setInterval(kReconnectMs);
    connect(reconnect_, &QTimer::timeout, this, [this] {
        if (listen()) reconnect_->stop();
    });
    listen();
}

SystemWakeMonitor::~SystemWakeMonitor() { QDBusConnection::disconnectFromBus(connectionName_); }

bool SystemWakeMonitor::listen() {
    // A lost connection never comes back by itself: it is dropped and made anew.
    QDBusConnection::disconnectFromBus(connectionName_);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName_);
    // libdbus tells its own connection that the bus went away with this signal.
    return bus.isConnected() &&
           bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                       QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                       SLOT(busLost())) &&
           bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool)));
}

void SystemWakeMonitor::prepareForSleep(bool sleeping) {
    // The same signal announces going to sleep (true) and waking (false).
    if (!sleeping) emit didWake();
}

void SystemWakeMonitor::busLost() { reconnect_->start(); }

}  // namespace kelvane
